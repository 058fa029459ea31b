/*
 * Builds the published tree from a source folder and reports the outcome. The command checks its
 * flags, then hands the folders, the base address and a callback to publish::Publish, which does
 * the work. The callback feeds a progress line that is throttled by ProgressPace and adapts to a
 * terminal or a log. Once the call returns, the line is cleared, warnings go to standard error and
 * the summary to standard output.
 */
#include <cstdio>

#include "base/flag_set.h"
#include "base/path.h"
#include "commands.h"
#include "platform/terminal.h"
#include "progress_pace.h"
#include "publish/deflate_variant.h"
#include "publish/publish.h"
#include "publish/tree_layout.h"

namespace tarnholt::tool {

namespace {

// Must be printed through "%s", never as the format itself: the text contains percent signs, as in
// "10 %".
constexpr const char* kUsage = R"(usage: tarnholt-tool publish -src DIR -out DIR -base URL

Builds, from DIR laid out as a player's home folder should end up, the static
tree the launcher reads from the delivery service; -base is the address the
tree will be served at.

The source folder:
  publish.json              {"clients": {"NAME": {"version": "1.20.1", "jre": "jre-17"}}}
  NAME/                     a client folder; NAME/manifest.json is required and
                            must read as the launcher reads it, or nothing is written
  VERSION/                  files shared by the clients of that version
  other folders             files whose path holds a client's "jre" name (its runtime)
  @windows-amd64/, @linux-amd64/
                            the same layout for files of one platform only
                            (runtimes, natives): that platform's "arch_files"
  launcher/windows-amd64/launcher.exe, launcher/linux-amd64/launcher
                            the builds the launcher document offers
Archives: a folder named X.zip is packed into the archive X.zip. Its list
entry carries "contents" (the launcher unpacks it into X/ and can fetch each
member alone) unless it is VERSION/assets.zip or a source of the manifest's
"unzip" list, which the launcher unpacks by their own rules. A .zip file is
published as it is.
"deflate" variants: a file of at least 4 KiB and under 5 MiB whose zlib
stream is at least 10 % smaller gets one; larger files go as they are so the
launcher can resume them. Launcher builds get one on the same saving at any size.

The tree:
  files/ab/abcdef...        every file by its MD5: cache these for ever
  3/client/NAME             the list with every platform's files
  3/client-arch/OS-ARCH/NAME  one platform's list
  3/launcher                the launcher document
  nginx.conf.example        nginx serving the tree, ?arch= rule included
Any static server answers /3/client/NAME with the list of every platform; the
launcher takes its own platform's files from it. To serve the one-platform
lists, rewrite /3/client/NAME?arch=OS-ARCH to /3/client-arch/OS-ARCH/NAME
(nginx: see nginx.conf.example; a CDN: an edge rule on the "arch" query).
Files are written before the documents naming them; upload them in that order.

)";

std::string Mebibytes(int64_t bytes) {
    return fmt::format("{:.1f} MiB", static_cast<double>(bytes) / (1 << 20));
}

// Storing a large source takes minutes: a line on standard error says how
// far it is.
class ProgressLine {
public:
    void Show(const publish::PublishProgress& stand) {
        // Asking has a side effect, as a yes starts the next waiting period. It is therefore asked
        // once per call, and a yes is followed by a print.
        if (!pace_.Due()) return;
        shown_ = true;
        const std::string line =
            fmt::format("publish: {} of {} source items, {} written", stand.done, stand.total,
                        Mebibytes(stand.bytes_written));
        // Both formats take the one string. On a terminal the line is erased and rewritten without
        // a newline; in a log each report gets its own line.
        std::fprintf(stderr, pace_.Terminal() ? "\r\033[K%s" : "%s\n", line.c_str());
        std::fflush(stderr);
    }
    // Clears a terminal's line before the summary.
    void end() {
        // A run too short to have shown anything, or one writing to a log, has nothing to erase,
        // and the escape codes would only litter a log.
        if (shown_ && pace_.Terminal()) std::fputs("\r\033[K", stderr);
    }

private:
    // The pace counts its two silent seconds from construction, so the ProgressLine is to be made
    // right before the work starts.
    ProgressPace pace_{platform::IsTerminal(stderr)};
    bool shown_ = false;
};

}  // namespace

int RunPublish(const Args& args) {
    FlagSet flags("publish");
    std::string* src = flags.String("src", "", "source `folder` laid out as the home folder");
    std::string* out = flags.String("out", "", "`folder` of the published tree (made or updated)");
    std::string* base = flags.String("base", "", "`address` the tree is served at");
    auto parsed = flags.Parse(args);
    // All three flags are required and no positional argument is accepted. Missing folders or
    // stray words have no parse error, so they show only the usage.
    if (!parsed || !flags.Args().empty() || src->empty() || out->empty() || base->empty()) {
        // Help is the one case here that prints to standard output and returns 0; every other way
        // into this branch uses standard error and 2.
        const bool help = !parsed && FlagSet::IsHelpRequest(parsed.error());
        if (!parsed && !help) std::fprintf(stderr, "%s\n", parsed.error().Message().c_str());
        std::fprintf(help ? stdout : stderr, "%sFlags:\n%s", kUsage, flags.Defaults().c_str());
        return help ? 0 : 2;
    }

    ProgressLine line;
    // Filled by position: source, output, base, callback. The callback holds a reference to the
    // line, which must stay alive while Publish can call it.
    publish::PublishOptions options{
        PathFromUtf8(*src), PathFromUtf8(*out), *base,
        [&line](const publish::PublishProgress& stand) { line.Show(stand); }};
    auto report = publish::Publish(options);
    // Runs on success and failure alike, before any other output, so that an error or warning does
    // not land on the end of the progress line.
    line.end();
    if (!report) {
        std::fprintf(stderr, "publish: %s\n", report.error().Message().c_str());
        return 1;
    }
    // Warnings do not change the exit code: a run with warnings still prints its summary and
    // returns 0.
    for (const std::string& warning : report->warnings)
        std::fprintf(stderr, "publish: warning: %s\n", warning.c_str());
    std::string clients;
    // The separator goes before every name but the first: "a" and "b" give "a, b".
    for (const std::string& name : report->clients) clients += (clients.empty() ? "" : ", ") + name;
    std::printf("published %s\n", clients.c_str());
    // The casts match the %lld conversions whatever integer type the report uses for its counts.
    std::printf("files: %lld written (%s), %lld already there\n",
                static_cast<long long>(report->files_written),
                Mebibytes(report->bytes_written).c_str(),
                static_cast<long long>(report->files_unchanged));
    std::printf("documents: %lld written, %lld unchanged\n",
                static_cast<long long>(report->documents_written),
                static_cast<long long>(report->documents_unchanged));
    // Joined as paths and turned back to UTF-8, so the output folder appears as the user gave it,
    // with the example's relative path added.
    std::printf("nginx: %s\n",
                PathToUtf8(PathFromUtf8(*out) / std::string(publish::kNginxExamplePath)).c_str());
    return 0;
}

}  // namespace tarnholt::tool
