// tarnholt-devnet as real processes: the network file it writes, what its
// services answer, and the launcher (tarnholt-serve) pointed at it from
// sign-in to a game that ends well and one that fails and is reported.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <zip.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "app/client/manifest.h"
#include "app/network.h"
#include "app/updater/updater.h"
#include "json/json.h"
#include "model/cdn.h"
#include "platform/md5.h"
#include "platform/target.h"
#include "report/dsn.h"
#include "shell/serve_process.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace tarnholt {
namespace {

namespace fs = std::filesystem;

// Runs one devnet process for the length of a test. The constructor returns only once the process
// has announced its address, so a test can send requests at once, and the destructor stops the
// process unless the test already did.
class Devnet {
public:
    // The process member starts the program before the body runs. If the body throws, ~Devnet does
    // not run, and only the destructor of process is left to deal with the child.
    explicit Devnet(std::vector<std::string> args)
        : process(TARNHOLT_DEVNET_PATH, WithListen(std::move(args))) {
        auto line = process.ReadLine(std::chrono::seconds(30));
        if (!line) throw std::runtime_error("no first line; stderr: " + process.Stderr());
        std::smatch m;
        if (!std::regex_match(*line, m, std::regex(R"(devnet (http://127\.0\.0\.1:(\d+)))")))
            throw std::runtime_error("unexpected first line: " + *line);
        base = m[1];
        port = std::stoi(m[2]);
    }

    // A polite stop, so the network removes its temporary data folder.
    ~Devnet() {
        if (!stopped_) Stop(SIGTERM);
    }

    // The exit code after `sig`; -1 when it did not end in time.
    int Stop(int sig) {
        // Set before the signal goes out, so that the destructor does not send a second one, even
        // when the wait below runs out.
        stopped_ = true;
        process.Signal(sig);
        return process.Wait(std::chrono::seconds(10)).value_or(-1);
    }

    // Builds a new client for each call, so requests share no connection or settings and the
    // method can be const.
    httplib::Client Client() const {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(30, 0);
        return c;
    }
    // The body of a GET that must answer `status`.
    std::string Get(const std::string& path, int status = 200) const {
        // A missing answer throws, but a wrong status is only recorded as a failed expectation:
        // the body still comes back and the test goes on with it.
        auto res = Client().Get(path);
        if (!res) throw std::runtime_error("no answer to " + path);
        EXPECT_EQ(res->status, status) << path;
        return res->body;
    }
    // A path on this server from one of its full addresses.
    std::string PathOf(const std::string& address) const {
        if (!address.starts_with(base + "/"))
            throw std::runtime_error(address + " is not on " + base);
        return address.substr(base.size());
    }

    // Port 0 lets the system pick a free port, so tests can run side by side; the real number is
    // read from the first line. Static because it is called while the members are still being
    // initialised.
    static std::vector<std::string> WithListen(std::vector<std::string> args) {
        args.insert(args.begin(), {"-listen", "127.0.0.1:0"});
        return args;
    }

