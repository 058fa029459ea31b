/*
 * Supplies two program texts that work as a pair: a Java game in one source file and a shell
 * script that takes the place of bin/java. The script starts the machine's own Java on the game's
 * source file, which the recipe names in the demo.source property. Both texts are raw strings, so
 * the closing marks )java" and )sh" must not occur inside them.
 */
#include "demo_game.h"

namespace tarnholt::devnet {

// In the game, a "--name" followed by a word without "--" is an option, otherwise a flag:
// "--fullscreen --world Ashlands" gives the flag fullscreen and world = Ashlands. A calm run lasts
// about 3.5 seconds, five steps of 400 ms and then 1,500 ms. The crash scenario loads chunk 12,
// -4, which the shifts by 5 turn into region 0, -1; the exception is not caught, so Java prints a
// trace with its cause and exits with a non-zero status.
std::string DemoGameSource() {
    // Java 11 syntax only; the output stays ASCII whatever the locale.
    return R"java(// Tarnholt demo game: stands in for a real game client on the demo network.
// Run as a single source file: java [jvm options] DemoGame.java [game options]
import java.util.HashMap;
import java.util.HashSet;
import java.util.Map;
import java.util.Set;

public class DemoGame {
    private static final Map<String, String> options = new HashMap<>();
    private static final Set<String> flags = new HashSet<>();

    public static void main(String[] args) throws Exception {
        for (int i = 0; i < args.length; i++) {
            if (!args[i].startsWith("--")) continue;
            String name = args[i].substring(2);
            if (i + 1 < args.length && !args[i + 1].startsWith("--")) options.put(name, args[++i]);
            else flags.add(name);
        }
        String world = option("world", "Overworld");
        say("Tarnholt demo client " + option("version", "?") + " on Java " + System.getProperty("java.version"));
        say("Player " + option("username", "?") + " (" + option("uuid", "?") + ")");
        say("Heap limit " + Runtime.getRuntime().maxMemory() / (1024 * 1024) + " MB");
        String window = "default size";
        if (flags.contains("fullscreen")) window = "full screen";
        else if (options.containsKey("width") || options.containsKey("height"))
            window = option("width", "auto") + " x " + option("height", "auto");
        say("Window: " + window + (flags.contains("shaders") ? ", shaders on" : ""));
        if (options.containsKey("server")) say("Joining " + options.get("server") + ":" + option("port", "25565"));
        else say("No server to join: opening the main menu");

        if ("crash".equals(option("scenario", "calm"))) {
            say("Loading world '" + world + "'");
            Thread.sleep(700);
            loadChunk(12, -4);
        }
        for (int percent = 0; percent <= 100; percent += 25) {
            say("Loading world '" + world + "': " + percent + "%");
            Thread.sleep(400);
        }
        say("World ready, playing for a moment");
        Thread.sleep(1500);
        say("Saving the world and quitting. Bye!");
    }

    private static String option(String name, String fallback) {
        String value = options.get(name);
        return value == null || value.isEmpty() ? fallback : value;
    }

    private static void say(String line) {
        System.out.println("[demo] " + line);
        System.out.flush();
    }

    private static void loadChunk(int x, int z) {
        try {
            readRegion(x >> 5, z >> 5);
        } catch (java.io.IOException e) {
            throw new IllegalStateException("Failed to load chunk [" + x + ", " + z + "]", e);
        }
    }

    private static void readRegion(int rx, int rz) throws java.io.IOException {
        throw new java.io.IOException("region file r." + rx + "." + rz + ".mca is truncated (expected 8192 bytes, found 4096)");
    }
}
)java";
}

// The script tries JAVA_HOME, then PATH, and skips any java that is the script itself (-ef), which
// would otherwise start itself without end. It then moves each argument from the front to the back
// once, which keeps their order and spaces, and swaps the first one equal to the main class:
// "-Xmx1G MAIN --world X" becomes "-Xmx1G DemoGame.java --world X". The exec puts Java in the
// shell's own process, so signals and the exit status are Java's.
std::string DemoRuntimeScript() {
    // The class name lands unquoted in a shell assignment, so it must hold no spaces or shell
    // characters. The first piece is made a std::string because two plain C strings cannot be
    // joined with +.
    return std::string(R"sh(#!/bin/sh
# Tarnholt demo runtime: plays the part of a Java runtime's bin/java. It runs
# the demo game's source file with the machine's own Java (11 or newer).
main_class=)sh") +
           kDemoMainClass + R"sh(

java=""
if [ -n "$JAVA_HOME" ] && [ -x "$JAVA_HOME/bin/java" ] && ! [ "$JAVA_HOME/bin/java" -ef "$0" ]; then
    java="$JAVA_HOME/bin/java"
fi
if [ -z "$java" ]; then
    saved_ifs=$IFS
    IFS=:
    for dir in $PATH; do
        if [ -n "$dir" ] && [ -f "$dir/java" ] && [ -x "$dir/java" ] && ! [ "$dir/java" -ef "$0" ]; then
            java="$dir/java"
            break
        fi
    done
    IFS=$saved_ifs
fi
if [ -z "$java" ]; then
    echo "demo runtime: no java on PATH (nor in JAVA_HOME); install Java 11 or newer to play the demo" >&2
    exit 1
fi

game_source=""
for arg in "$@"; do
    case $arg in
        -Ddemo.source=*) game_source=${arg#-Ddemo.source=} ;;
    esac
done
if [ -z "$game_source" ]; then
    echo "demo runtime: the recipe names no game source (-Ddemo.source=PATH)" >&2
    exit 1
fi

# The arguments go round once; the source file takes the main class's place.
count=$#
replaced=""
while [ "$count" -gt 0 ]; do
    arg=$1
    shift
    count=$((count - 1))
    if [ -z "$replaced" ] && [ "$arg" = "$main_class" ]; then
        set -- "$@" "$game_source"
        replaced=1
    else
        set -- "$@" "$arg"
    fi
done
exec "$java" "$@"
)sh";
}

}  // namespace tarnholt::devnet
