/*
 * Downloads one client's files into a home folder through the session class, without a user
 * interface. Switches are taken out of the arguments before the flag parser sees them, then the
 * session is filled in and logging is directed to a file. The download runs on the calling thread
 * while, on a terminal, a second thread polls the session's state for the progress line. That
 * thread is joined before the logger closes and the result is printed.
 */
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "app/client/session.h"
#include "base/flag_set.h"
#include "base/path.h"
#include "base/writer.h"
#include "commands.h"
#include "logger/logger.h"
#include "logger/rotating_file.h"
#include "platform/terminal.h"

namespace tarnholt::tool {

namespace {

constexpr const char* kUsage =
    "usage: tarnholt-tool prepare -dir HOME -cdn BASE [-switch ID=true|false]... CLIENT\n";

// The run's log lines go to HOME/tarnholt-tool.log; the terminal gets the progress line.
class DiscardWriter : public WriteCloser {
public:
    // Reports the whole block as written, so the logger sees neither a short write nor an error.
    Progress<std::size_t> Write(std::string_view block) override { return {block.size(), {}}; }
    Status Close() override { return {}; }
};

struct SwitchFlag {
    std::string id;
    bool on = false;
};

// "-switch ID=true" may repeat, which the flag parser does not do; take those out first.
Result<std::vector<SwitchFlag>> TakeSwitches(Args& args) {
    std::vector<SwitchFlag> switches;
    Args rest;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string value;
        const std::string& arg = args[i];
        if (arg == "-switch" || arg == "--switch") {
            if (i + 1 >= args.size()) return Fail("flag needs an argument: -switch");
            // Advancing the index consumes the value as well, so it is not mistaken for the client
            // name.
            value = args[++i];
        } else if (arg.starts_with("-switch=") || arg.starts_with("--switch=")) {
            // Cuts at the first equals sign: "-switch=shaders=true" leaves "shaders=true", the
            // same form as the two-argument spelling.
            value = arg.substr(arg.find('=') + 1);
        } else {
            rest.push_back(arg);
            continue;
        }
        // Split at the last equals sign, so an ID may contain one: "a=b=true" gives ID "a=b" and
        // state "true". With no equals sign the state stays empty and is refused below, as is an
        // empty ID.
        const size_t eq = value.rfind('=');
        const std::string state = eq == std::string::npos ? "" : value.substr(eq + 1);
        if (eq == 0 || (state != "true" && state != "false"))
            return Fail(
                Errorf("invalid value \"{}\" for flag -switch: want ID=true or ID=false", value));
        switches.push_back({value.substr(0, eq), state == "true"});
    }
    // Replaced only once every switch has been accepted; on an error the caller's arguments are
    // unchanged.
    args = std::move(rest);
    return switches;
}

// 1572864 bytes read as "1.5 MiB".
std::string Megabytes(int64_t bytes) {
    return fmt::format("{:.1f} MiB", static_cast<double>(bytes) / (1 << 20));
}

void PrintProgress(const client::Session& session, std::chrono::steady_clock::duration elapsed) {
    const client::StateData state = session.ReadState();
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // An average over the whole run, not the current rate: 10 MiB after 4 seconds shows 2.5 MiB/s.
    // The test avoids dividing by zero on the first call.
    const double speed = seconds > 0 ? static_cast<double>(state.downloaded_bytes) / seconds : 0;
    // Returns to the start of the line and erases it, so a shorter text leaves no remains of a
    // longer one.
    std::fprintf(
        stderr, "\r\033[K%s %s / %s, %s/s, %lld / %lld files",
        std::string(client::String(state.state)).c_str(), Megabytes(state.downloaded_bytes).c_str(),
        Megabytes(state.download_bytes).c_str(), Megabytes(static_cast<int64_t>(speed)).c_str(),
        static_cast<long long>(state.files_done), static_cast<long long>(state.files_planned));
    std::fflush(stderr);
}

}  // namespace

int RunPrepare(const Args& input) {
    Args args = input;
    auto switches = TakeSwitches(args);
    FlagSet flags("prepare");
    std::string* home =
        flags.String("dir", "", "launcher home `directory` the client's files go to");
    std::string* cdn = flags.String("cdn", "", "base `address` of the delivery service");
    // A bad switch skips flag parsing and becomes the parse error itself, so both kinds of mistake
    // share the usage branch below.
    auto parsed = switches ? flags.Parse(args) : Status(Fail(switches.error()));
    if (!parsed || flags.Args().size() != 1 || home->empty() || cdn->empty()) {
        if (!parsed && !FlagSet::IsHelpRequest(parsed.error()))
            std::fprintf(stderr, "%s\n", parsed.error().Message().c_str());
        std::fprintf(stderr, "%s%s", kUsage, flags.Defaults().c_str());
        return 2;
    }

    client::Session session;
    // A relative -dir is resolved against the working directory here, once.
    session.home = PathToUtf8(CleanPath(std::filesystem::absolute(PathFromUtf8(*home))));
    session.name = flags.Args()[0];
    session.id = session.name;
    // Trailing slashes are then stripped, so "BASE//" and "BASE" give the same base.
    session.cdn_base = *cdn;
    while (session.cdn_base.ends_with('/')) session.cdn_base.pop_back();
    for (const SwitchFlag& sw : *switches) {
        model::ClientSwitch entry;
        entry.id = sw.id;
        entry.enabled = sw.on;
        session.switches.push_back(entry);
    }

    std::error_code ignored;
    // Comes before the logger, whose file lies inside this folder. A folder that already exists is
    // no error.
    std::filesystem::create_directories(PathFromUtf8(session.home), ignored);
    logger::InitWithOutputs(
        std::make_shared<logger::RotatingFile>(PathFromUtf8(session.home) / "tarnholt-tool.log"),
        std::make_shared<DiscardWriter>());

    // Shared with the progress thread, which holds references to this flag, the session and the
    // start time. All of them must outlive it, hence the join before any return.
    std::atomic<bool> finished{false};
    std::thread progress;
    const auto started = std::chrono::steady_clock::now();
    if (platform::IsTerminal(stderr)) {
        progress = std::thread([&] {
            while (!finished.load()) {
                PrintProgress(session, std::chrono::steady_clock::now() - started);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            // One more print after the loop, so the line left on screen has the final figures and
            // not those of up to 200 ms earlier.
            PrintProgress(session, std::chrono::steady_clock::now() - started);
            std::fputs("\n", stderr);
        });
    }
    auto done = session.Download();
    // Must be set before the join, or the thread would loop for ever. It is set on failure too.
    // Without a terminal no thread was started and joinable() is false.
    finished = true;
    if (progress.joinable()) progress.join();
    logger::Close();

    if (!done) {
        std::fprintf(stderr, "%s\n", done.error().Message().c_str());
        return 1;
    }
    const client::StateData state = session.ReadState();
    std::printf("prepared %s: %lld files transferred, %lld bytes\n", session.name.c_str(),
                static_cast<long long>(state.files_done),
                static_cast<long long>(state.downloaded_bytes));
    return 0;
}

}  // namespace tarnholt::tool
