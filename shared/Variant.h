#pragma once
// A value of any of the kinds the settings store and the collection helpers carry: nothing yet
// (Empty), Null, a Boolean, a whole number, a single- or double-precision number, a date, a text
// (the system's UTF-8 text) or an object reference. Conversions follow the run time's rules where the
// stored files depend on them: see NumberText in cSharedMath.h for how numbers print.
#include <QDateTime>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

class Variant {
public:
    enum class Type { Empty, Null, Boolean, Long, Single, Double, Date, String, Object };

    Variant() = default;
    Variant(bool b) : v_(b) {}
    Variant(int n) : v_(static_cast<int64_t>(n)) {}
    Variant(long n) : v_(static_cast<int64_t>(n)) {}
    Variant(long long n) : v_(static_cast<int64_t>(n)) {}
    Variant(float f) : v_(f) {}
    Variant(double d) : v_(d) {}
    Variant(const char* s) : v_(std::string(s)) {}
    Variant(std::string s) : v_(std::move(s)) {}
    Variant(QDateTime d) : v_(std::move(d)) {}
    static Variant Null() {
        Variant v;
        v.v_ = NullTag{};
        return v;
    }
    static Variant Object(std::shared_ptr<void> object) {
        Variant v;
        v.v_ = std::move(object);
        return v;
    }

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isEmpty() const { return type() == Type::Empty; }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Boolean; }
    bool isString() const { return type() == Type::String; }
    bool isDate() const { return type() == Type::Date; }
    bool isObject() const { return type() == Type::Object; }
    // A number kind (Boolean included, as the run time counts it).
    bool isNumber() const;

    // The run time's text form: Booleans "True"/"False", numbers in their shortest form with the
    // system's decimal separator, dates as the short date (and time), Empty and Null "".
    std::string toString() const;
    // Whole number: numbers round half to even, Booleans -1/0, texts read as numbers (blanks around
    // allowed); *ok false (and 0) for anything else.
    int64_t toLong(bool* ok = nullptr) const;
    double toDouble(bool* ok = nullptr) const;
    // Non-zero numbers and "True" are true; texts "True"/"False" in any case, or numbers.
    bool toBool(bool* ok = nullptr) const;
    QDateTime toDateTime() const;
    const std::string& stringRef() const;  // only for String
    std::shared_ptr<void> object() const;

    // Same kind and same value (texts exactly).
    bool operator==(const Variant& other) const;
    // The run time's ordering: numbers (dates included) by value, texts in character-code order, a
    // number below any text, Empty as 0 beside a number and as "" beside a text; Null is unordered (0).
    static int Compare(const Variant& a, const Variant& b);

private:
    struct NullTag {
        bool operator==(const NullTag&) const { return true; }
    };
    std::variant<std::monostate, NullTag, bool, int64_t, float, double, QDateTime, std::string, std::shared_ptr<void>> v_;
};

// Reads a text as a number the way the run time converts a text: blanks around it allowed, the
// system's decimal separator (a point is also taken), an optional exponent. False for other text.
bool ParseNumberText(const std::string& text, double& out);
