// Query strings as Go's url.Values.Encode writes them.
#pragma once

#include <map>
#include <string>

namespace tarnholt::hreq {

// "a=1&b=x+y": one parameter per entry in key order, query-escaped (a blank
// is "+", every byte but letters, digits and "-_.~" is "%XX").
std::string QueryString(const std::map<std::string, std::string>& params);
// The address with "?" (or "&" when it already holds a "?") and the query
// string appended; unchanged for no parameters.
std::string UriAppendParams(const std::string& address,
                            const std::map<std::string, std::string>& params);

}  // namespace tarnholt::hreq