    testing::ChildProcess process;
    std::string base;
    int port = 0;

private:
    bool stopped_ = false;
};

// The demo runtime needs the machine's Java to play.
bool JavaAvailable() {
    // Both calls follow symbolic links, so a linked java counts. The error_code overloads turn a
    // missing file into false instead of an exception.
    auto executable = [](const fs::path& file) {
        std::error_code ec;
        return fs::is_regular_file(file, ec) &&
               (fs::status(file, ec).permissions() & fs::perms::owner_exec) != fs::perms::none;
    };
    // A JAVA_HOME without a usable java is not the end of the search; PATH is tried next.
    if (const char* home = std::getenv("JAVA_HOME");
        home && executable(fs::path(home) / "bin" / "java"))
        return true;
    // An unset PATH must become "", since a string cannot be built from a null pointer.
    std::stringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
    for (std::string dir; std::getline(path, dir, ':');)
        if (!dir.empty() && executable(fs::path(dir) / "java")) return true;
    return false;
}

// Event data is either the value itself or a one-element argument list.
nlohmann::json Payload(const nlohmann::json& data) {
    // An empty list gives null, so [], [null] and null all compare equal to nullptr in the tests.
    if (data.is_array()) return data.empty() ? nlohmann::json() : data.at(0);
    return data;
}

// Leaves the same characters alone as JavaScript's encodeURIComponent and escapes the rest byte by
// byte: "a/b?c" becomes "a%2Fb%3Fc", and a two-byte "é" becomes "%C3%A9".
std::string EncodeComponent(const std::string& text) {
    std::string out;
    // Unsigned, because isalnum is undefined for negative values and a byte such as 0xC3 must
    // print as C3.
    for (unsigned char c : text) {
        if (std::isalnum(c) ||
            std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos)
            out += static_cast<char>(c);
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

// The addresses of the network file, as the launcher reads them.
build::Network NetworkOf(const fs::path& file) {
    // The overrides go on top of a default Network, so an address the file leaves out keeps its
    // default value.
    auto applied = app::ApplyNetworkOverrides(build::Network{}, testing::ReadFile(file));
    if (!applied) throw std::runtime_error("network file: " + applied.error().Message());
    return *applied;
}

// The interface's address of a picture through the resizing proxy.
std::string ProxiedPath(const Devnet& net, const build::Network& n, const std::string& address) {
    // The address has to be encoded: a "&" or "?" of its own would otherwise cut the url parameter
    // short or add parameters to the proxy's query.
    return net.PathOf(n.image_proxy_base) +
           "/?w=600&fit=inside&we&output=webp&url=" + EncodeComponent(address);
}

// The same text serves as the arch query value, as the key into arch_files and as a folder name
// under client-arch, so all three uses depend on this one format.
std::string PlatformKey() {
    return fmt::format("{}-{}", platform::kTargetOs, platform::kTargetArch);
}

// Neither a wrong status nor a failed decode stops the test here; the caller then gets whatever
// was decoded.
model::ClientCdnResponse FileList(const Devnet& net, const std::string& client) {
    model::ClientCdnResponse doc;
    auto decoded =
        json::Unmarshal(net.Get("/cdn/3/client/" + client + "?arch=" + PlatformKey()), doc);
    EXPECT_TRUE(decoded) << client;
    return doc;
}

// Unix permission bits of `member` in the archive `bytes`; -1 when absent.
int UnixMode(const std::string& bytes, const std::string& member) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 means libzip borrows the buffer and does not free it, so bytes must stay alive until
    // the archive is closed.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        // Only a successful open hands the source over to the archive. After a failed one it still
        // belongs to this function and has to be freed here.
        if (source) zip_source_free(source);
        return -1;
    }
    // Stays -1 also for a member that was not recorded as made on Unix, because its attributes
    // then hold no permission bits.
    int mode = -1;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    const zip_int64_t index = zip_name_locate(archive, member.c_str(), 0);
    // The upper 16 bits of the attributes hold the Unix mode. A regular file with mode 0100755
    // gives 0755 once the mask has dropped the file type.
    if (index >= 0 &&
        zip_file_get_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, &system,
                                         &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX)
        mode = static_cast<int>((attributes >> 16) & 0777);
    zip_close(archive);
    return mode;
}

TEST(Devnet, NetworkFilePointsEveryServiceHereAndTheLauncherTakesIt) {
    testing::TempDir dir;
    Devnet net({"-network-file", (dir / "network.json").string()});
    const std::string text = testing::ReadFile(dir / "network.json");

    auto applied = app::ApplyNetworkOverrides(build::Network{}, text);
    ASSERT_TRUE(applied) << text;
    const build::Network& n = *applied;
    // insert reports false for an address already in the set, which is how two services with the
    // same address are caught.
    std::set<std::string> seen;
    for (const std::string* address :
         {&n.account_api_base, &n.session_server_base, &n.cdn_base, &n.launcher_site_base,
          &n.skin_service_base, &n.image_proxy_base, &n.direct_image_host, &n.paste_service_base,
          &n.support_chat_url, &n.website_base}) {
        EXPECT_TRUE(address->starts_with(net.base + "/")) << *address;
        EXPECT_TRUE(seen.insert(*address).second) << "shared by two services: " << *address;
    }
    auto dsn = report::ParseDsn(n.error_report_dsn);
    ASSERT_TRUE(dsn) << n.error_report_dsn;
    ASSERT_TRUE(dsn->EnvelopeUrl().starts_with(net.base + "/")) << dsn->EnvelopeUrl();

    // An envelope as the report client sends it comes back in the list.
    const std::string event =
        R"({"event_id":"0123456789abcdef0123456789abcdef","tags":{"client":"ember"},"extra":{"memory":"3072"},)"
        R"("exception":{"values":[{"type":"Error","value":"exit status 1"}]}})";
    // Two lines of nine bytes each, newline included: the 18 that the attachment's size is
    // compared with at the end.
    const std::string log = "line one\nline two\n";
    // One header line for the envelope, then a header line and a payload for each item. The length
    // counts the payload's bytes without the newline that follows it, so it is computed from the
    // text and not typed in.
    const std::string envelope =
        R"({"event_id":"0123456789abcdef0123456789abcdef"})"
        "\n" +
        fmt::format(R"({{"type":"event","length":{}}})", event.size()) + "\n" + event + "\n" +
        fmt::format(R"({{"type":"attachment","length":{},"filename":"client.log"}})", log.size()) +
        "\n" + log + "\n";
    auto posted = net.Client().Post(net.PathOf(dsn->EnvelopeUrl()), envelope,
                                    "application/x-sentry-envelope");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 200);
    // This network was started for this test alone, so the one report must be the one just posted.
    const auto reports = nlohmann::json::parse(net.Get("/_devnet/reports"));
    ASSERT_EQ(reports.size(), 1u) << reports.dump();
    EXPECT_EQ(reports[0]["event_id"], "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(reports[0]["tags"], nlohmann::json({{"client", "ember"}}));
    EXPECT_EQ(reports[0]["extra"], nlohmann::json({{"memory", "3072"}}));
    // The list leaves out a level: what was sent as exception.values[0] is read back as
    // exception[0].
    EXPECT_EQ(reports[0]["exception"][0]["value"], "exit status 1");
    // The attachment's header named no content type, so the list shows an empty one.
    EXPECT_EQ(reports[0]["attachments"],
              nlohmann::json::parse(R"([{"filename":"client.log","size":18,"content_type":""}])"));
}

TEST(Devnet, DeliveryServesRecipesRangesVariantsAndArchiveMembers) {
    Devnet net({});
    // Counted so that the test cannot pass without checking anything: if no file had a packed
    // variant or listed members, the inner checks would never run.
    size_t variants = 0, members = 0;
    for (const std::string client : {"vale", "ember", "isle"}) {
        SCOPED_TRACE(client);
        model::ClientCdnResponse doc = FileList(net, client);
        model::CdnFileList files(doc.files);
        // Files for this platform are joined to the common ones, so the loop below checks both
        // kinds.
        files.Append(model::CdnFileList(doc.arch_files[PlatformKey()]));

        // The launcher reads the recipe the way it will when it plays.
        auto recipe = files.GetFile(client + "/manifest.json");
        ASSERT_TRUE(recipe);
        client::ManifestTemplate data;
        data.client = client;
        data.home = "/home/p/.tarnholt";
        data.version = doc.version;
        auto parsed = client::ParseManifest(net.Get(net.PathOf(recipe->url)), data);
        ASSERT_TRUE(parsed) << parsed.error().Message();

        for (const model::CdnFile& f : files) {
            SCOPED_TRACE(f.path);
            if (f.size > 1024 * 1024) continue;  // the slow file has a test of its own below
            const std::string body = net.Get(net.PathOf(f.url));
            EXPECT_EQ(platform::Md5Hex(body), f.md5);
            EXPECT_EQ(static_cast<int64_t>(body.size()), f.size);
            // The variant's size is that of the packed bytes, while the md5 it is checked against
            // is the plain file's. uncompress expects the zlib wrapping, so a raw deflate stream
            // would fail here.
            if (auto it = f.versions.find("deflate"); it != f.versions.end()) {
                ++variants;
                const std::string packed = net.Get(net.PathOf(it->second.url));
                EXPECT_EQ(static_cast<int64_t>(packed.size()), it->second.size);
                std::string inflated(static_cast<size_t>(f.size), '\0');
                // Holds the buffer's capacity going in and the bytes written coming out. Content
                // longer than f.size makes uncompress fail, and shorter content gives another md5.
                uLongf size = inflated.size();
                ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size,
                                     reinterpret_cast<const Bytef*>(packed.data()), packed.size()),
                          Z_OK);
                EXPECT_EQ(platform::Md5Hex(inflated.substr(0, size)), f.md5);
            }
            // Archive members have addresses of their own, and the md5 is that of the member's
            // content, not of the archive.
            for (const model::CdnFile& member : f.contents) {
                ++members;
                EXPECT_EQ(platform::Md5Hex(net.Get(net.PathOf(member.url))), member.md5)
                    << member.path;
            }
        }

