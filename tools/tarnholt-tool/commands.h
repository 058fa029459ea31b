// Sub-commands of tarnholt-tool; each takes the arguments after its name and
// gives the process exit code.
#pragma once

#include <string>
#include <vector>

namespace tarnholt::tool {

using Args = std::vector<std::string>;

int runGlob(const Args& args);
int runTemplate(const Args& args);
int runManifest(const Args& args);
int runPrepare(const Args& args);
int runPublish(const Args& args);
int runCheckCdn(const Args& args);

}  // namespace tarnholt::tool
