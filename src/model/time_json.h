// Times in JSON as Go writes time.Time: an RFC 3339 text with as many
// fractional digits as needed, in the offset the time carries.
#pragma once

#include "base/time.h"
#include "json/json.h"

namespace tarnholt::json {

template <>
struct Codec<Time> {
    static Status Write(Writer& w, const Time& t);
    // null leaves the time as it is; anything but an RFC 3339 text fails the
    // whole document, as Go's time.Time does.
    static Status Read(const Value& j, Time& out, ReadContext& ctx);
    static std::string TypeName() { return "Time"; }
};

}  // namespace tarnholt::json
