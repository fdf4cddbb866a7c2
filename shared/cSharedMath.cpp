/*
 * Converts numbers to text and text to numbers in the style of classic Basic's Str and Val, and
 * compares and scales Variant values through one shared cSharedMath. NumberText finds the fewest
 * digits that read back unchanged, then picks fixed or E notation, and PrintedNumber adds the sign
 * space and trailing space around its result. LeadingNumber reads the number at the start of a
 * text, and fCur builds on it. fCur and fFormat swap point and comma when SharedDates reports
 * CommaThousandSeparator.
 */
#include "shared/cSharedMath.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/CodePage.h"
#include "shared/cSharedDateSubs.h"

std::string NumberText(double value, bool single, const std::string& decimalPoint, bool leadingZero) {
    // Zero, NaN and both infinities all print as "0", so the digit search below only ever sees
    // finite non-zero values.
    if (value == 0 || !std::isfinite(value)) return "0";
    const int maxDigits = single ? 7 : 15;
    // The fewest significant digits that read back as the same number.
    char buf[64];
    int digitsWanted = 1;
    // Tries 1, 2, … digits in order; for 0.1 as a double, "1e-01" already reads back equal, so
    // digitsWanted stops at 1.
    for (; digitsWanted <= maxDigits; ++digitsWanted) {
        std::snprintf(buf, sizeof buf, "%.*e", digitsWanted - 1, value);
        const double back = std::strtod(buf, nullptr);
        if (single ? static_cast<float>(back) == static_cast<float>(value) : back == value) break;
    }
    // No shorter form read back exactly, so the full 7 or 15 significant digits are used.
    if (digitsWanted > maxDigits) std::snprintf(buf, sizeof buf, "%.*e", maxDigits - 1, value);
    // buf: [-]d.ddde[+-]xx
    std::string s(buf);
    const bool negative = s[0] == '-';
    if (negative) s.erase(0, 1);
    const auto ePos = s.find('e');
    int exponent = std::atoi(s.c_str() + ePos + 1);
    std::string digits;
    for (size_t i = 0; i < ePos; ++i)
        if (std::isdigit(static_cast<unsigned char>(s[i]))) digits += s[i];
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string out = negative ? "-" : "";
    // Same switch point as Basic's Str: with single, 1e7 has exponent 7 and prints "1E+07", while
    // 0.00012 has exponent -4 and stays fixed as ".00012".
    if (exponent >= maxDigits || exponent < -4) {
        out += digits[0];
        if (digits.size() > 1) out += decimalPoint + digits.substr(1);
        char e[16];
        std::snprintf(e, sizeof e, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return out + e;
    }
    if (exponent < 0) {
        if (leadingZero) out += "0";
        out += decimalPoint + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
        return out;
    }
    const auto whole = static_cast<size_t>(exponent) + 1;
    // Example: 1200 gives digits "12" and whole 4, so it pads to "1200"; 12.5 gives "12" + point +
    // "5".
    if (digits.size() <= whole) return out + digits + std::string(whole - digits.size(), '0');
    return out + digits.substr(0, whole) + decimalPoint + digits.substr(whole);
}

std::string PrintedNumber(double value, bool single, const std::string& decimalPoint) {
    const std::string text = NumberText(value, single, decimalPoint, false);
    // A non-negative value gets a leading space where a minus sign would stand, and every value
    // gets one trailing space.
    return (text[0] == '-' ? text : " " + text) + " ";
}

std::string PrintedNumber(long long value) {
    return (value < 0 ? "" : " ") + std::to_string(value) + " ";
}

double LeadingNumber(const std::string& text) {
    std::string s;
    s.reserve(text.size());
    // Blanks are dropped anywhere in the text, not only in front, so "1 2" reads as 12.
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n') s += c;
    if (s.size() >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
        // Only the digits of the base count: no sign and no "0x" prefix, so "&H-1" reads as 0.
        const int base = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
        double value = 0;
        for (size_t i = 2; i < s.size(); ++i) {
            const char c = s[i];
            int digit = -1;
            if (c >= '0' && c <= '9') digit = c - '0';
            else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            if (digit < 0 || digit >= base) break;
            value = value * base + digit;
        }
        return value;
    }
    size_t i = 0;
    std::string number;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) number += s[i++];
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) number += s[i++];
    if (i < s.size() && s[i] == '.') {
        number += s[i++];
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) number += s[i++];
    }
    // D is taken as an exponent mark like E. The exponent is appended only when digits follow it,
    // so "1e" reads as 1.
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        size_t j = i + 1;
        std::string exp = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) exp += s[j++];
        const size_t digitsFrom = j;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) exp += s[j++];
        if (j > digitsFrom) number += exp;
    }
    // A text with no leading number leaves number empty, and strtod then gives 0.
    return std::strtod(number.c_str(), nullptr);
}

