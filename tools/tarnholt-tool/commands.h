// Sub-commands of tarnholt-tool; each takes the arguments after its name and
// gives the process exit code.
#pragma once

#include <string>
#include <vector>

namespace tarnholt::tool {

using Args = std::vector<std::string>;

int RunGlob(const Args& args);
int RunTemplate(const Args& args);
int RunManifest(const Args& args);
int RunPrepare(const Args& args);
int RunPublish(const Args& args);
int RunCheckCdn(const Args& args);

}  // namespace tarnholt::tool
