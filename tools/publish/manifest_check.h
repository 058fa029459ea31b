// A client's manifest.json read before anything is published: by the
// launcher's own reader, then expanded for every published platform (the
// reader fills .OS and .Arch with this build's words), so a broken template,
// an invalid pattern or an unzip target outside the home folder fails the
// publish instead of the players' launches. It also tells which archives the
// recipe extracts itself.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "source_tree.h"

namespace tarnholt::publish {

struct ManifestFacts {
    // Platform key -> the "unzip" sources as that platform's launcher reads them.
    std::map<std::string, std::vector<std::string>> unzip_sources;
};

// Errors are the reader's words ("parse manifest.json: ..."), for the
// caller to put the file's name in front.
Result<ManifestFacts> CheckManifest(std::string_view bytes, const ClientSource& client);

}  // namespace tarnholt::publish
