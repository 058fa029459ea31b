// <regex> under GCC 12 with sanitizers trips a false -Wmaybe-uninitialized
// (GCC bug 105562); silenced here so real warnings stay visible.
#pragma once

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