        // The runtime's bin/java must arrive executable.
        auto runtime = std::find_if(files.begin(), files.end(), [&](const model::CdnFile& f) {
            // The path has to contain the name in doc.jre and the entry has to list members, which
            // picks an archive and not a plain file with a similar path.
            return f.path.find(doc.jre) != std::string::npos && !f.contents.empty();
        });
        ASSERT_NE(runtime, files.end());
        EXPECT_EQ(UnixMode(net.Get(net.PathOf(runtime->url)), "bin/java"), 0755);
    }
    EXPECT_GT(variants, 0u);
    EXPECT_GT(members, 0u);

    // The slow file resumes from any offset; a range past its end is refused
    // and the server carries on.
    auto slow =
        model::CdnFileList(FileList(net, "vale").files).GetFile("vale/resources/landscape.pak");
    ASSERT_TRUE(slow);
    ASSERT_GE(slow->size, 5 * 1024 * 1024);  // large enough for the launcher to resume it
    const std::string path = net.PathOf(slow->url);
    const int64_t size = slow->size;
    struct RangeCase {
        std::string range;
        int status;
        std::string content_range;  // "" when refused
    };
    // Range ends are inclusive. For a file of 5242880 bytes the first case asks for
    // "bytes=5241880-" and expects "bytes 5241880-5242879/5242880", which is 1000 bytes. An end
    // beyond the file is expected to be refused, not shortened to fit.
    for (const RangeCase& r :
         {RangeCase{fmt::format("bytes={}-", size - 1000), 206,
                    fmt::format("bytes {}-{}/{}", size - 1000, size - 1, size)},
          RangeCase{"bytes=10-19", 206, fmt::format("bytes 10-19/{}", size)},
          RangeCase{fmt::format("bytes={}-", size + 10), 416, ""},
          RangeCase{fmt::format("bytes=0-{}", size + 10), 416, ""}}) {
        auto res = net.Client().Get(path, {{"Range", r.range}});
        ASSERT_TRUE(res) << r.range;
        EXPECT_EQ(res->status, r.status) << r.range;
        EXPECT_EQ(res->get_header_value("Accept-Ranges"), "bytes") << r.range;
        if (r.status != 206) continue;
        EXPECT_EQ(res->get_header_value("Content-Range"), r.content_range);
        // Works the length out from the expected header. In "bytes 10-19/N" the number after the
        // dash is 19, the one after the six characters of "bytes " is 10, and 19 - 10 + 1 is 10.
        // stoll stops at the first character that is not a digit.
        EXPECT_EQ(static_cast<int64_t>(res->body.size()),
                  std::stoll(r.content_range.substr(r.content_range.find('-') + 1)) -
                      std::stoll(r.content_range.substr(6)) + 1)
            << r.range;
    }
    // A range holds the bytes at its offset: the file's start, read in part, shows them.
    std::string head;
    // Returning false breaks the download off, so the slow file is not read to its end. The call
    // then counts as cancelled, which is why its result is not checked. head can end up longer
    // than 64 bytes, as data arrives in whole chunks.
    net.Client().Get(path, [&](const char* data, size_t n) {
        head.append(data, n);
        return head.size() < 64;
    });
    auto middle = net.Client().Get(path, {{"Range", "bytes=10-19"}});
    ASSERT_TRUE(middle);
    ASSERT_GE(head.size(), 20u);
    EXPECT_EQ(middle->body, head.substr(10, 10));
    // An ordinary request must still be answered after two refused ranges and a download that was
    // broken off.
    net.Get("/cdn/3/client/ember");
}

