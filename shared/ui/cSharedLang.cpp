#include "shared/ui/cSharedLang.h"

#include <QListWidget>
#include <algorithm>
#include <array>

#include "platform/CodePage.h"
#include "platform/ProgramFolder.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/cSharedText.h"

namespace {

constexpr const char* kModule = "mLang";
const std::string kBreak = "||";

std::string TrimSpaces(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// Spaces off both ends first, then every tab anywhere: spaces that stood behind a leading tab stay.
std::string CleanLine(const std::string& line) {
    std::string s = TrimSpaces(line);
    s.erase(std::remove(s.begin(), s.end(), '\t'), s.end());
    return s;
}

// Lines end at CR LF or at a lone CR; a lone LF is part of the line.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            lines.push_back(std::move(cur));
            cur.clear();
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(std::move(cur));
    return lines;
}

// Keys sort by their 16-bit character codes, as the windows see the text, so the order of the
// accented letters and the 0x80..0x9F punctuation follows Unicode rather than the byte values.
const std::array<char16_t, 256>& CodeUnits() {
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int b = 0; b < 256; ++b) {
            char c = char(b);
            QString s = platform::FromSystemText(std::string_view(&c, 1));
            t[size_t(b)] = s.isEmpty() ? char16_t(b) : char16_t(s.at(0).unicode());
        }
        return t;
    }();
    return table;
}

