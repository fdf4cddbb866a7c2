// Rules files: one "Key, value" line at a time, read by key rather than by position.
#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include "mail/filters/frmFilters.h"
#include "shared/ErrorTrap.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"

namespace {

constexpr const char* kModule = "frmFilters";

// Trims only spaces, not tabs. A text made only of spaces gives an empty string.
std::string TrimBlanks(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// The number at the start of a text as the run time's Val reads it: leading blanks skipped, then
// as much as forms a number; none gives 0.
double LeadingNumber(const std::string& text) {
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos) return 0;
    size_t j = i;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    const size_t digitsFrom = j;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    if (j < text.size() && text[j] == '.') {
        ++j;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    }
    // A lone sign, or a lone "." with no digit on either side, is not a number, so the result is 0
    // rather than what strtod would make of it.
    if (j == digitsFrom || (j == digitsFrom + 1 && text[digitsFrom] == '.')) return 0;
    // A 'D' exponent is taken the same as 'E' and is rewritten below for strtod. The exponent is
    // kept only when a digit follows it: "2D3" reads as 2000, while "4e" reads as 4.
    if (j < text.size() && (text[j] == 'e' || text[j] == 'E' || text[j] == 'd' || text[j] == 'D')) {
        size_t k = j + 1;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
        if (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) {
            while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) ++k;
            j = k;
        }
    }
    std::string number = text.substr(i, j - i);
    for (char& c : number)
        if (c == 'd' || c == 'D') c = 'e';
    return std::strtod(number.c_str(), nullptr);
}

// "-1", "0", any number, or the words True and False.
Result<bool> ReadBoolean(const std::string& text) {
    // The words True and False match in any letter case once outer blanks are trimmed. Any other
    // text must pass filter_lists::PlainNumber, or the result is TypeMismatch. Any nonzero number
    // is true, so "-1" as SaveFilters writes it reads back as true.
    const std::string t = TrimBlanks(text);
    std::string lower;
    for (char c : t) lower += char(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "true") return true;
    if (lower == "false") return false;
    const std::optional<double> d = filter_lists::PlainNumber(t);
    if (!d) return MakeError(errs::TypeMismatch);
    return *d != 0;
}

// A filter value never holds a line break in the file: it would start a line of its own.
std::string OneLine(const std::string& value) {
    std::string out = value;
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

// An Integer as the text-output statement prints it: a blank for the sign, the digits, one blank.
std::string PrintedInteger(int value) {
    // 7 prints as " 7 " and -3 as "-3 ". LeadingNumber skips the leading blank and stops at the
    // trailing one, so the category reads back unchanged.
    return (value < 0 ? "" : " ") + std::to_string(value) + " ";
}

// Logs the line as an action and lets the load go on. A skipped line never fails the load.
void Skipped(const std::string& path, long lineNumber, const std::string& why) {
    SharedLog().AddAction("Line " + std::to_string(lineNumber) + " of " + path + " skipped: " + why, "LoadFilters",
                          kModule);
}

}  // namespace

