// UUIDs in the textual forms systems store them in, and fresh random ones.
#pragma once

#include <string>
#include <string_view>

namespace tarnholt {

// The four accepted textual forms of a UUID: canonical (36), bare hex (32),
// braced (38) and "urn:uuid:" prefixed (45).
bool IsValidUuid(std::string_view text);

// A random version 4 UUID in lower-case canonical form.
std::string NewUuidV4();

}  // namespace tarnholt
