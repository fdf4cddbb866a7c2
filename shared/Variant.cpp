#include "shared/Variant.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "platform/CodePage.h"
#include "shared/cSharedDateSubs.h"
#include "shared/cSharedMath.h"

namespace {
std::string DecimalPoint() { return platform::ToSystemText(SharedDates().Locale().decimalPoint()); }

std::string DateText(const QDateTime& d) {
    cSharedDateSubs& dates = SharedDates();
    const bool midnight = d.time() == QTime(0, 0);
    // Day 0 has no date part: the time stands alone, midnight included.
    if (DayNumber(d.date()) == 0) return dates.TimeText(d.time());
    std::string text = dates.ShortDateText(d.date());
    // A date at midnight shows its date alone, with no time after it.
    if (!midnight) text += " " + dates.TimeText(d.time());
    return text;
}

int64_t RoundHalfEven(double d) { return static_cast<int64_t>(std::nearbyint(d)); }
}  // namespace

// False for empty or all-blank text and for anything left unread; out is written only on success.
bool ParseNumberText(const std::string& text, double& out) {
    const auto a = text.find_first_not_of(" \t");
    if (a == std::string::npos) return false;
    // Blanks are trimmed at both ends: "  12 " is read as "12".
    std::string s = text.substr(a, text.find_last_not_of(" \t") - a + 1);
    if (s.size() > 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
        char* end = nullptr;
        // "&H1F" is read in base 16 as 31, and "&O17" in base 8 as 15.
        const long long n = std::strtoll(s.c_str() + 2, &end, (s[1] == 'H' || s[1] == 'h') ? 16 : 8);
        // A character the base does not take, as in "&H1G", leaves end pointing at it.
        if (*end) return false;
        out = static_cast<double>(n);
        return true;
    }
    const std::string dp = DecimalPoint();
    if (dp != "." && !dp.empty()) {
        // With "," as the decimal point, "3,5" becomes "3.5" before strtod reads it.
        for (size_t p; (p = s.find(dp)) != std::string::npos;) s.replace(p, dp.size(), ".");
    }
    for (char c : s)  // strtod would also take "inf", "nan" and hex floats, the run time does not
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' ||
              c == 'E'))
            return false;
    char* end = nullptr;
    errno = 0;
    const double d = std::strtod(s.c_str(), &end);
    // A value beyond a double's range, such as "1e400", is refused along with empty input and
    // trailing text.
    if (end == s.c_str() || *end || errno == ERANGE) return false;
    out = d;
    return true;
}

bool Variant::isNumber() const {
    switch (type()) {
    case Type::Boolean:
    case Type::Long:
    case Type::Single:
    case Type::Double: return true;
    default: return false;
    }
}

std::string Variant::toString() const {
    switch (type()) {
    case Type::Empty:
    case Type::Null:
    case Type::Object: return "";
    case Type::Boolean: return std::get<bool>(v_) ? "True" : "False";
    case Type::Long: return std::to_string(std::get<int64_t>(v_));
    case Type::Single: return NumberText(std::get<float>(v_), true, DecimalPoint(), true);
    case Type::Double: return NumberText(std::get<double>(v_), false, DecimalPoint(), true);
    case Type::Date: return DateText(std::get<QDateTime>(v_));
    case Type::String: return std::get<std::string>(v_);
    }
    return "";
}

double Variant::toDouble(bool* ok) const {
    if (ok) *ok = true;
    switch (type()) {
    case Type::Empty: return 0;
    // True counts as -1 and False as 0.
    case Type::Boolean: return std::get<bool>(v_) ? -1 : 0;
    case Type::Long: return static_cast<double>(std::get<int64_t>(v_));
    case Type::Single: return std::get<float>(v_);
    case Type::Double: return std::get<double>(v_);
    // A date is the serial number DateSerial gives it.
    case Type::Date: return DateSerial(std::get<QDateTime>(v_));
    case Type::String: {
        double d = 0;
        if (ParseNumberText(std::get<std::string>(v_), d)) return d;
        break;
    }
    default: break;
    }
    // Null, Object and text that is no number end here: 0, with ok set to false.
    if (ok) *ok = false;
    return 0;
}

int64_t Variant::toLong(bool* ok) const {
    // A Long is returned as it stands, since a double cannot hold every 64-bit integer exactly.
    if (type() == Type::Long) {
        if (ok) *ok = true;
        return std::get<int64_t>(v_);
    }
    bool good = false;
    const double d = toDouble(&good);
    if (ok) *ok = good;
    return good ? RoundHalfEven(d) : 0;
}

bool Variant::toBool(bool* ok) const {
    if (ok) *ok = true;
    if (type() == Type::Boolean) return std::get<bool>(v_);
    if (type() == Type::String) {
        std::string s = std::get<std::string>(v_);
        const auto a = s.find_first_not_of(' ');
        s = a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(' ') - a + 1);
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // "  TRUE " reads as true. Any other text falls through to the number rules: "0" is false,
        // "2" is true, and "abc" is false with ok set to false.
        if (s == "true") return true;
        if (s == "false") return false;
    }
    bool good = false;
    const double d = toDouble(&good);
    if (ok) *ok = good;
    return good && d != 0;
}

QDateTime Variant::toDateTime() const {
    if (type() == Type::Date) return std::get<QDateTime>(v_);
    bool good = false;
    const double d = toDouble(&good);
    // A value that cannot be read as a number gives an invalid QDateTime.
    return good ? DateFromSerial(d) : QDateTime();
}

const std::string& Variant::stringRef() const { return std::get<std::string>(v_); }

std::shared_ptr<void> Variant::object() const {
    return type() == Type::Object ? std::get<std::shared_ptr<void>>(v_) : nullptr;
}

// The stored alternatives must match as well as their values, so Long 1 and Double 1 are unequal.
bool Variant::operator==(const Variant& other) const { return v_ == other.v_; }

int Variant::Compare(const Variant& a, const Variant& b) {
    // Null against anything has no order: neither side counts as the greater.
    if (a.isNull() || b.isNull()) return 0;
    const bool aNumber = a.isNumber() || a.isDate(), bNumber = b.isNumber() || b.isDate();
    // Empty stands in as 0 beside a number and as "" beside a text.
    if ((aNumber || a.isEmpty()) && (bNumber || b.isEmpty())) {
        // Empty beside Long 5 compares as 0 against 5, which gives -1.
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // A number and a text: the number is the smaller, whatever the text says.
    if (aNumber && b.isString()) return -1;
    if (a.isString() && bNumber) return 1;
    // What remains (two texts, Empty beside a text, an Object) is compared as text, where Empty
    // and Object both give "".
    const std::string x = a.toString(), y = b.toString();
    const size_t n = std::min(x.size(), y.size());
    for (size_t i = 0; i < n; ++i) {
        const auto p = static_cast<unsigned char>(x[i]), q = static_cast<unsigned char>(y[i]);
        // Bytes compare unsigned and case counts: "B" (0x42) sorts before "a" (0x61).
        if (p != q) return p < q ? -1 : 1;
    }
    // When one text is a prefix of the other, the shorter one comes first: "ab" before "abc".
    return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}
