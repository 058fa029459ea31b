/*
 * Escapes the program and each argument on its own, then joins them with blanks, so that a blank
 * inside an argument is not taken for a separator.
 */
#include "platform/windows_command_line.h"

namespace tarnholt::platform {

std::string EscapeWindowsArg(const std::string& arg) {
    // Without the pair of quotes an empty argument would vanish from the line.
    if (arg.empty()) return "\"\"";
    bool quote = false, needs_work = false;
    for (char c : arg) {
        if (c == ' ' || c == '\t') quote = needs_work = true;
        if (c == '"' || c == '\\') needs_work = true;
    }
    if (!needs_work) return arg;

    std::string out;
    if (quote) out += '"';
    // Length of the backslash run just before the current character. Backslashes are literal
    // unless a quote follows: a\"b becomes a\\\"b, and "a b\" without its outer quotes becomes "a
    // b\\" with them.
    size_t slashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++slashes;
        } else if (c == '"') {
            // Backslashes before a quote are doubled, and the quote escaped.
            out.append(slashes + 1, '\\');
            slashes = 0;
        } else {
            slashes = 0;
        }
        out += c;
    }
    // ...and so are those before the closing quote.
    if (quote) out.append(slashes, '\\') += '"';
    return out;
}

std::string WindowsCommandLine(const std::string& program, const std::vector<std::string>& args) {
    std::string line = EscapeWindowsArg(program);
    for (const std::string& arg : args) line += ' ' + EscapeWindowsArg(arg);
    return line;
}

}  // namespace tarnholt::platform
