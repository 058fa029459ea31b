/*
 * Turns a client's manifest.json into a Manifest whose texts are ready to use. LoadManifest fills
 * a ManifestTemplate from the session and passes it with the file's bytes to ParseManifest, which
 * decodes, expands, splits and validates in that order. Expansion runs through Execute, one text
 * at a time, and the first error ends the whole load. The template data ends up inside the
 * finished Manifest.
 */
#include "app/client/manifest.h"

#include "app/client/session.h"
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
tmpl::Limits RecipeLimits() {
    tmpl::Limits limits;
    limits.max_depth = 200;
    return limits;
}

// One text may expand to several lines, each its own argument; empty ones vanish.
void SplitLines(std::vector<std::string>& texts) {
    std::vector<std::string> out;
    out.reserve(texts.size());
    for (const std::string& text : texts) {
        size_t start = 0;
        // With `<=` the last line is reached without a closing newline. For "a\n\nb" the pairs
        // (start, end) are (0, 1), (2, 2) and (3, 4), giving "a" and "b"; start then becomes 5 and
        // the loop ends. An empty text adds nothing.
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

// Built anew for each expansion, so a field changed between two calls shows in the second. The
// quoted keys are the names a recipe's templates refer to; renaming one breaks the recipes that
// use it.
tmpl::Value ManifestTemplate::Value() const {
    tmpl::Map switch_values;
    for (const auto& [id, on] : switches) switch_values.emplace(id, tmpl::Value(on));
    return tmpl::Value::Record("manifestTemplate",
                               {
                                   {"Home", home},
                                   {"Version", version},
                                   {"Client", client},
                                   {"Username", username},
                                   {"UUID", uuid},
                                   {"AccessToken", access_token},
                                   {"Host", host},
                                   {"Port", port},
                                   {"OS", os},
                                   {"Arch", arch},
                                   {"FullScreen", full_screen},
                                   {"Width", width},
                                   {"Height", height},
                                   {"Switches", tmpl::Value(std::move(switch_values))},
                               });
}

Result<std::string> ManifestTemplate::Execute(std::string_view text) {
    // Made once and reused, so `switches` must be filled in before the first expansion. Copies of
    // this object share the map.
    if (!funcs_) funcs_ = std::make_shared<const tmpl::FuncMap>(LauncherFuncs(switches));
    TARNHOLT_ASSIGN_OR_RETURN(auto parsed, tmpl::Template::Parse(std::string(kTemplateName), text,
                                                                 *funcs_, RecipeLimits()));
    return parsed.Execute(Value(), RecipeLimits());
}

Status ManifestTemplate::ExecuteTemplateArr(std::vector<std::string>& texts) {
    // Texts are replaced in place, so after an error those before the failing one are already
    // expanded; ParseManifest then drops the whole manifest.
    for (std::string& text : texts) {
        TARNHOLT_ASSIGN_OR_RETURN(auto expanded, Execute(text));
        text = std::move(expanded);
    }
    return {};
}

Status ValidateGlob(const std::vector<std::string>& patterns) {
    for (const std::string& pattern : patterns) {
        if (!glob::ValidatePattern(pattern))
            return Fail(Errorf("invalid glob pattern \"{}\"", pattern));
    }
    return {};
}

Result<Manifest> ParseManifest(std::string_view bytes, ManifestTemplate data) {
    Manifest m;
    TARNHOLT_RETURN_IF_ERROR(json::Unmarshal(json::StripCommentsAndTrailingCommas(bytes), m));
    if (m.main_class.empty()) return Fail("no main class specified");

    // Set here whatever the caller put in, and before the first expansion, since templates can
    // read both.
    data.os = std::string(platform::kTargetOs);
    data.arch = std::string(platform::kTargetArch);

    for (auto* list :
         {&m.client_args, &m.jvm_args, &m.classpath, &m.files_verify, &m.files_skip_verify}) {
        TARNHOLT_RETURN_IF_ERROR(data.ExecuteTemplateArr(*list));
    }
    for (UnzipEntry& entry : m.unzip) {
        for (std::string* text : {&entry.source, &entry.target}) {
            TARNHOLT_ASSIGN_OR_RETURN(auto expanded, data.Execute(*text));
            *text = std::move(expanded);
        }
    }

    // Splitting has to follow expansion, because a template may produce the newlines. Unzip
    // entries are left whole: each source and target is one path.
    for (auto* list :
         {&m.jvm_args, &m.client_args, &m.classpath, &m.files_verify, &m.files_skip_verify})
        SplitLines(*list);

    // Checked last, when each element is a single final pattern.
    for (auto* list : {&m.files_verify, &m.files_skip_verify, &m.classpath}) {
        TARNHOLT_RETURN_IF_ERROR(ValidateGlob(*list));
    }

    m.data = std::move(data);
    return m;
}

Status Session::LoadManifest() {
    const std::string file = PathToUtf8(PathFromUtf8(home) / PathFromUtf8(name) / "manifest.json");
    TARNHOLT_ASSIGN_OR_RETURN(auto bytes, ReadWholeFile(file));

    // Port 0 counts as unset. The default is written to the session itself, so it outlasts this
    // call.
    if (port == 0) port = 25565;

    ManifestTemplate data;
    data.home = PathToUtf8(PathFromUtf8(home).make_preferred());
    data.version = version;
    data.client = name;
    data.username = auth.username;
    data.uuid = auth.uuid;
    data.access_token = auth.session;
    data.host = options.disable_auto_join ? std::string() : host;
    data.port = port;
    data.full_screen = options.full_screen;
    data.width = options.width;
    data.height = options.height;
    data.switches = EffectiveSwitches();

    TARNHOLT_ASSIGN_OR_RETURN(auto parsed, ParseManifest(bytes, std::move(data)),
                              "parse manifest.json: {}");
    // Replaced only after a full success; a failed load leaves the earlier manifest in place.
    manifest = std::make_shared<Manifest>(std::move(parsed));
    return {};
}

}  // namespace tarnholt::client
