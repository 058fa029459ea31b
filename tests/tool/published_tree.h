// What the publish tests share: a small client laid out for publishing, the
// tool run as a process, a static server over a published tree that a test
// can break, and a record of a tree's files to tell what a publish touched.
//
// Header-only: the test build compiles only *_test.cpp files in this folder.
#pragma once

#include <httplib.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "client/transfer_server.h"
#include "support/child_process.h"
#include "support/slow_server.h"
#include "support/temp_dir.h"

namespace tarnholt::testing {

struct ToolRun {
    int code = -1;
    std::string out;
    std::string err;
};

inline ToolRun RunTool(const std::vector<std::string>& args) {
    ChildProcess child(TARNHOLT_TOOL_PATH, args);
    ToolRun run;
    while (auto line = child.ReadLine(std::chrono::seconds(60))) run.out += *line + "\n";
    run.code = child.Wait(std::chrono::seconds(60)).value_or(-1);
    run.err = child.Stderr();
    return run;
}

inline void WriteExecutable(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    WriteFile(path, content);
    ::chmod(path.c_str(), 0755);
}

inline void WriteIn(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    WriteFile(path, content);
}

// Long and repetitive: its zlib stream is a fraction of it.
inline std::string SettingsText() {
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "key_key.hotbar." + std::to_string(i) + ":key.keyboard.1\n";
    return text;
}

inline constexpr int64_t kBigFileSize = 6 * 1024 * 1024;

// The client "dawn" of version 1.20 with runtime jre-17 for both platforms:
// a recipe with a natives archive per platform, a library, a settings file
// worth compressing, a resource pack folder (an archive with members), the
// version's assets, a file large enough to be resumed, and launcher builds.
inline void WriteSmallClient(const std::filesystem::path& src) {
    WriteIn(src / "publish.json", R"({"clients": {"dawn": {"version": "1.20", "jre": "jre-17"}}})");
    WriteIn(src / "dawn/manifest.json", R"({
        // as an operator writes it
        "main_class": "net.example.Main",
        "classpath": ["{{.Client}}/libs/*.jar"],
        "client_args": ["--user", "{{.Username}}", "{{ifecho .FullScreen \"--fullscreen\"}}"],
        "files_verify": ["{{.Client}}/libs/*.jar"],
        "unzip": [{"source": "{{.Client}}/natives/natives-{{.OS}}.zip", "target": "{{.Client}}/natives"}],
    })");
    WriteIn(src / "dawn/libs/core.jar", PatternBytes(3000));
    WriteIn(src / "dawn/config/options.txt", SettingsText());
    WriteIn(src / "dawn/resourcepacks/Pack.zip/pack.mcmeta", R"({"pack":{"pack_format":15}})");
    WriteIn(src / "dawn/resourcepacks/Pack.zip/textures/a.png", PatternBytes(500));
    WriteIn(src / "dawn/big.bin", PatternBytes(kBigFileSize));
    WriteIn(src / "1.20/assets.zip/assets/indexes/1.20.json", R"({"objects":{}})");
    WriteExecutable(src / "@linux-amd64/runtime/jre-17.zip/bin/java", "#!/bin/sh\necho java\n");
    WriteIn(src / "@linux-amd64/runtime/jre-17.zip/release", "JAVA_VERSION=\"17\"\n");
    WriteIn(src / "@windows-amd64/runtime/jre-17.zip/bin/javaw.exe", "MZ not a real program");
    WriteIn(src / "@linux-amd64/dawn/natives/natives-linux.zip/libdemo.so", "not a library\n");
    WriteIn(src / "@windows-amd64/dawn/natives/natives-windows.zip/demo.dll", "not a library\n");
    WriteExecutable(src / "launcher/linux-amd64/launcher", "#!/bin/sh\n" + SettingsText());
    WriteIn(src / "launcher/windows-amd64/launcher.exe", "MZ" + SettingsText());
}

// A static server over a published tree with the rule of nginx.conf.example:
// /3/client/NAME?arch=OS-ARCH gives 3/client-arch/OS-ARCH/NAME when it exists.
class PublishedTreeServer {
public:
    explicit PublishedTreeServer(std::filesystem::path tree) : tree_(std::move(tree)) {
        server_.Http().Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            Answer(req, res);
        });
        server_.Start();
    }

    std::string Url(const std::string& path = "") const { return server_.Url(path); }

    // A range request then gets the whole file, and no answer says ranges
    // are welcome.
    std::atomic<bool> ignore_ranges{false};

private:
    void Answer(const httplib::Request& req, httplib::Response& res) {
        std::string path = req.matches[1];
        if (path.starts_with("3/client/") && req.has_param("arch")) {
            const std::string platform =
                "3/client-arch/" + req.get_param_value("arch") + "/" + path.substr(9);
            if (req.get_param_value("arch").find('/') == std::string::npos &&
                std::filesystem::is_regular_file(tree_ / platform))
                path = platform;
        }
        const std::filesystem::path file = tree_ / path;
        if (path.find("..") != std::string::npos || !std::filesystem::is_regular_file(file)) {
            res.status = 404;
            return;
        }
        std::ifstream in(file, std::ios::binary);
        auto body = std::make_shared<const std::string>(std::istreambuf_iterator<char>(in),
                                                        std::istreambuf_iterator<char>());
        if (!ignore_ranges) {
            // The library answers a range itself: 206 with Content-Range.
            res.set_header("Accept-Ranges", "bytes");
            res.set_content(*body, "application/octet-stream");
            return;
        }
        // Chunked, so that the library cannot cut the range out by itself.
        res.status = 200;
        res.set_chunked_content_provider(
            "application/octet-stream", [body](size_t offset, httplib::DataSink& sink) {
                if (offset >= body->size()) {
                    sink.done();
                    return true;
                }
                const size_t n = std::min<size_t>(64 * 1024, body->size() - offset);
                return sink.write(body->data() + offset, n);
            });
    }

    std::filesystem::path tree_;
    SlowServer server_;
};

// Each file of a tree with what would change if it were written again.
struct FileMark {
    uintmax_t size = 0;
    int64_t modified = 0;  // nanoseconds
    ino_t inode = 0;
    friend bool operator==(const FileMark&, const FileMark&) = default;
};

inline std::map<std::string, FileMark> MarkTree(const std::filesystem::path& root) {
    std::map<std::string, FileMark> marks;
    if (!std::filesystem::exists(root)) return marks;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        struct stat st {};
        ::stat(entry.path().c_str(), &st);
        marks[entry.path().lexically_relative(root).generic_string()] = {
            static_cast<uintmax_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
            st.st_ino};
    }
    return marks;
}

}  // namespace tarnholt::testing
