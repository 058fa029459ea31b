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
        : networkFile((folder / "network.json").string()) {
        net.AddAccount({"ann", "pw", "Ann", "tok-ann-5f2e"});
        net.SetSession("tok-ann-5f2e", {200, R"({"state":"success","username":"Ann","uuid":"u-1",
            "session":"sess-9c1d77","client_list_url":[")" +
                                                 net.Base() + R"(/catalogue.json"]})"});
        net.SetDocument("/catalogue.json", 200, R"([
            {"id":"calm","name":"Calm","client":"calm","recommended_memory":1024},
            {"id":"wild","name":"Wild","client":"wild","recommended_memory":1536}])");
        publish("calm", "exit 0");
        publish("wild", "echo \"crashed; was given $*\"; exit 1");
        WriteFile(networkFile, nlohmann::json{{"account_api", net.Base()},
                                              {"session_server", net.Base()},
                                              {"cdn", net.Base()},
                                              {"error_report_dsn", sink.Dsn("key", "7")}}
                                   .dump());
    }

    // The client's document: recipe, two libraries and a runtime archive
    // whose bin/java is a script that records its arguments.
    // `extra` files are listed as they are, served wherever their addresses say.
    void publish(const std::string& name, const std::string& gameBody,
                 const std::vector<model::CdnFile>& extra = {}) {
        const std::string java = "#!/bin/sh\necho \"$@\" > args.txt\n" + gameBody + "\n";
        const std::string runtime =
            MakeZip({{"bin/", ""}, {"bin/java", java}}, {{"bin/java", 0755}});
        model::ClientCdnResponse doc;
        doc.Jre = "jre-" + name;
        doc.Files = {served(name + "/manifest.json", kRecipe), served(name + "/libs/b.jar", "b"),
                     served(name + "/libs/a.jar", "a")};
        model::CdnFile archive = served("jre-" + name + ".zip", runtime);
        model::CdnFile member = served("jre-" + name + "/bin/java", java);
        member.Path = "bin/java";
        member.URL.clear();
        archive.Contents = {member};
        doc.Files.push_back(archive);
        doc.Files.insert(doc.Files.end(), extra.begin(), extra.end());
        net.SetDocument("/3/client/" + name, 200, *json::Marshal(doc));
    }

    FakeNetwork net;
    ReportSink sink;
    std::string networkFile;

private:
    model::CdnFile served(const std::string& path, const std::string& content) {
        model::CdnFile f;
        f.Path = path;
        f.Size = static_cast<int64_t>(content.size());
        f.MD5 = platform::Md5Hex(content);
        f.URL = net.Base() + "/files/" + path;
        net.SetDocument("/files/" + path, 200, content);
        return f;
    }
};

}  // namespace tarnholt::testing
