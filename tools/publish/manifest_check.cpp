/*
 * Tries a client's launch recipe against every published platform and gathers the archives it
 * extracts. CheckManifest runs the launcher's reader once for its verdict, then decodes the text
 * again without expanding it and hands a copy to ExpandFor for each platform, once joining a
 * server and once not. The first error ends the check and names the platform where expansion
 * failed.
 */
#include "manifest_check.h"

#include <algorithm>

#include "app/client/manifest.h"
#include "app/client/safe_path.h"
#include "json/json.h"

namespace tarnholt::publish {
namespace {

// One element per line, empty ones dropped: the reader's own splitting.
void SplitLines(std::vector<std::string>& texts) {
    // "a\n\nb" gives "a" and "b", and an element that expanded to nothing disappears. A trailing
    // line break leaves start equal to the text's size, which adds nothing.
    std::vector<std::string> out;
    for (const std::string& text : texts) {
        for (size_t start = 0; start <= text.size();) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            if (end > start) out.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    }
    texts = std::move(out);
}

// A session's data as a player of `platform` would have it; `joining` and
// full screen flip the branches recipes most often take.
client::ManifestTemplate SessionData(const ClientSource& c, const Platform& platform,
                                     bool joining) {
    client::ManifestTemplate data;
    data.home = platform.os == "windows" ? "C:\\Users\\player\\AppData\\Roaming\\.tarnholt"
                                         : "/home/player/.tarnholt";
    data.version = c.version;
    data.client = c.name;
    data.username = "Player";
    data.uuid = "00000000-0000-0000-0000-000000000000";
    data.access_token = "token";
    // The host is empty exactly when full screen is on, so two passes show a recipe both states of
    // each, though not all four combinations.
    data.host = joining ? "play.example.net" : "";
    data.port = 25565;
    data.os = std::string(platform.os);
    data.arch = std::string(platform.arch);
    data.full_screen = !joining;
    data.width = 1000;
    data.height = 600;
    return data;
}

// What ParseManifest does after decoding, with this platform's words.
Status ExpandFor(client::Manifest m, client::ManifestTemplate data,
                 std::vector<std::string>& unzip_sources) {
    // Templates expand before the lines are split, since an expanded value may itself contain line
    // breaks.
    for (auto* list :
         {&m.client_args, &m.jvm_args, &m.classpath, &m.files_verify, &m.files_skip_verify})
        TARNHOLT_RETURN_IF_ERROR(data.ExecuteTemplateArr(*list));
    for (client::UnzipEntry& entry : m.unzip) {
        for (std::string* text : {&entry.source, &entry.target}) {
            TARNHOLT_ASSIGN_OR_RETURN(auto expanded, data.Execute(*text));
            *text = std::move(expanded);
        }
        // Checked after expansion, because only then is the real folder known; an empty target is
        // refused as well.
        if (!client::IsSafeRelativePath(entry.target) || entry.target.empty())
            return Fail(
                Errorf("unzip target \"{}\" is not a folder inside the home folder", entry.target));
        // Both passes of a platform add to the same list, so a source seen in each is kept once.
        if (std::find(unzip_sources.begin(), unzip_sources.end(), entry.source) ==
            unzip_sources.end())
            unzip_sources.push_back(entry.source);
    }
    for (auto* list :
         {&m.jvm_args, &m.client_args, &m.classpath, &m.files_verify, &m.files_skip_verify})
        SplitLines(*list);
    // Patterns are checked after the split, when each element is a single pattern.
    for (auto* list : {&m.files_verify, &m.files_skip_verify, &m.classpath})
        TARNHOLT_RETURN_IF_ERROR(client::ValidateGlob(*list));
    return {};
}

}  // namespace

Result<ManifestFacts> CheckManifest(std::string_view bytes, const ClientSource& client) {
    TARNHOLT_ASSIGN_OR_RETURN(
        auto read, client::ParseManifest(bytes, SessionData(client, kPlatforms.front(), true)),
        "parse manifest.json: {}");
    // Decoded afresh because the expansion needs the templates as written. ExpandFor takes its
    // manifest by value, so no pass sees the words of another platform.
    client::Manifest decoded;
    TARNHOLT_RETURN_IF_ERROR(json::Unmarshal(json::StripCommentsAndTrailingCommas(bytes), decoded),
                             "parse manifest.json: {}");

    ManifestFacts facts;
    for (const Platform& platform : kPlatforms) {
        // The entry is made even when the recipe extracts nothing, so each platform key is present
        // in the result.
        std::vector<std::string>& sources = facts.unzip_sources[std::string(platform.key)];
        for (bool joining : {true, false}) {
            if (auto expanded = ExpandFor(decoded, SessionData(client, platform, joining), sources);
                !expanded)
                return Fail(
                    Wrapf(expanded.error(), "parse manifest.json for {}: {}", platform.key));
        }
    }
    return facts;
}

}  // namespace tarnholt::publish
