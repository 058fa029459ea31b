#include "manifest_check.h"

#include <algorithm>

#include "app/client/manifest.h"
#include "app/client/safe_path.h"
#include "json/json.h"

namespace tarnholt::publish {
namespace {

// One element per line, empty ones dropped: the reader's own splitting.
void splitLines(std::vector<std::string>& texts) {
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
client::manifestTemplate sessionData(const ClientSource& c, const Platform& platform,
                                     bool joining) {
    client::manifestTemplate data;
    data.Home = platform.os == "windows" ? "C:\\Users\\player\\AppData\\Roaming\\.tarnholt"
                                         : "/home/player/.tarnholt";
    data.Version = c.version;
    data.Client = c.name;
    data.Username = "Player";
    data.UUID = "00000000-0000-0000-0000-000000000000";
    data.AccessToken = "token";
    data.Host = joining ? "play.example.net" : "";
    data.Port = 25565;
    data.OS = std::string(platform.os);
    data.Arch = std::string(platform.arch);
    data.FullScreen = !joining;
    data.Width = 1000;
    data.Height = 600;
    return data;
}

// What parseManifest does after decoding, with this platform's words.
Status expandFor(client::Manifest m, client::manifestTemplate data,
                 std::vector<std::string>& unzipSources) {
    for (auto* list : {&m.ClientArgs, &m.JvmArgs, &m.Classpath, &m.FilesVerify, &m.FilesSkipVerify})
        if (auto done = data.executeTemplateArr(*list); !done) return done;
    for (client::unzipEntry& entry : m.Unzip) {
        for (std::string* text : {&entry.Source, &entry.Target}) {
            auto expanded = data.execute(*text);
            if (!expanded) return Fail(expanded.error());
            *text = std::move(*expanded);
        }
        if (!client::isSafeRelativePath(entry.Target) || entry.Target.empty())
            return Fail(
                Errorf("unzip target \"{}\" is not a folder inside the home folder", entry.Target));
        if (std::find(unzipSources.begin(), unzipSources.end(), entry.Source) == unzipSources.end())
            unzipSources.push_back(entry.Source);
    }
    for (auto* list : {&m.JvmArgs, &m.ClientArgs, &m.Classpath, &m.FilesVerify, &m.FilesSkipVerify})
        splitLines(*list);
    for (auto* list : {&m.FilesVerify, &m.FilesSkipVerify, &m.Classpath})
        if (auto valid = client::validateGlob(*list); !valid) return valid;
    return {};
}

}  // namespace

Result<ManifestFacts> CheckManifest(std::string_view bytes, const ClientSource& client) {
    auto read = client::parseManifest(bytes, sessionData(client, kPlatforms.front(), true));
    if (!read) return Fail(Wrapf(read.error(), "parse manifest.json: {}"));
    client::Manifest decoded;
    if (auto d = json::Unmarshal(json::StripCommentsAndTrailingCommas(bytes), decoded); !d)
        return Fail(Wrapf(d.error(), "parse manifest.json: {}"));

    ManifestFacts facts;
    for (const Platform& platform : kPlatforms) {
        std::vector<std::string>& sources = facts.unzipSources[std::string(platform.key)];
        for (bool joining : {true, false}) {
            if (auto expanded = expandFor(decoded, sessionData(client, platform, joining), sources);
                !expanded)
                return Fail(
                    Wrapf(expanded.error(), "parse manifest.json for {}: {}", platform.key));
        }
    }
    return facts;
}

}  // namespace tarnholt::publish
