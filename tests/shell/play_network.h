// The outside services a Play run needs, on loopback: an account "ann"/"pw",
// a catalogue of two clients ("calm" whose game ends cleanly, "wild" whose
// game fails), their files with a script as the runtime's bin/java, an
// error-report sink, and the network file that points a launcher at them.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "json/json.h"
#include "model/cdn.h"
#include "platform/md5.h"
#include "support/fake_network.h"
#include "support/report_sink.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace tarnholt::testing {

class PlayNetwork {
public:
    static constexpr const char* kRecipe = R"({
        "main_class": "net.example.Main",
        "classpath": ["{{.Client}}/libs/*.jar"],
        "jvm_args": ["-Dgame.home={{.Home}}"],
        "client_args": ["--username", "{{.Username}}", "--accessToken", "{{.AccessToken}}"]
    })";

    explicit PlayNetwork(const std::filesystem::path& folder)
        : network_file((folder / "network.json").string()) {
        net.AddAccount({"ann", "pw", "Ann", "tok-ann-5f2e"});
        net.SetSession("tok-ann-5f2e", {200, R"({"state":"success","username":"Ann","uuid":"u-1",
            "session":"sess-9c1d77","client_list_url":[")" +
                                                 net.Base() + R"(/catalogue.json"]})"});
        net.SetDocument("/catalogue.json", 200, R"([
            {"id":"calm","name":"Calm","client":"calm","recommended_memory":1024},
            {"id":"wild","name":"Wild","client":"wild","recommended_memory":1536}])");
        Publish("calm", "exit 0");
        Publish("wild", "echo \"crashed; was given $*\"; exit 1");
        WriteFile(network_file, nlohmann::json{{"account_api", net.Base()},
                                               {"session_server", net.Base()},
                                               {"cdn", net.Base()},
                                               {"error_report_dsn", sink.Dsn("key", "7")}}
                                    .dump());
    }

    // The client's document: recipe, two libraries and a runtime archive
    // whose bin/java is a script that records its arguments.
    // `extra` files are listed as they are, served wherever their addresses say.
    void Publish(const std::string& name, const std::string& game_body,
                 const std::vector<model::CdnFile>& extra = {}) {
        const std::string java = "#!/bin/sh\necho \"$@\" > args.txt\n" + game_body + "\n";
        const std::string runtime =
            MakeZip({{"bin/", ""}, {"bin/java", java}}, {{"bin/java", 0755}});
        model::ClientCdnResponse doc;
        doc.jre = "jre-" + name;
        doc.files = {Served(name + "/manifest.json", kRecipe), Served(name + "/libs/b.jar", "b"),
                     Served(name + "/libs/a.jar", "a")};
        model::CdnFile archive = Served("jre-" + name + ".zip", runtime);
        model::CdnFile member = Served("jre-" + name + "/bin/java", java);
        member.path = "bin/java";
        member.url.clear();
        archive.contents = {member};
        doc.files.push_back(archive);
        doc.files.insert(doc.files.end(), extra.begin(), extra.end());
        net.SetDocument("/3/client/" + name, 200, *json::Marshal(doc));
    }

    FakeNetwork net;
    ReportSink sink;
    std::string network_file;

private:
    model::CdnFile Served(const std::string& path, const std::string& content) {
        model::CdnFile f;
        f.path = path;
        f.size = static_cast<int64_t>(content.size());
        f.md5 = platform::Md5Hex(content);
        f.url = net.Base() + "/files/" + path;
        net.SetDocument("/files/" + path, 200, content);
        return f;
    }
};

}  // namespace tarnholt::testing