Variant cSharedMath::SetToMax(const Variant& first, const Variant& second) const {
    // Two nulls give 0 rather than null; one null yields the other value.
    if (first.isNull() && second.isNull()) return Variant(0);
    if (first.isNull()) return second;
    if (second.isNull()) return first;
    return Variant::Compare(first, second) > 0 ? first : second;
}

Variant cSharedMath::SetToMin(const Variant& first, const Variant& second) const {
    if (first.isNull() && second.isNull()) return Variant(0);
    if (first.isNull()) return second;
    if (second.isNull()) return first;
    bool numeric = false;
    // A numeric zero never counts as the minimum: with first 0 and second -5, the result is still
    // -5.
    if (first.toDouble(&numeric) == 0 && numeric && !first.isString()) return second;
    return Variant::Compare(first, second) < 0 ? first : second;
}

Variant cSharedMath::LowestNonZero(const Variant& one, const Variant& two) const {
    const double a = one.toDouble(), b = two.toDouble();
    // Zero is skipped on either side; when both are zero the result is two.
    if (a == 0) return two;
    if (b == 0) return one;
    return b < a ? two : one;
}

float cSharedMath::Percentage(const Variant& first, const Variant& second) const {
    const double b = second.toDouble();
    const double p = b == 0 ? 0 : 100.0 * first.toDouble() / b;
    // The result is a change ratio, not a percentage: 150 against 100 gives 0.5. A zero second
    // gives -1.
    return static_cast<float>((p - 100) / 100);
}

float cSharedMath::RealPercent(const Variant& first, const Variant& second) const {
    const double a = first.toDouble();
    // The result is second as a percentage of first: first 4 and second 1 give 25. A zero first
    // gives 0.
    return a == 0 ? 0.0f : static_cast<float>(100.0 * second.toDouble() / a);
}

double cSharedMath::fCur(std::string text) const {
    if (SharedDates().CommaThousandSeparator())
        for (char& c : text)
            if (c == ',') c = '.';
    // A currency amount keeps four decimals.
    return std::round(LeadingNumber(text) * 10000.0) / 10000.0;
}

std::string cSharedMath::fFormat(const Variant& value, int decimals) const {
    if (decimals > 4) decimals = 4;
    if (decimals < 0) decimals = 0;
    bool numeric = false;
    const double v = value.toDouble(&numeric);
    if (!numeric) return value.toString();
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(v * scale) / scale;  // halves away from zero, as Format does
    char buf[64];
    // Turns a rounded -0 into 0, so "-0.00" is never printed.
    std::snprintf(buf, sizeof buf, "%.*f", decimals, rounded == 0 ? 0.0 : rounded);
    std::string out(buf);
    // With no decimals the point is kept: 2.5 rounds to 3 and prints as "3.".
    if (decimals == 0) out += ".";
    if (SharedDates().CommaThousandSeparator())
        for (char& c : out)
            if (c == '.') c = ',';
    return out;
}

cSharedMath& SharedMath() {
    // One instance, created on first call.
    static cSharedMath instance;
    return instance;
}
