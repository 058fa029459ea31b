// An application object wired to a fake network on loopback, with its own
// home folder, per-user key folder and captured log.
#pragma once

#include <stdlib.h>

#include <memory>

#include "app/app.h"
#include "app/network.h"
#include "support/fake_network.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tarnholt::app {

class AppFixture {
public:
    AppFixture() {
        ::setenv("XDG_CONFIG_HOME", (dir / "user").c_str(), 1);
        build::Network network;
        network.account_api_base = net.Base();
        network.session_server_base = net.Base();
        network.launcher_site_base = net.Base();
        SetNetworkForTesting(network);
        Restart();
    }

    // A new application object on the same home, as at the next start.
    App& Restart() {
        app.reset();
        app = std::make_unique<App>(dir.Str(), false, std::vector<std::string>{});
        app->LoadConfig();
        return *app;
    }

    std::string ConfigFile() const { return testing::ReadFile(dir / "launcher.json"); }

    // A signed-in, remembered and authorised player with a catalogue of `urls`.
    void SignInAndAuthorise(const std::string& name, const std::vector<std::string>& urls) {
        net.AddAccount({name, "pw", name, "tok-" + name});
        std::string list = "[";
        for (size_t i = 0; i < urls.size(); ++i) list += (i ? ",\"" : "\"") + urls[i] + "\"";
        list += "]";
        net.SetSession(
            "tok-" + name,
            {200, R"({"state":"success","username":")" + name +
                      R"(","uuid":"u-1","session":"s-1","client_list_url":)" + list + "}"});
        app->Login(name, "pw", true);
        app->Auth(name);
    }

    testing::TempDir dir;
    testing::FakeNetwork net;
    testing::LogCapture log;
    std::unique_ptr<App> app;
};

}  // namespace tarnholt::app