TEST(Devnet, LauncherDocumentOffersAnUpdateOnlyWhenAsked) {
    testing::TempDir dir;
    const std::string build = "#!/bin/sh\necho launcher build\n";
    testing::WriteFile(dir / "launcher", build);
    for (bool offer : {false, true}) {
        SCOPED_TRACE(offer ? "offered" : "not offered");
        std::vector<std::string> args{"-launcher", (dir / "launcher").string()};
        if (offer) args.push_back("-offer-update");
        Devnet net(args);
        std::vector<model::CdnFile> document;
        ASSERT_TRUE(json::Unmarshal(net.Get("/cdn/3/launcher"), document));
        // The path comes from the updater itself, so the document is searched for the same entry
        // the launcher would look up.
        auto entry = model::CdnFileList(document).GetFile(updater::LauncherEntryPath());
        ASSERT_TRUE(entry);
        // Without the offer the listed md5 must be that of the given file; with it the two must
        // differ, which is what makes an update out of the same build.
        EXPECT_EQ(entry->md5 == platform::Md5Hex(build), !offer);
        const std::string body = net.Get(net.PathOf(entry->url));
        EXPECT_EQ(platform::Md5Hex(body), entry->md5);
        // Holds in both rounds. With a different md5 as well, this means that the offered file is
        // the given build with something added after it.
        EXPECT_TRUE(body.starts_with(build));
    }
}

