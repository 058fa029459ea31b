// tarnholt-devnet: every outside service of the game network, with demo
// data, on one loopback port, so the whole journey from sign-in to a running
// game works on one machine. Prints "devnet http://127.0.0.1:PORT" once it
// listens and serves until SIGINT or SIGTERM.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "accounts.h"
#include "base/flag_set.h"
#include "base/path.h"
#include "data_dir.h"
#include "devnet.h"
#include "platform/atomic_file.h"
#include "platform/signals.h"

using namespace tarnholt;

namespace {

// The flag list comes from the set itself, so call this only once the flags are registered.
std::string Usage(const FlagSet& flags) {
    return "usage: tarnholt-devnet [-listen 127.0.0.1:47800] [-data DIR] [-offer-update] "
           "[-launcher PATH]\n"
           "                       [-network-file PATH]\n\n"
           "Plays every outside service of the game network with demo data on one loopback port.\n"
           "Point the launcher at it with TARNHOLT_NETWORK=PATH (the file -network-file writes);\n"
           "its front page lists the services, /_devnet/reports the error reports received.\n\n"
           "Demo accounts (login / password):\n" +
           devnet::DemoAccountsText() + "\nFlags:\n" + flags.Defaults();
}

// Gives back the exit code, so that main can report and return in one statement.
int ExitWith(const std::string& text) {
    std::fprintf(stderr, "tarnholt-devnet: %s\n", text.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any other thread: the stop request arrives on a thread of its own.
    std::mutex mu;
    std::condition_variable stopped;
    // Remembers a request that arrives while main is still setting up: the wait near the end
    // checks it first and returns at once. The handler refers to these locals, so they stand at
    // the top of main and live until it ends.
    bool stop_requested = false;
    platform::OnStopRequest([&] {
        std::lock_guard lock(mu);
        stop_requested = true;
        stopped.notify_all();
    });

    FlagSet flags("tarnholt-devnet");
    std::string* listen = flags.String("listen", "127.0.0.1:47800",
                                       "loopback address to serve on (port 0: any free one)");
    std::string* data = flags.String(
        "data", "", "folder for the generated content (default: a temporary one, removed at exit)");
    bool* offer_update =
        flags.Bool("offer-update", false, "offer a launcher update (needs -launcher)");
    std::string* launcher =
        flags.String("launcher", "", "the launcher executable the launcher document describes");
    std::string* network_file =
        flags.String("network-file", "", "write the launcher's network override file here");
    // The program name is left out. A request for help prints just the usage and exits 0, while a
    // bad flag also prints its message and exits 2.
    if (auto parsed = flags.Parse(std::vector<std::string>(argv + 1, argv + argc)); !parsed) {
        const bool help = FlagSet::IsHelpRequest(parsed.error());
        if (!help) std::fprintf(stderr, "%s\n", parsed.error().Message().c_str());
        std::fputs(Usage(flags).c_str(), stderr);
        return help ? 0 : 2;
    }
    if (!flags.Args().empty()) {
        std::fputs(Usage(flags).c_str(), stderr);
        return 2;
    }
    // Checked before a folder is opened or a port bound, so a wrong command line leaves nothing
    // behind.
    if (*offer_update && launcher->empty()) return ExitWith("-offer-update needs -launcher PATH");

    // Declared before net, so it is destroyed after it: the services keep their files in this
    // folder.
    auto folder = devnet::DataDir::Open(*data);
    if (!folder) return ExitWith(folder.error().Message());

    devnet::Devnet net;
    // Must come before Prepare and the network file, as both use the final address. With port 0
    // the number is known only after binding.
    auto port = net.Listen(*listen);
    if (!port) return ExitWith(port.error().Message());
    devnet::DevnetOptions options;
    options.data = folder->Path();
    options.offer_update = *offer_update;
    if (!launcher->empty()) options.launcher = PathFromUtf8(*launcher);
    if (auto prepared = net.Prepare(options); !prepared)
        return ExitWith(prepared.error().Message());
    // Written before the "devnet" line is printed, so whoever waits for that line finds the file
    // complete.
    if (!network_file->empty()) {
        const std::string text = devnet::NetworkFileJson(net.GetAddresses().Network());
        if (auto written = platform::WriteFileAtomic(*network_file, text); !written)
            return ExitWith("network file: " + written.error().Message());
    }

    // Run blocks, so it gets its own thread and main stays free to wait for the stop request. From
    // here on main must join before returning, because destroying a joinable std::thread ends the
    // program through std::terminate.
    std::thread server([&net] { net.Run(); });
    // The line promises a listening server; the library needs a moment.
    for (int i = 0; i < 5000 && !net.Running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!net.Running()) {
        ExitWith("the server did not start");
        // Leaves without running destructors: the thread has not been joined, and it may still be
        // using net.
        std::_Exit(1);  // its thread may still hold the network
    }
    std::fprintf(stderr, "tarnholt-devnet: data in %s\ndemo accounts (login / password):\n%s",
                 PathToUtf8(folder->Path()).c_str(), devnet::DemoAccountsText().c_str());
    if (!options.launcher)
        std::fputs("tarnholt-devnet: no -launcher given: the launcher document is empty\n", stderr);
    // The one line main writes to stdout; its other messages go to stderr, so a script can read
    // the address from here. Without the flush the line could sit in the buffer when stdout is a
    // pipe, as the program keeps running.
    std::printf("devnet %s\n", net.GetAddresses().base.c_str());
    std::fflush(stdout);

    {
        // The wait gives up the mutex while it sleeps, which lets the handler set the flag. The
        // predicate also covers spurious wake-ups.
        std::unique_lock lock(mu);
        stopped.wait(lock, [&] { return stop_requested; });
    }
    // Stop makes Run return, and the join then ensures the thread has finished with net before net
    // is destroyed.
    net.Stop();
    server.join();
    return 0;
}
