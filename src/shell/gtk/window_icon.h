// The launcher's icon as PNG bytes, compiled into the program (the same
// picture the Windows executable carries).
#pragma once

#include <cstddef>
#include <string_view>

namespace tarnholt::shell::gtk {

std::string_view WindowIconPng();

}  // namespace tarnholt::shell::gtk
