#pragma once
// One rule filter: a name, up to four rules that must all hold (field, comparison, text), an action
// code with its parameter, a stop flag and a category (0 shared, 1 private).
#include <array>
#include <string>

#include "platform/Result.h"

class clsFilterNew {
public:
    static constexpr int kMaxRules = 4;

    std::string FilterName;      // also the reason text of the filter's verdicts
    int Category = 0;            // 0 Shared, 1 Private
    bool StopProcessing = false;
    int RuleCount = 0;           // rules in use, 0 to 4
    std::string Action;          // "100" .. "700"
    std::string DestFolder;      // the action's parameter: a folder, a file to run or a tag list

    // Rules are numbered 1 to 4. Reading outside that range, or writing a comparison or text there,
    // is "Subscript out of range" for the caller. Writing a field name above 4 is ignored; below 1
    // it is logged here and ignored.
    Result<std::string> Fields(int index) const;
    Result<std::string> Comparisons(int index) const;
    Result<std::string> Strings(int index) const;
    void setFields(int index, std::string value);
    Result<void> setComparisons(int index, std::string value);
    Result<void> setStrings(int index, std::string value);

private:
    std::array<std::string, kMaxRules> fields_{};
    std::array<std::string, kMaxRules> comparisons_{};
    std::array<std::string, kMaxRules> strings_{};
};
