#pragma once
// Small numeric choices and the number texts of the run time: the shortest decimal text of a
// number, and the form in which the settings files print one (sign position, trailing blank).
#include <string>

#include "shared/Variant.h"

class cSharedMath {
public:
    Variant SetToMax(const Variant& first, const Variant& second) const;
    Variant SetToMin(const Variant& first, const Variant& second) const;
    Variant LowestNonZero(const Variant& one, const Variant& two) const;
    // first / second - 1 (-1 when second is 0).
    float Percentage(const Variant& first, const Variant& second) const;
    // 100 x second / first (0 when first is 0).
    float RealPercent(const Variant& first, const Variant& second) const;
    // The amount a text starts with, "." as decimal point (a comma too where the system uses one).
    double fCur(std::string text) const;
    // The value with 0 to 4 decimals after a decimal mark that is always written.
    std::string fFormat(const Variant& value, int decimals) const;
};

// The shared instance, created on first use.
cSharedMath& SharedMath();

// The run time's shortest decimal text of a number: up to 15 significant digits (7 for a single),
// exponent form ("1E+15", "1.5E-05") for very large and very small magnitudes, a leading zero
// before the separator when leadingZero is set ("0.99"), none otherwise (".99").
std::string NumberText(double value, bool single, const std::string& decimalPoint, bool leadingZero);
// How the run time prints a number into a text file: a blank for a number that is not negative or
// "-", the digits without a leading zero, and one trailing blank (" 30 ", "-1 ", " .99 ").
std::string PrintedNumber(double value, bool single, const std::string& decimalPoint);
std::string PrintedNumber(long long value);
// The run time's reading of the number a text starts with: blanks, tabs and line feeds skipped, an
// optional sign, digits, "." and digits, an optional exponent (E or D); "&H"/"&O" for hex and octal;
// 0 when the text starts with no number.
double LeadingNumber(const std::string& text);
