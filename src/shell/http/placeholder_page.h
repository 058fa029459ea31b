// Served at / until the interface is built into the front.
#pragma once

#include <string_view>

namespace tarnholt::shell {

inline constexpr std::string_view kPlaceholderPage = R"(<!doctype html>
<html lang="ru">
<head><meta charset="utf-8"><title>Tarnholt</title></head>
<body style="background:#1A1D27;color:#e6e6e6;font-family:sans-serif">
<p>Tarnholt Launcher: the interface is not built into this front yet.
The bridge answers at POST /bridge/call.</p>
</body>
</html>
)";

}  // namespace tarnholt::shell
