/*
 * Keeps a filter's three rule arrays behind 1-based rule numbers, with rule k in slot k-1 of each
 * array. The getters and the comparison and text setters check InRange and answer "Subscript out
 * of range" for any number outside 1..kMaxRules. The field setter returns nothing to its caller
 * and logs only numbers below 1.
 */
#include "mail/filters/clsFilterNew.h"

#include "shared/ErrorTrap.h"

namespace {
bool InRange(int index) { return index >= 1 && index <= clsFilterNew::kMaxRules; }
}  // namespace

Result<std::string> clsFilterNew::Fields(int index) const {
    if (!InRange(index)) return MakeError(errs::SubscriptRange);
    return fields_[size_t(index - 1)];
}

Result<std::string> clsFilterNew::Comparisons(int index) const {
    if (!InRange(index)) return MakeError(errs::SubscriptRange);
    return comparisons_[size_t(index - 1)];
}

Result<std::string> clsFilterNew::Strings(int index) const {
    if (!InRange(index)) return MakeError(errs::SubscriptRange);
    return strings_[size_t(index - 1)];
}

void clsFilterNew::setFields(int index, std::string value) {
    // The upper bound is checked before the lower one, so 5 and above are dropped without a log
    // entry.
    if (index > kMaxRules) return;
    if (index < 1) {
        ErrorTrap("Fields", "clsFilterNew")(errs::SubscriptRange);
        return;
    }
    fields_[size_t(index - 1)] = std::move(value);
}

Result<void> clsFilterNew::setComparisons(int index, std::string value) {
    if (!InRange(index)) return MakeError(errs::SubscriptRange);
    comparisons_[size_t(index - 1)] = std::move(value);
    return {};
}

Result<void> clsFilterNew::setStrings(int index, std::string value) {
    if (!InRange(index)) return MakeError(errs::SubscriptRange);
    strings_[size_t(index - 1)] = std::move(value);
    return {};
}