int CompareOrdinal(const std::string& a, const std::string& b) {
    const auto& cu = CodeUnits();
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t x = cu[static_cast<unsigned char>(a[i])], y = cu[static_cast<unsigned char>(b[i])];
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace

cSharedLang& SharedLang() {
    static cSharedLang instance;
    return instance;
}

// ---------------------------------------------------------------------------------------------
// Keys and values

std::string cSharedLang::BeforeBreak(const std::string& entry) {
    size_t p = entry.find(kBreak);
    if (p == std::string::npos) return {};
    return TrimSpaces(entry.substr(0, p));
}

std::string cSharedLang::AfterBreak(const std::string& entry) {
    size_t p = entry.find(kBreak);
    if (p == std::string::npos) return {};
    return TrimSpaces(entry.substr(p + kBreak.size()));
}

// A stable sort by key: entries with equal keys keep their file order.
void cSharedLang::SortCollection(Table_t& table) {
    if (table.size() < 2) return;
    std::stable_sort(table.begin(), table.end(),
                     [](const Entry& a, const Entry& b) { return CompareOrdinal(a.key, b.key) < 0; });
}

// The first and the last entry forgive differences of case and surrounding spaces; the bisection
// between them compares exactly. Translations that were found this way for years must stay found.
std::optional<size_t> cSharedLang::FindTranslationIndex(const Table_t* table, const std::string& target) {
    if (!table || table->empty()) return std::nullopt;
    const Table_t& t = *table;
    cSharedText& text = SharedText();
    if (text.StringsEqual(t.front().key, target)) return 0;
    if (text.StringsEqual(t.back().key, target)) return t.size() - 1;
    long lo = 1, hi = long(t.size());
    while (lo <= hi) {
        long mid = (lo + hi) / 2;
        int c = CompareOrdinal(t[size_t(mid - 1)].key, target);
        if (c == 0) return size_t(mid - 1);
        if (c > 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// The store

void cSharedLang::InitLanguages() {
    if (initialised_) return;
    initialised_ = true;
    langPath_ = cSharedFileSubs::RemoveSlashFromEnd(platform::ProgramFolder());
    languageFiles_.clear();
    languageTitles_.clear();
}

std::string cSharedLang::LanguageFolder() {
    InitLanguages();
    return langPath_ + "/Languages";
}

void cSharedLang::OverrideLanguagePath(const std::string& NewPath) {
    InitLanguages();
    if (SharedFiles().FolderExists(NewPath)) langPath_ = cSharedFileSubs::RemoveSlashFromEnd(NewPath);
}

int cSharedLang::LanguageCount() {
    InitLanguages();
    return int(languageTitles_.size());
}

std::string cSharedLang::LanguageTitle(int Index) {
    InitLanguages();
    if (Index < 1 || size_t(Index) > languageTitles_.size()) {
        ErrorTrap("LanguageTitle", kModule)(errs::SubscriptRange);
        return {};
    }
    return languageTitles_[size_t(Index - 1)];
}

bool cSharedLang::ReadLanguageFile(const std::string& name, std::vector<std::string>& cleanedLines) {
    cleanedLines.clear();
    const std::string path = LanguageFolder() + "/" + name;
    cSharedFileSubs& files = SharedFiles();
    std::string text;
    if (!files.LoadTextFile(path, text, file_bounds::kSettings)) {
        const RunError& e = files.LastError();
        SharedLog().LogEvent("Cannot read language file " + path + ": " + e.description + " (" +
                             std::to_string(e.number) + "). Using English.");
        return false;
    }
    // Language files of older versions are Windows-1252: read them as the system's text, so a
    // translated text shown in a window is found again when the window switches back.
    text = platform::SystemText(text);
    for (std::string& line : SplitLines(text)) {
        std::string c = CleanLine(line);
        if (c.empty() || c[0] == '#') continue;
        cleanedLines.push_back(std::move(c));
    }
    return true;
}

void cSharedLang::LoadAllLanguages() {
    InitLanguages();
    ErrorTrap trap("LoadAllLanguages", kModule);
    languageFiles_.clear();
    languageTitles_.clear();

    if (!SharedFiles().FolderExists(LanguageFolder())) return;
    FileNameList found;
    auto listed = SharedFiles().FillFiles(LanguageFolder(), ".txt", found);
    if (!listed) trap(listed.error());
    cSharedText& text = SharedText();
    for (int i = 1; i <= found.Count(); ++i) {
        // Only names inside the language folder: a listed name never carries a folder of its own.
        std::string name = cSharedFileSubs::FileOnly(found.at(i));
        if (name.empty() || text.StringsEqual(name, "template.txt")) continue;
        languageFiles_.push_back(name);
    }
    if (languageFiles_.empty()) return;

    std::vector<std::string> titles;
    std::vector<std::string> lines;
    for (size_t n = 0; n < languageFiles_.size(); ++n) {
        if (ReadLanguageFile(languageFiles_[n], lines) && !lines.empty()) {
            languageTitles_.push_back(lines.front());
            titles.push_back(lines.front());
        } else {
            languageTitles_.push_back("Language " + std::to_string(n + 1));
        }
    }

    if (cSHAREDSubs().InIDE()) {
        std::stable_sort(titles.begin(), titles.end(),
                         [](const std::string& a, const std::string& b) { return CompareOrdinal(a, b) < 0; });
        std::string out;
        for (const std::string& t : titles) out += t + "\r\n";
        if (!SharedFiles().WriteTextFile(LanguageFolder() + "/Languages.lst", out))
            trap(SharedFiles().LastError());
    }
}

void cSharedLang::FallBackToEnglish() {
    words_.reset();
    loadedTitle_ = "English";
}

void cSharedLang::LoadLanguageFile(int LanguageNum, bool force) {
    if (size_t(LanguageNum) > languageFiles_.size()) {
        SharedLog().LogEvent("Language " + std::to_string(LanguageNum) +
                             " is not in the language list. Using English.");
        FallBackToEnglish();
        return;
    }
    const size_t i = size_t(LanguageNum - 1);
    if (!force && languageTitles_[i] == loadedTitle_) return;

    std::vector<std::string> lines;
    if (!ReadLanguageFile(languageFiles_[i], lines)) {
        FallBackToEnglish();
        return;
    }
    Table_t table;
    table.reserve(lines.size());
    bool first = true;
    for (const std::string& line : lines) {
        if (first) {
            loadedTitle_ = line;
            first = false;
            continue;
        }
        Entry e;
        e.text = BeforeBreak(line) + kBreak + AfterBreak(line);
        // The table keys an entry by what stands before the entry's own first "||": a key that ends
        // in '|' ("a| ||b" gives "a|||b") gives up that '|' to the value.
        e.key = BeforeBreak(e.text);
        table.push_back(std::move(e));
    }
    SortCollection(table);
    words_ = std::move(table);
}

void cSharedLang::LoadLanguage(int LanguageNum) {
    InitLanguages();
    if (loadedTitle_ == "English" && LanguageNum == 0) return;
    if (LanguageNum >= 1)
        LoadLanguageFile(LanguageNum, false);
    else
        RevertToEnglish();
}

void cSharedLang::RevertToEnglish() {
    InitLanguages();
    if (loadedTitle_ == "English") return;
    loadedTitle_ = "English";
    if (!words_) return;
    for (Entry& e : *words_) {
        std::string swapped = AfterBreak(e.text) + kBreak + BeforeBreak(e.text);
        e.key = BeforeBreak(swapped);
        e.text = std::move(swapped);
    }
    SortCollection(*words_);
}

std::string cSharedLang::GetTranslation(const std::string& aWord) {
    InitLanguages();
    auto i = FindTranslationIndex(words_ ? &*words_ : nullptr, aWord);
    if (!i) return aWord;
    return AfterBreak((*words_)[*i].text);
}

std::vector<std::string> cSharedLang::Table() const {
    std::vector<std::string> out;
    if (words_)
        for (const Entry& e : *words_) out.push_back(e.text);
    return out;
}

void cSharedLang::FillLanguageList(QListWidget* aList) {
    InitLanguages();
    if (!aList) return;
    aList->clear();
    aList->addItem(QStringLiteral("English"));
    LoadAllLanguages();
    for (const std::string& t : languageTitles_) aList->addItem(platform::FromSystemText(t));
}

// Setting the current row notifies the list's selection handlers as a click would, so the settings
// window's own language handling runs.
void cSharedLang::SetListToSelected(const std::string& LanguageID, QListWidget* lstLanguages) {
    if (!lstLanguages) return;
    for (int i = 0; i < lstLanguages->count(); ++i) {
        if (platform::ToSystemText(lstLanguages->item(i)->text()) == LanguageID) lstLanguages->setCurrentRow(i);
    }
    if (lstLanguages->currentRow() < 0 && lstLanguages->count() > 0) lstLanguages->setCurrentRow(0);
}