TEST(Devnet, PicturesAsTheInterfaceAsksForThem) {
    testing::TempDir dir;
    Devnet net({"-network-file", (dir / "network.json").string()});
    const build::Network n = NetworkOf(dir / "network.json");
    auto proxied = [&](const std::string& address) { return ProxiedPath(net, n, address); };

    // News covers: those on the direct host are fetched as they are, the
    // rest through the proxy, which hands back the same picture.
    const auto news = nlohmann::json::parse(
        net.Get(net.PathOf(n.launcher_site_base) + "/news/latest?tags=vale,ember,isle&limit=10"));
    // Both counts must end above zero, or one of the two ways to fetch a cover would go untested.
    size_t direct = 0, via_proxy = 0;
    for (const auto& item : news) {
        const std::string cover = item["cover"];
        if (cover.starts_with(n.direct_image_host + "/")) {
            ++direct;
            EXPECT_FALSE(net.Get(net.PathOf(cover)).empty()) << cover;
        } else {
            ++via_proxy;
            // The bodies are compared byte for byte, so the proxy must ignore the width and format
            // in its query.
            EXPECT_EQ(net.Get(proxied(cover)), net.Get(net.PathOf(cover))) << cover;
        }
    }
    EXPECT_GT(direct, 0u);
    EXPECT_GT(via_proxy, 0u);
    EXPECT_EQ(nlohmann::json::parse(
                  net.Get(net.PathOf(n.launcher_site_base) + "/news/latest?tags=vale&limit=3"))
                  .size(),
              3u);
    // The proxy must not fetch pictures from hosts outside this network.
    net.Get(proxied("http://example.com/cover.png"), 404);

    // Head images at both sizes the interface uses, as real PNGs of that size.
    for (auto [suffix, size] :
         {std::pair{"/helm/3d/Demo.png", 128}, std::pair{"/helm/3d/Demo/28.png", 28}}) {
        const std::string png = net.Get(net.PathOf(n.skin_service_base) + suffix);
        // The eight signature bytes, the chunk's length and type, and four bytes each for width
        // and height make 24, so the reads below stay inside the string.
        ASSERT_GT(png.size(), 24u);
        EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        // The width is big-endian in bytes 16 to 19, and its low two bytes are enough here: 0x00
        // and 0x80 give 128. Without the casts, 0x80 could be taken as a negative char.
        EXPECT_EQ(static_cast<unsigned char>(png[19]) | static_cast<unsigned char>(png[18]) << 8,
                  size)
            << suffix;
    }
}