// Returns false only when the file cannot be opened. A read error partway through is logged, and
// the filters read up to that point are still kept, with true returned.
bool frmFilters::LoadFilters(FilterCollection& filters, const std::string& FilePath, bool ReplaceAll) {
    cSharedFileSubs& files = SharedFiles();
    if (ReplaceAll) filters.clear();

    // Names present, for the add mode's exact-name test.
    std::unordered_set<std::string> names;
    if (!ReplaceAll)
        for (const auto& f : filters)
            if (f) names.insert(f->FilterName);

    const int n = files.OpenFile(FilePath);
    if (n < 1) {
        // A negative handle is reported as file not found. Any other failed open is reported with
        // the file layer's own last error.
        RunError err = n < 0 ? MakeError(errs::FileNotFound) : files.LastError();
        SharedLog().LogError(err, "LoadFilters", kModule);
        return false;
    }

    std::shared_ptr<clsFilterNew> open;
    int ruleIndex = 0;
    // A filter is added to the collection only when the next Filtername line or the end of the
    // file closes it. In add mode the name test is exact, so case and blanks count. Names read
    // earlier from the same file count too, which means the first filter of a given name wins. In
    // replace mode every filter is kept, even when names repeat.
    auto close = [&] {
        if (!open) return;
        // Five FilterField lines still give a RuleCount of 4.
        open->RuleCount = std::min(ruleIndex, clsFilterNew::kMaxRules);
        if (ReplaceAll || names.insert(open->FilterName).second) filters.push_back(open);
        open.reset();
    };

    long lineNumber = 0;
    while (!files.AtEndOfFile(n)) {
        Result<std::string> read = files.LineInput(n);
        if (!read) {
            SharedLog().LogError(read.error(), "LoadFilters", kModule);
            break;
        }
        // Counts every line read, including blank and skipped lines, so that the numbers in the
        // log follow the file.
        ++lineNumber;
        const std::string& line = read.value();
        if (line.find_first_not_of(" \t") == std::string::npos) {
            Skipped(FilePath, lineNumber, "blank line");
            continue;
        }

        // The key is what stands before the first ", "; the value is all the rest of the line, so a
        // name or text holding ", " comes back whole.
        std::string key, value;
        const size_t sep = line.find(", ");
        if (sep != std::string::npos) {
            key = line.substr(0, sep);
            value = line.substr(sep + 2);
        } else {
            // "Key," whose trailing blank was lost: the value is empty.
            std::string t = line;
            while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
            if (t.empty() || t.back() != ',') {
                Skipped(FilePath, lineNumber, "no \", \" in \"" + line + "\"");
                continue;
            }
            key = t.substr(0, t.size() - 1);
        }
        // Only the key is lowered, so "FILTERNAME" and "Filtername" both match. The value keeps
        // its case and its blanks.
        for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));

        if (key == "filtername") {
            close();
            open = std::make_shared<clsFilterNew>();
            // Rule numbers restart at 1 for each filter. A Comparison or String line that comes
            // before any FilterField line is passed rule 0.
            ruleIndex = 0;
            open->FilterName = value;
            continue;
        }
        const bool known = key == "filterfield" || key == "filtercomparison" || key == "filterstring" ||
                           key == "filter_category" || key == "filteraction" || key == "filterdest" ||
                           key == "filterstop";
        // An unknown key is skipped even when no filter is open. A known key is skipped only when
        // no Filtername line has come before it.
        if (!known) {
            Skipped(FilePath, lineNumber, "unknown key \"" + key + "\"");
            continue;
        }
        if (!open) {
            Skipped(FilePath, lineNumber, "\"" + key + "\" before any Filtername line");
            continue;
        }

        if (key == "filterfield") {
            // Each FilterField line starts the next rule, and the Comparison and String lines that
            // follow it fill that same rule. After the fourth rule the count keeps rising, so
            // later lines are passed indexes above kMaxRules.
            ++ruleIndex;
            if (ruleIndex > clsFilterNew::kMaxRules)
                Skipped(FilePath, lineNumber, "a filter has four rules at most");
            open->setFields(ruleIndex, value);
        } else if (key == "filtercomparison" || key == "filterstring") {
            Result<void> r = key == "filtercomparison" ? open->setComparisons(ruleIndex, value)
                                                       : open->setStrings(ruleIndex, value);
            // When the setter returns an error, the line is logged, and the filter stays open for
            // the lines that follow.
            if (!r) Skipped(FilePath, lineNumber, "no rule " + std::to_string(ruleIndex) + " to hold it");
        } else if (key == "filter_category") {
            // nearbyint rounds in the current rounding mode, which by default sends halves to
            // even, so "2.5" becomes 2. A text with no leading number gives 0. A value outside the
            // 16-bit range leaves the earlier Category in place.
            const double category = std::nearbyint(LeadingNumber(value));
            if (category < -32768 || category > 32767)
                Skipped(FilePath, lineNumber, "category out of range");
            else
                open->Category = int(category);
        } else if (key == "filteraction") {
            std::string action = TrimBlanks(value);
            // A single digit from 0 to 4 is turned into a hundreds code, so "2" becomes "300". Any
            // other action is stored trimmed, exactly as written.
            if (action.size() == 1 && action[0] >= '0' && action[0] <= '4')
                action = std::to_string((action[0] - '0' + 1) * 100);
            open->Action = action;
        } else if (key == "filterdest") {
            open->DestFolder = value;
        } else {  // filterstop
            // When the value cannot be read, StopProcessing keeps the value it already had.
            Result<bool> stop = ReadBoolean(value);
            if (stop)
                open->StopProcessing = stop.value();
            else
                Skipped(FilePath, lineNumber, "\"" + value + "\" is not True or False");
        }
    }
    // Also closes the last filter when the loop stopped on a read error.
    close();
    files.CloseFile(n);
    return true;
}

