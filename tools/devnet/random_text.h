// Fresh unguessable-enough names for tokens, sessions and pastes of the demo
// network (not for anything that guards real secrets).
#pragma once

#include <string>
#include <string_view>

namespace tarnholt::devnet {

// `length` characters drawn from `alphabet`.
std::string RandomText(size_t length, std::string_view alphabet = "0123456789abcdef");

}  // namespace tarnholt::devnet