TEST(Devnet, SignInAndPageRequestsThroughTheLauncher) {
    testing::TempDir user;
    Devnet net({"-network-file", (user / "network.json").string()});
    // Must come after net, which writes the file named in the environment. Being declared later,
    // the launcher is also destroyed first, while its network still runs.
    Serve serve({"-dir", (user / "home").string(), "-no-update"}, user,
                {{"TARNHOLT_NETWORK", (user / "network.json").string()}});
    // Calls one launcher method, expects it to go through, and returns its result. A refused
    // sign-in still has ok set to true; the refusal shows in the result's status.
    auto result = [&](const std::string& method, nlohmann::json args) {
        auto [code, body] = serve.Call(method, std::move(args));
        EXPECT_EQ(code, 200) << method;
        EXPECT_EQ(body["ok"], true) << method << " " << body.dump();
        return body["result"];
    };

    struct Case {
        const char* login;
        const char* password;
        const char* status;
        bool refused;  // then the service's words for the player come along
    };
    // "DEMO" signs in as well, so the case of a login does not matter. The guard account's
    // password is right, yet it gets "mfa" and no message, as that is not a refusal.
    for (const Case& c :
         {Case{"flood", "flood", "throttle", true},
          Case{"demo", "wrong", "invalid_credentials", true}, Case{"guard", "guard", "mfa", false},
          Case{"DEMO", "demo", "success", false}}) {
        nlohmann::json answer = result("Login", {c.login, c.password, true});
        EXPECT_EQ(answer["status"], c.status) << c.login;
        EXPECT_EQ(answer["message"].get<std::string>().empty(), !c.refused) << c.login;
    }
    // Auth passes a name and no password; both accounts it is used with have gone through Login
    // above.
    EXPECT_EQ(result("Auth", {"Demo"})["status"], "success");
    // The empty list is spelled out because {} would make a JSON null and not an empty argument
    // list.
    const nlohmann::json list = result("LoadClientList", nlohmann::json::array())["list"];
    std::vector<std::string> ids;
    for (const auto& entry : list) ids.push_back(entry["id"]);
    // Compared as a list, so the order of the clients counts too.
    EXPECT_EQ(ids, (std::vector<std::string>{"vale", "ember", "isle"}));
    // Each page's card picture (always through the proxy) and its news.
    const build::Network n = NetworkOf(user / "network.json");
    for (const auto& entry : list) {
        SCOPED_TRACE(entry["id"].get<std::string>());
        EXPECT_FALSE(net.Get(ProxiedPath(net, n, entry["list_image"])).empty());
        // The innermost braces make a name and value pair, the next ones an object, and the outer
        // ones the argument list with that object as its one element.
        const nlohmann::json news =
            result("HttpReq", {{{"url", n.launcher_site_base + "/news/latest?tags=" +
                                            entry["news_tag"].get<std::string>() + "&limit=3"}}});
        EXPECT_EQ(news["code"], 200);
        const auto items = nlohmann::json::parse(news["body"].get<std::string>());
        EXPECT_TRUE(!items.empty() && items.size() <= 3) << items.dump();
    }

    // The two-step account: the session wants the code first.
    EXPECT_EQ(result("Auth", {"Guard"})["status"], "2fa");
    // A wrong code must not end the attempt: the right one is accepted straight after it, and the
    // next Auth no longer asks for a code.
    EXPECT_EQ(result("LoginMfa", {"000000"})["status"], "invalid_code");
    EXPECT_EQ(result("LoginMfa", {"123456"})["status"], "success");
    EXPECT_EQ(result("Auth", {"Guard"})["status"], "success");

    // A game log uploaded as the log dialog sends it, then read back.
    const std::string log = "[demo] Loading world 'Ashlands'\nОшибка: чанк повреждён\n";
    nlohmann::json upload =
        result("HttpReq",
               {{{"url", n.paste_service_base + "/documents"}, {"method", "POST"}, {"body", log}}});
    EXPECT_EQ(upload["code"], 200);
    const std::string key = nlohmann::json::parse(upload["body"].get<std::string>())["key"];
    // Read straight from the network and not through the launcher. The log holds Cyrillic text, so
    // the comparison also shows that its UTF-8 bytes come back unchanged.
    EXPECT_EQ(net.Get(net.PathOf(n.paste_service_base + "/" + key + ".txt")), log);
}

