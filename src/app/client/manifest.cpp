#include "app/client/manifest.h"

#include "app/client/client.h"
#include "app/client/template_funcs.h"
#include "base/path.h"
#include "base/read_file.h"
#include "glob/glob.h"
#include "json/clean.h"
#include "platform/target.h"

namespace tarnholt::client {

namespace {

// Name the engine gives every manifest text in its error messages.
constexpr std::string_view kTemplateName = "manifest";

// Recipes come from the network and run on threads with 1 MiB stacks on
// Windows; real ones nest a few levels.
tmpl::Limits recipeLimits() {
    tmpl::Limits limits;
    limits.maxDepth = 200;
    return limits;
}

// One text may expand to several lines, each its own argument; empty ones vanish.
void splitLines(std::vector<std::string>& texts) {
    std::vector<std::string> out;
    out.reserve(texts.size());
    for (const std::string& text : texts) {
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            if (end > start) out.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    }
    texts = std::move(out);
}

}  // namespace

tmpl::Value manifestTemplate::value() const {
    tmpl::Map switches;
    for (const auto& [id, on] : Switches) switches.emplace(id, tmpl::Value(on));
    return tmpl::Value::Record("manifestTemplate",
                               {
                                   {"Home", Home},
                                   {"Version", Version},
                                   {"Client", Client},
                                   {"Username", Username},
                                   {"UUID", UUID},
                                   {"AccessToken", AccessToken},
                                   {"Host", Host},
                                   {"Port", Port},
                                   {"OS", OS},
                                   {"Arch", Arch},
                                   {"FullScreen", FullScreen},
                                   {"Width", Width},
                                   {"Height", Height},
                                   {"Switches", tmpl::Value(std::move(switches))},
                               });
}

Result<std::string> manifestTemplate::execute(std::string_view text) {
    if (!funcs_) funcs_ = std::make_shared<const tmpl::FuncMap>(launcherFuncs(Switches));
    auto parsed = tmpl::Template::Parse(std::string(kTemplateName), text, *funcs_, recipeLimits());
    if (!parsed) return Fail(parsed.error());
    return parsed->Execute(value(), recipeLimits());
}

Status manifestTemplate::executeTemplateArr(std::vector<std::string>& texts) {
    for (std::string& text : texts) {
        auto expanded = execute(text);
        if (!expanded) return Fail(expanded.error());
        text = std::move(*expanded);
    }
    return {};
}

Status validateGlob(const std::vector<std::string>& patterns) {
    for (const std::string& pattern : patterns) {
        if (!glob::ValidatePattern(pattern))
            return Fail(Errorf("invalid glob pattern \"{}\"", pattern));
    }
    return {};
}

Result<Manifest> parseManifest(std::string_view bytes, manifestTemplate data) {
    Manifest m;
    if (auto decoded = json::Unmarshal(json::StripCommentsAndTrailingCommas(bytes), m); !decoded)
        return Fail(decoded.error());
    if (m.MainClass.empty()) return Fail("no main class specified");

    data.OS = std::string(platform::kTargetOs);
    data.Arch = std::string(platform::kTargetArch);

    for (auto* list :
         {&m.ClientArgs, &m.JvmArgs, &m.Classpath, &m.FilesVerify, &m.FilesSkipVerify}) {
        if (auto done = data.executeTemplateArr(*list); !done) return Fail(done.error());
    }
    for (unzipEntry& entry : m.Unzip) {
        for (std::string* text : {&entry.Source, &entry.Target}) {
            auto expanded = data.execute(*text);
            if (!expanded) return Fail(expanded.error());
            *text = std::move(*expanded);
        }
    }

    for (auto* list : {&m.JvmArgs, &m.ClientArgs, &m.Classpath, &m.FilesVerify, &m.FilesSkipVerify})
        splitLines(*list);

    for (auto* list : {&m.FilesVerify, &m.FilesSkipVerify, &m.Classpath}) {
        if (auto valid = validateGlob(*list); !valid) return Fail(valid.error());
    }

    m.Data = std::move(data);
    return m;
}

Status Client::loadManifest() {
    const std::string file = PathToUtf8(PathFromUtf8(Home) / PathFromUtf8(Name) / "manifest.json");
    auto bytes = ReadWholeFile(file);
    if (!bytes) return Fail(bytes.error());

    if (Port == 0) Port = 25565;

    manifestTemplate data;
    data.Home = PathToUtf8(PathFromUtf8(Home).make_preferred());
    data.Version = version;
    data.Client = Name;
    data.Username = Auth.Username;
    data.UUID = Auth.UUID;
    data.AccessToken = Auth.Session;
    data.Host = Options.DisableAutoJoin ? std::string() : Host;
    data.Port = Port;
    data.FullScreen = Options.FullScreen;
    data.Width = Options.Width;
    data.Height = Options.Height;
    data.Switches = effectiveSwitches();

    auto parsed = parseManifest(*bytes, std::move(data));
    if (!parsed) return Fail(Wrapf(parsed.error(), "parse manifest.json: {}"));
    manifest = std::make_shared<Manifest>(std::move(*parsed));
    return {};
}

}  // namespace tarnholt::client
