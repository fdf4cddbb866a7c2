#pragma once
// The texts of the hundredths 0, 0.01 ... 1 as one printing routine writes them, worked out once:
// word-table probabilities and scores are nearly always one of them, and printing a float is slow.
#include <array>
#include <cmath>
#include <string>

class HundredthTexts {
public:
    explicit HundredthTexts(std::string (*print)(float)) {
        for (int k = 0; k <= 100; ++k) {
            values_[size_t(k)] = float(k / 100.0);
            texts_[size_t(k)] = print(values_[size_t(k)]);
        }
    }
    // The text of a value that is exactly one of the hundredths; null for any other value.
    const std::string* Find(float value) const {
        const float scaled = value * 100.0f;
        if (!(scaled >= 0 && scaled <= 100.0f) || std::signbit(value)) return nullptr;   // -0 prints as such
        const size_t k = size_t(std::nearbyint(scaled));
        return values_[k] == value ? &texts_[k] : nullptr;
    }

private:
    std::array<float, 101> values_;
    std::array<std::string, 101> texts_;
};
