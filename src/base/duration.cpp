#include "base/duration.h"

#include <cstdint>

namespace tarnholt {

namespace {

// Builds the text backwards from the end of a fixed buffer, as Go does.
class BackwardText {
public:
    void Put(char c) { buf_[--pos_] = c; }
    void Put(const char* text, size_t n) {
        while (n) Put(text[--n]);
    }

    // Writes the low `digits` decimal digits of v as a fraction, dropping
    // trailing zeros (and the point when nothing is left); returns v with
    // those digits removed.
    uint64_t Fraction(uint64_t v, int digits) {
        bool print = false;
        for (int i = 0; i < digits; ++i) {
            const auto digit = static_cast<char>(v % 10);
            print = print || digit != 0;
            if (print) Put(static_cast<char>('0' + digit));
            v /= 10;
        }
        if (print) Put('.');
        return v;
    }

    void Integer(uint64_t v) {
        do {
            Put(static_cast<char>('0' + v % 10));
            v /= 10;
        } while (v);
    }

    std::string Str() const { return std::string(buf_ + pos_, sizeof buf_ - pos_); }

private:
    char buf_[32];
    size_t pos_ = sizeof buf_;
};

constexpr uint64_t kMicrosecond = 1000;
constexpr uint64_t kMillisecond = 1000 * kMicrosecond;
constexpr uint64_t kSecond = 1000 * kMillisecond;

}  // namespace

std::string FormatDuration(std::chrono::nanoseconds duration) {
    const int64_t d = duration.count();
    if (d == 0) return "0s";
    const bool negative = d < 0;
    // Unsigned negation also covers the minimum int64.
    uint64_t u = static_cast<uint64_t>(d);
    if (negative) u = 0 - u;

    BackwardText text;
    text.Put('s');
    if (u < kSecond) {
        // Under a second: the largest unit that keeps an integer part.
        int digits;
        if (u < kMicrosecond) {
            digits = 0;
            text.Put('n');
        } else if (u < kMillisecond) {
            digits = 3;
            text.Put("\xC2\xB5", 2);  // U+00B5 MICRO SIGN, as Go writes it
        } else {
            digits = 6;
            text.Put('m');
        }
        text.Integer(text.Fraction(u, digits));
    } else {
        u = text.Fraction(u, 9);
        text.Integer(u % 60);
        u /= 60;
        if (u > 0) {
            text.Put('m');
            text.Integer(u % 60);
            u /= 60;
            if (u > 0) {
                text.Put('h');
                text.Integer(u);
            }
        }
    }
    if (negative) text.Put('-');
    return text.Str();
}

}  // namespace tarnholt