TEST(Devnet, DemoGamesEndWellOrFailAndGetReported) {
    if (!JavaAvailable())
        GTEST_SKIP() << "no java on PATH or in JAVA_HOME: the demo runtime cannot start a game";
    testing::TempDir user;
    const std::string home = (user / "home").string();
    Devnet net({"-network-file", (user / "network.json").string()});
    Serve serve({"-dir", home, "-no-update"}, user,
                {{"TARNHOLT_NETWORK", (user / "network.json").string()}});
    // Opened before the first game starts, so that no start or stop event can be missed.
    EventStream events(serve.port, serve.token);
    auto result = [&](const std::string& method, nlohmann::json args) {
        auto [code, body] = serve.Call(method, std::move(args));
        EXPECT_EQ(body["ok"], true) << method << " " << body.dump();
        return body["result"];
    };
    EXPECT_EQ(result("Login", {"demo", "demo", true})["status"], "success");
    EXPECT_EQ(result("Auth", {"Demo"})["status"], "success");
    ASSERT_EQ(result("LoadClientList", nlohmann::json::array())["list"].size(), 3u);

    // The call itself returns null for a game that will fail as well; how the game ended is told
    // by the client:stop event.
    EXPECT_EQ(result("ClientRun", {"vale"}), nullptr);
    events.WaitFor("client:start", 1, std::chrono::seconds(90));
    // A null payload means the game ended well. A failed one brings an object with a message, the
    // log and the report's id.
    EXPECT_EQ(Payload(events.WaitFor("client:stop", 1, std::chrono::seconds(90))), nullptr);

    EXPECT_EQ(result("ClientRun", {"ember"}), nullptr);
    // The 2 takes in the stop of the first game, so this waits for the second one.
    const nlohmann::json stop = Payload(events.WaitFor("client:stop", 2, std::chrono::seconds(90)));
    ASSERT_TRUE(stop.is_object()) << stop.dump();
    EXPECT_EQ(stop["message"], "exit status 1");
    const std::string log = stop["log"];
    EXPECT_NE(log.find("IllegalStateException: Failed to load chunk"), std::string::npos) << log;

    nlohmann::json reports;
    // The report may arrive after the stop event, so the list is polled, with up to 300 pauses of
    // 100 ms, or about 30 seconds. A null JSON value counts as empty, which lets the loop start.
    for (int i = 0; i < 300 && reports.empty(); ++i) {
        reports = nlohmann::json::parse(net.Get("/_devnet/reports"));
        if (reports.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(reports.size(), 1u);
    // The id given to the player must lead to this very report, and the size below ties its
    // attachment to the log in the event.
    EXPECT_EQ(reports[0]["event_id"], stop["sentry_event_id"]);
    EXPECT_EQ(reports[0]["tags"]["client"], "ember");
    EXPECT_EQ(reports[0]["attachments"][0]["filename"], "client.log");
    EXPECT_EQ(reports[0]["attachments"][0]["size"], log.size());

    // The launcher is ended before its log is read, so that the file is complete.
    serve.process.Signal(SIGTERM);
    EXPECT_EQ(serve.process.Wait(std::chrono::seconds(10)), 0);
    // Every exchange the launcher logged looks like a healthy network's.
    const std::string launcher_log = testing::ReadFile(home + "/launcher.log");
    const std::regex exchange(R"((GET|POST) (\S+) code (\d+) in )");
    size_t exchanges = 0;
    // The iterator keeps pointers to the text and the expression, so both are named variables that
    // outlive the loop. The third group is the status; 206 is the answer to a request for a range.
    for (auto it = std::sregex_iterator(launcher_log.begin(), launcher_log.end(), exchange);
         it != std::sregex_iterator(); ++it, ++exchanges)
        EXPECT_TRUE((*it)[3] == "200" || (*it)[3] == "206") << (*it)[0];
    // Without a lower bound, a change in the log's wording would leave the loop with nothing to
    // check and the test would still pass.
    EXPECT_GT(exchanges, 10u);
    EXPECT_EQ(launcher_log.find(" failed with "), std::string::npos) << launcher_log;
}

TEST(Devnet, StopsOnSignalAndKeepsOnlyTheDataItWasGiven) {
    testing::TempDir dir;
    for (bool given : {false, true}) {
        SCOPED_TRACE(given ? "-data given" : "temporary data");
        std::vector<std::string> args;
        if (given) args = {"-data", (dir / "data").string()};
        Devnet net(args);
        std::smatch m;
        const std::string stderr_text = net.process.Stderr();
        // The folder's path is known only from this message on stderr. The match points into
        // stderr_text, which therefore has to be a named string.
        ASSERT_TRUE(std::regex_search(stderr_text, m, std::regex("data in (\\S+)"))) << stderr_text;
        const fs::path data = m[1].str();
        // What it serves is a tree the operators' publish made from a source folder.
        EXPECT_TRUE(fs::exists(data / "source/publish.json"));
        EXPECT_TRUE(fs::exists(data / "cdn/nginx.conf.example"));
        // With an arch the answer is the file from that platform's folder, without one the general
        // file, in both cases byte for byte.
        EXPECT_EQ(net.Get("/cdn/3/client/isle?arch=" + PlatformKey()),
                  testing::ReadFile(data / "cdn/3/client-arch" / PlatformKey() / "isle"));
        EXPECT_EQ(net.Get("/cdn/3/client/isle"), testing::ReadFile(data / "cdn/3/client/isle"));
        // The folder can be judged only after the process has ended. Each round uses a different
        // signal, so both must lead to a clean exit code.
        EXPECT_EQ(net.Stop(given ? SIGINT : SIGTERM), 0);
        EXPECT_EQ(fs::exists(data), given) << data;
    }
}

}  // namespace
}  // namespace tarnholt
