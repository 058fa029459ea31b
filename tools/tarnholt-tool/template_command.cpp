/*
 * Expands one template given on the command line and prints the result. The data file is read
 * first, because the switch states found in it go into the function table that parsing needs; the
 * same data is then used again for execution. Usage mistakes return 2, later failures 1.
 */
#include <cstdio>

#include "app/client/template_funcs.h"
#include "base/flag_set.h"
#include "commands.h"
#include "data_file.h"
#include "tmpl/template.h"

namespace tarnholt::tool {

namespace {

// `switch` answers from the data's "Switches" object, as a recipe's does from the session.
std::map<std::string, bool> SwitchesOf(const tmpl::Value& data) {
    std::map<std::string, bool> switches;
    // Without -data the value is nil, not a map, so the lookup is skipped and no switch is known.
    const tmpl::Value* field = data.IsMap() ? data.Field("Switches") : nullptr;
    if (field && field->IsMap()) {
        // Only a JSON true turns a switch on: {"a": true, "b": "true"} gives a on and b off.
        for (const auto& [id, on] : field->AsMap()) switches[id] = on.IsBool() && on.AsBool();
    }
    return switches;
}

}  // namespace

int RunTemplate(const Args& args) {
    FlagSet flags("template");
    std::string* data_path =
        flags.String("data", "", "JSON `file` whose value is the template's data");
    if (auto parsed = flags.Parse(args); !parsed) {
        if (!FlagSet::IsHelpRequest(parsed.error()))
            std::fprintf(stderr, "%s\n", parsed.error().Message().c_str());
        std::fprintf(stderr, "usage: tarnholt-tool template [-data FILE.json] TEXT\n%s",
                     flags.Defaults().c_str());
        return 2;
    }
    if (flags.Args().size() != 1) {
        std::fputs("usage: tarnholt-tool template [-data FILE.json] TEXT\n", stderr);
        return 2;
    }
    auto data = ReadDataFile(*data_path);
    if (!data) {
        std::fprintf(stderr, "%s\n", data.error().Message().c_str());
        return 1;
    }
    auto parsed = tmpl::Template::Parse("template", flags.Args()[0],
                                        client::LauncherFuncs(SwitchesOf(*data)));
    if (!parsed) {
        std::fprintf(stderr, "%s\n", parsed.error().Message().c_str());
        return 1;
    }
    auto out = parsed->Execute(*data);
    if (!out) {
        std::fprintf(stderr, "%s\n", out.error().Message().c_str());
        return 1;
    }
    // Written by length and without an added newline, so the output is exactly what the template
    // produced, null bytes included.
    std::fwrite(out->data(), 1, out->size(), stdout);
    return 0;
}

}  // namespace tarnholt::tool
