// The demo "game": a single-file Java program, and the runtime's bin/java, a
// shell script that runs that file with the machine's own Java (11 or newer
// runs a source file as a program). The recipe names the source with
// -Ddemo.source=PATH; the script puts it where the main class stands.
#pragma once

#include <string>

namespace tarnholt::devnet {

// The main class the recipes name; the runtime replaces it with the source.
inline constexpr const char* kDemoMainClass = "net.tarnholt.demo.Game";

// DemoGame.java. "--scenario calm" plays a few seconds and ends well;
// "--scenario crash" fails while loading its world (stack trace, exit 1).
std::string DemoGameSource();

// The runtime's bin/java for Unix-like systems.
std::string DemoRuntimeScript();

}  // namespace tarnholt::devnet
