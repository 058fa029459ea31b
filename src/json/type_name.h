// Type names for decode errors, Go-style where a Go counterpart exists
// ("int64", "[]string", "map[string]bool"); otherwise the C++ name without
// its namespaces ("ClientOptions").
#pragma once

#include <string>
#include <typeinfo>

namespace tarnholt::json {

// "tarnholt::model::ClientOptions" -> "ClientOptions".
std::string ShortTypeName(const std::type_info& type);

}  // namespace tarnholt::json