bool frmFilters::SaveFilters(const std::string& FilePath, bool SharedOnly) {
    // The rules file that failed to read at load time is not overwritten. The list in memory did
    // not come from that file, so writing it would replace the file's content.
    if (rulesUnreadable_ && FilePath == rulesPath_) {
        SharedLog().AddAction(FilePath + " could not be read when the filters were loaded, so it is left as it is",
                              "SaveFilters", kModule);
        return false;
    }
    std::string text;
    for (const auto& f : filters_) {
        // Null entries are skipped. With SharedOnly set, only filters of Category 0 are written.
        if (!f || (SharedOnly && f->Category != 0)) continue;
        // Keys are written in the order LoadFilters reads them. Filtername comes first because on
        // load it is the line that opens a filter.
        text += "Filtername, " + OneLine(f->FilterName) + "\r\n";
        // Only rules 1 to RuleCount are written, up to kMaxRules, so each Fields(i) call is made
        // with an index in that range.
        const int rules = std::min(f->RuleCount, clsFilterNew::kMaxRules);
        for (int i = 1; i <= rules; ++i) {
            text += "FilterField, " + OneLine(f->Fields(i).value()) + "\r\n";
            text += "FilterComparison, " + OneLine(f->Comparisons(i).value()) + "\r\n";
            text += "FilterString, " + OneLine(f->Strings(i).value()) + "\r\n";
        }
        text += "FilterAction, " + OneLine(f->Action) + "\r\n";
        text += "FilterDest, " + OneLine(f->DestFolder) + "\r\n";
        text += std::string("FilterStop, ") + (f->StopProcessing ? "-1" : "0") + "\r\n";
        // The category line reads "Filter_Category,  5 " for 5, because PrintedInteger adds its
        // own blanks around the number.
        text += "Filter_Category, " + PrintedInteger(f->Category) + "\r\n";
    }
    // Written whole beside the old file and then put in its place: a failed save keeps every filter.
    if (SharedFiles().WriteTextFile(FilePath, text)) return true;
    // On a failed write, the file layer's last error is handed to ErrorTrap.
    ErrorTrap("SaveFilters", kModule)(SharedFiles().LastError());
    return false;
}

// Names are compared after trimming and case folding, which is looser than the exact test in
// LoadFilters. A filter already in target wins over an imported one of the same name. Imported
// filters are not checked against each other, so two of them with a name new to target both go in.
// imported is emptied whether or not its filters were added.
void frmFilters::MergeFilters(FilterCollection& imported, FilterCollection& target) {
    std::unordered_set<std::string> present;
    for (const auto& f : target)
        if (f) present.insert(filter_lists::FoldCase(TrimBlanks(f->FilterName)));
    for (const auto& f : imported)
        if (f && !present.count(filter_lists::FoldCase(TrimBlanks(f->FilterName)))) target.push_back(f);
    imported.clear();
}
