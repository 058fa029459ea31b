// The launcher document (/3/launcher): one entry per launcher build, at the
// path the self-update looks for (launcher/OS-ARCH/NAME), with a "deflate"
// variant when zlib saves at least 10 %.
#pragma once

#include <vector>

#include "base/error.h"
#include "deflate_variant.h"
#include "model/cdn.h"
#include "source_tree.h"

namespace tarnholt::publish {

Result<std::vector<model::CdnFile>> BuildLauncherDocument(const std::vector<LauncherSource>& builds,
                                                          ContentStore& store,
                                                          VariantMaker& variants,
                                                          const std::string& base);

}  // namespace tarnholt::publish
