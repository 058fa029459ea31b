// A published tree behind Debian's nginx, configured with the server block
// publish ships: each platform gets its own list, and the real preparation
// run and check-cdn work against it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <thread>

#include "json/json.h"
#include "model/cdn.h"
#include "tool/published_tree.h"

namespace tarnholt::testing {
namespace {

namespace fs = std::filesystem;

// Publishes a small client, runs a real nginx process over the result and checks what a launcher
// would get from it. The test picks a port first, since the published addresses contain it, then
// runs the tool, points the generated server block at that port and hands it to the class that
// writes the rest of the configuration and owns the process. Plain HTTP requests come first, then
// the tool's own commands use the same server. Without the nginx binary the test is skipped.
constexpr const char* kNginx = "/usr/sbin/nginx";

// Port 0 in the zeroed address lets the kernel choose, and getsockname writes the choice back. The
// socket is closed before returning so that nginx can bind the same port.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no free port");
    ::close(fd);
    return ntohs(address.sin_port);
}

// nginx in the foreground with everything it writes in `prefix`.
class Nginx {
public:
    // Both configuration files must exist before the process starts, so process_ is an optional
    // filled in the body. Staying in the foreground keeps nginx the direct child, which is what
    // lets the destructor's signals reach it.
    Nginx(const fs::path& prefix, const std::string& server_block) {
        WriteFile(prefix / "tarnholt.conf", server_block);
        const std::string p = prefix.string();
        // As root nginx would hand the work to "nobody", who cannot read a
        // test's private folder.
        const std::string user = ::geteuid() == 0 ? "user root;\n" : "";
        WriteFile(
            prefix / "nginx.conf",
            "daemon off;\nworker_processes 1;\n" + user + "pid " + p + "/nginx.pid;\nlock_file " +
                p + "/nginx.lock;\nerror_log " + p + "/error.log notice;\n" +
                "events { worker_connections 64; }\nhttp {\n    access_log " + p +
                "/access.log;\n" + "    client_body_temp_path " + p +
                "/body;\n    proxy_temp_path " + p + "/proxy;\n" + "    fastcgi_temp_path " + p +
                "/fastcgi;\n    uwsgi_temp_path " + p + "/uwsgi;\n" + "    scgi_temp_path " + p +
                "/scgi;\n    include " + p + "/tarnholt.conf;\n}\n");
        // With -e, messages from before the configuration is read, such as a syntax error in it,
        // land in the same log as later ones.
        process_.emplace(kNginx, std::vector<std::string>{"-p", p + "/", "-c", p + "/nginx.conf",
                                                          "-e", p + "/error.log"});
        error_log_ = prefix / "error.log";
    }
    ~Nginx() {
        process_->Signal(SIGQUIT);
        if (!process_->Wait(std::chrono::seconds(10))) process_->Signal(SIGKILL);
    }
    std::string Errors() const {
        return fs::exists(error_log_) ? ReadFile(error_log_) : process_->Stderr();
    }

private:
    std::optional<ChildProcess> process_;
    fs::path error_log_;
};

// The keys keep the iteration order of arch_files, and the test compares them as an ordered list.
std::vector<std::string> PlatformsIn(const std::string& body) {
    model::ClientCdnResponse doc;
    EXPECT_TRUE(json::Unmarshal(body, doc)) << body;
    std::vector<std::string> keys;
    for (const auto& [key, files] : doc.arch_files) keys.push_back(key);
    return keys;
}

TEST(NginxTest, ServesThePublishedTreeToTheLauncher) {
    if (!fs::exists(kNginx))
        GTEST_SKIP()
            << kNginx
            << " is missing: install Debian's nginx package (scripts/install-deps.sh does)";
    TempDir dir;
    WriteSmallClient(dir / "src");
    const int port = FreePort();
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    ToolRun run = RunTool(
        {"publish", "-src", (dir / "src").string(), "-out", (dir / "out").string(), "-base", base});
    ASSERT_EQ(run.code, 0) << run.err;

    // The shipped block as it is, but for the address it listens on.
    std::string block = ReadFile(dir / "out/nginx.conf.example");
    const auto listen = block.find("listen 80;");
    ASSERT_NE(listen, std::string::npos) << block;
    block.replace(listen, 10, "listen 127.0.0.1:" + std::to_string(port) + ";");
    fs::create_directories(dir / "nginx");
    // Declared after dir and so destroyed before it: nginx stops while its folder is still in use
    // by nobody else.
    Nginx nginx(dir / "nginx", block);

    httplib::Client http("127.0.0.1", port);
    // Waits for nginx to listen.
    httplib::Result launcher_document = http.Get("/3/launcher");
    // An empty result means no HTTP answer at all; any status, even an error, ends the loop. The
    // pauses add up to at most 200 times 50 ms, ten seconds.
    for (int i = 0; i < 200 && !launcher_document; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        launcher_document = http.Get("/3/launcher");
    }
    ASSERT_TRUE(launcher_document) << "nginx did not answer: " << nginx.Errors();
    EXPECT_EQ(launcher_document->status, 200);
    EXPECT_EQ(launcher_document->get_header_value("Content-Type"), "application/json");

    // The rewrite: a platform's own list, and the list of all for anything else.
    struct Case {
        std::string query;
        std::vector<std::string> platforms;
    };
    // The query with slashes would lead out of client-arch if it were pasted into a path; it must
    // get the list of all, as an unknown platform does.
    for (const Case& c :
         {Case{"?arch=windows-amd64", {"windows-amd64"}},
          Case{"?arch=linux-amd64", {"linux-amd64"}}, Case{"", {"linux-amd64", "windows-amd64"}},
          Case{"?arch=darwin-arm64", {"linux-amd64", "windows-amd64"}},
          Case{"?arch=../../3/launcher", {"linux-amd64", "windows-amd64"}}}) {
        auto res = http.Get("/3/client/dawn" + c.query);
        ASSERT_TRUE(res) << c.query;
        EXPECT_EQ(res->status, 200) << c.query;
        EXPECT_EQ(PlatformsIn(res->body), c.platforms) << c.query;
    }
    EXPECT_EQ(http.Get("/3/client/dusk?arch=linux-amd64")->status, 404);
    // The publish keeps this file in the root of the served tree for its own use, so the server
    // block has to hide it.
    EXPECT_EQ(http.Get("/.publish-cache.json")->status, 404);
    model::ClientCdnResponse list;
    ASSERT_TRUE(json::Unmarshal(ReadFile(dir / "out/3/client/dawn"), list));
    // Addresses are the base followed by "/files/...", so cutting off the base leaves the request
    // path.
    auto file = http.Get(list.files.front().url.substr(base.size()));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200);
    EXPECT_EQ(file->get_header_value("Cache-Control"), "public, max-age=31536000, immutable");

    const fs::path home = dir / "home";
    run = RunTool({"prepare", "-dir", home.string(), "-cdn", base, "dawn"});
    ASSERT_EQ(run.code, 0) << run.err << nginx.Errors();
    EXPECT_EQ(ReadFile(home / "dawn/config/options.txt"), SettingsText());
    EXPECT_EQ(ReadFile(home / "runtime/jre-17/bin/java"), "#!/bin/sh\necho java\n");
    EXPECT_EQ(ReadFile(home / "dawn/natives/libdemo.so"), "not a library\n");
    EXPECT_EQ(ReadFile(home / "dawn/big.bin"), PatternBytes(kBigFileSize));

    run = RunTool({"check-cdn", "-cdn", base, "dawn"});
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_TRUE(run.out.starts_with("check-cdn: no problems")) << run.out;
}

}  // namespace
}  // namespace tarnholt::testing
