/*
 * Keeps settings as an ordered list of items plus a map from each case-folded name to its item,
 * and moves them to and from a file of "KEY,value" lines. LoadSettings empties the store, splits
 * the file text into lines and passes each one to AddSetting. SaveSettings writes every item back
 * in list order, with the key upper-cased and the value formatted by ValueText. Sets are numbered
 * members NAME_1, NAME_2 … with a NAME_INDEX counter holding the last number. unreadableFile_
 * records a file that failed to load, and SaveSettings refuses to write over it.
 */
#include "shared/cSHAREDSettings.h"

#include <algorithm>

#include "platform/CaseBlindPath.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSharedDateSubs.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/cSharedMath.h"
#include "shared/cSharedText.h"

namespace {
const char* const kModule = "cSHAREDSettings";
// Settings files hold the scrambled passwords: nobody but their owner reads a new one.
constexpr mode_t kSettingsFileMode = 0600;

// LoadSettings splits a line at its first comma, so a comma left in a name would cut the key short
// when the file is read back.
std::string RemoveCommas(std::string s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != ',') out += c;
    return out;
}

std::string Upper(const std::string& s) { return systext::Upper(s); }

// Trims spaces only, not tabs: "  ab " gives "ab", and an all-space text gives "".
std::string TrimBlanks(const std::string& s) {
    const auto a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// -1 for TRUE or the system's word for true, 0 for FALSE or its word for false, 1 for anything else.
int BooleanWord(const std::string& text) {
    const std::string t = Upper(TrimBlanks(text));
    cSharedDateSubs& dates = SharedDates();
    if (t == "FALSE" || t == dates.FalseStr()) return 0;
    if (t == "TRUE" || t == dates.TrueStr()) return -1;
    return 1;
}

// ("COLORS", 3) gives "COLORS_3"; the set's counter is "COLORS_INDEX".
std::string MemberName(const std::string& set, long n) { return set + "_" + std::to_string(n); }
std::string CounterName(const std::string& set) { return set + "_INDEX"; }
}  // namespace

// Booleans are written as -1 and 0, the same numbers AddSetting stores them as. Floating values
// use the locale's decimal point. Types not listed here, such as Empty, are written as an empty
// value, which loads back as the text "".
std::string cSHAREDSettings::ValueText(const Variant& value) {
    switch (value.type()) {
    case Variant::Type::Boolean: return PrintedNumber(value.toBool() ? -1LL : 0LL);
    case Variant::Type::Long: return PrintedNumber(static_cast<long long>(value.toLong()));
    case Variant::Type::Single:
    case Variant::Type::Double:
        return PrintedNumber(value.toDouble(), value.type() == Variant::Type::Single,
                             platform::ToSystemText(SharedDates().Locale().decimalPoint()));
    case Variant::Type::Date:
    case Variant::Type::String: return value.toString();
    default: return "";
    }
}

// The members start out empty, then the assignment fills them.
cSHAREDSettings::cSHAREDSettings(const cSHAREDSettings& other) { *this = other; }

// Each item is copied so that index_ points into this store's own items. The self-check is needed
// because clearing first would destroy the source.
cSHAREDSettings& cSHAREDSettings::operator=(const cSHAREDSettings& other) {
    if (this == &other) return *this;
    items_.clear();
    index_.clear();
    items_.reserve(other.items_.size());
    for (const auto& item : other.items_) {
        auto copy = std::make_unique<cSHAREDSetting>(*item);
        index_.emplace(systext::Fold(copy->KeyName), copy.get());
        items_.push_back(std::move(copy));
    }
    unreadableFile_ = other.unreadableFile_;
    return *this;
}

// Case-blind through Fold; nullptr when the name is absent. Commas are not removed here, so
// callers pass names as they were stored.
cSHAREDSetting* cSHAREDSettings::Lookup(const std::string& name) const {
    const auto it = index_.find(systext::Fold(name));
    return it == index_.end() ? nullptr : it->second;
}

// The index entry goes first, then a linear search for the same pointer removes the item from the
// list, keeping the order of the others.
void cSHAREDSettings::RemoveByName(const std::string& name) {
    const auto it = index_.find(systext::Fold(name));
    if (it == index_.end()) return;
    const cSHAREDSetting* item = it->second;
    index_.erase(it);
    for (auto i = items_.begin(); i != items_.end(); ++i) {
        if (i->get() == item) {
            items_.erase(i);
            break;
        }
    }
}

// Indexes are 1-based, in list order, which is also file order.
std::string cSHAREDSettings::SettingNameByIndex(long Index) const {
    if (Index < 1 || Index > SettingsCount()) return "";
    return items_[static_cast<size_t>(Index - 1)]->KeyName;
}

// A Boolean becomes the number -1 or 0, so a stored True comes back as a number, not a Boolean.
// Only caller-supplied settings are checked for line breaks: loaded lines were already split at CR
// and LF, so they hold none.
void cSHAREDSettings::AddSetting(std::string SettingTitle, Variant SettingValue, bool fromCaller) {
    if (SettingValue.isBool()) SettingValue = Variant(SettingValue.toBool() ? -1 : 0);
    SettingTitle = RemoveCommas(std::move(SettingTitle));
    if (fromCaller) {
        // A line break would end the line early and let the rest of the value stand as a setting of
        // its own. The value is not logged: it may be a password.
        auto strip = [](std::string& s) {
            const auto before = s.size();
            std::erase_if(s, [](char c) { return c == '\r' || c == '\n'; });
            return s.size() != before;
        };
        bool stripped = strip(SettingTitle);
        if (SettingValue.isString()) {
            std::string text = SettingValue.stringRef();
            if (strip(text)) {
                SettingValue = Variant(std::move(text));
                stripped = true;
            }
        }
        if (stripped)
            SharedLog().AddAction("Line break removed from setting '" + SettingTitle + "'", "AddSetting", kModule);
    }
    // A name matching an existing one, ignoring case, replaces only the value; the item keeps its
    // place and the case it was first stored with.
    if (cSHAREDSetting* existing = Lookup(SettingTitle)) {
        existing->KeyValue = std::move(SettingValue);
        return;
    }
    // New names are appended, so they are saved after all existing lines.
    auto item = std::make_unique<cSHAREDSetting>(cSHAREDSetting{SettingTitle, std::move(SettingValue)});
    index_.emplace(systext::Fold(SettingTitle), item.get());
    items_.push_back(std::move(item));
}

void cSHAREDSettings::StoreSetting(const std::string& SettingTitle, const Variant& SettingValue) {
    AddSetting(SettingTitle, SettingValue, true);
}

// Only text and date values are tested for a boolean word; a stored -1 or 0 is returned unchanged
// as a number.
Variant cSHAREDSettings::RetrieveSetting(const std::string& SettingTitle, const Variant& DefaultIfUnknown) {
    const cSHAREDSetting* item = Lookup(SettingTitle);
    if (!item) return DefaultIfUnknown;
    const Variant& value = item->KeyValue;
    if (value.isString() || value.isDate()) {
        const int word = BooleanWord(value.toString());
        if (word == 0) return Variant(false);
        if (word == -1) return Variant(true);
    }
    return value;
}

// Absent names already give the default through RetrieveSetting. A text "FALSE" has become Boolean
// false by then, reads as 0 and so also gives the default. d starts at 1 so that text which does
// not parse is not taken as zero: "0.0" gives the default, "abc" is returned.
Variant cSHAREDSettings::RetrieveWithDefault(const std::string& SettingTitle, const Variant& DefaultIfZero) {
    Variant value = RetrieveSetting(SettingTitle, DefaultIfZero);
    bool zero = false;
    switch (value.type()) {
    case Variant::Type::Empty: zero = true; break;
    case Variant::Type::Boolean:
    case Variant::Type::Long:
    case Variant::Type::Single:
    case Variant::Type::Double: zero = value.toDouble() == 0; break;
    case Variant::Type::String: {
        double d = 1;
        zero = value.stringRef().empty() || (ParseNumberText(value.stringRef(), d) && d == 0);
        break;
    }
    default: break;
    }
    return zero ? DefaultIfZero : value;
}

// Leaves unreadableFile_ as it is, so emptying the store does not allow saving over an unreadable
// file.
void cSHAREDSettings::DeleteAllSettings() {
    items_.clear();
    index_.clear();
}

// Removes commas from the name the same way AddSetting did when it stored it.
bool cSHAREDSettings::IsSettingPresent(const std::string& SettingTitle) const {
    return Lookup(RemoveCommas(SettingTitle)) != nullptr;
}

void cSHAREDSettings::DeleteSettingByName(const std::string& SettingName) {
    if (IsSettingPresent(SettingName)) RemoveByName(SettingName);
}

// An index outside 1..SettingsCount is reported through ErrorTrap as out of range, and nothing is
// removed.
void cSHAREDSettings::DeleteSetting(long Index) {
    if (Index < 1 || Index > SettingsCount()) {
        ErrorTrap("DeleteSetting", kModule)(errs::SubscriptRange);
        return;
    }
    RemoveByName(items_[static_cast<size_t>(Index - 1)]->KeyName);
}

// The whole text is built before the file is opened. Keys are upper-cased on writing, so the case
// kept in memory is lost on disk; lookups ignore case, so reading the file back still works.
cSHAREDSettings::SaveOutcome cSHAREDSettings::SaveOnce(const std::string& settingsFile, const std::string& path,
                                                       bool retried) {
    std::string text;
    for (const auto& item : items_) {
        text += Upper(item->KeyName);
        text += ',';
        text += ValueText(item->KeyValue);
        text += "\r\n";
    }
    // Opening goes the way of the file toolkit's output-open: a read-only file is made writable
    // first, and a file that cannot be made writable or cannot be opened is reported in the log
    // only; the save then just fails.
    if (platform::Stat(path) && platform::IsReadOnly(path) && !platform::MakeWritable(path)) {
        SharedLog().LogEvent(settingsFile + " is read only, can't change it to read write, can't update it");
        return SaveOutcome::Failed;
    }
    // A new file is created with mode 0600. A failed write abandons it; a failed commit is
    // recorded as the failure.
    auto file = platform::FileHandle::CreateReplacement(path, kSettingsFileMode);
    if (!file) {
        ErrorTrap("CreateOutputFile", "cFile")(file.error());
        return SaveOutcome::Failed;
    }
    RunError failure;
    if (auto w = file.value().Write(text); !w) {
        failure = w.error();
        file.value().Abandon();
    } else if (auto c = file.value().Commit(); !c) {
        failure = c.error();
    }
    // A failure number of 0 means both the write and the commit succeeded.
    if (failure.number == 0) return SaveOutcome::Saved;

    ErrorTrap("SaveSettings", kModule)(failure);
    // Each kind of error asks the user something or shows a message only on the first attempt, so
    // the retry in SaveSettings never asks twice.
    switch (failure.number) {
    case errs::PathFileAccess:
    case errs::BadFileName:
    case errs::PermissionDenied:
        // For access errors, the retry is offered only when the file could be made writable.
        if (!retried && platform::MakeWritable(path)) return SaveOutcome::Retry;
        if (!retried)
            platform::MsgBox("Your settings file is read-only and I can't change it. Save cancelled.",
                             platform::vbOKOnly);
        return SaveOutcome::Failed;
    case errs::DiskFull: {
        if (retried) return SaveOutcome::Failed;
        // The first character names the drive; a name that starts with a separator has none, so
        // the whole name stands in for it.
        std::string drive = settingsFile.substr(0, 1);
        // For "C:\s.ini" the drive is "C"; for "/home/u/s.ini" the whole path is shown. An empty
        // name gives "".
        if (!settingsFile.empty() && (settingsFile[0] == '/' || settingsFile[0] == '\\')) drive = settingsFile;
        const int answer = platform::MsgBox("You've run out of disk space on drive " + drive + ":" + "\r" +
                                                "Please clear some space and then click Retry, else click Cancel to abort.",
                                            platform::vbRetryCancel);
        return answer == platform::vbRetry ? SaveOutcome::Retry : SaveOutcome::Failed;
    }
    default:
        if (!retried)
            cSHAREDShowError().ShowErr(std::to_string(failure.number) + " - " + failure.description + " in SaveSettings");
        return SaveOutcome::Failed;
    }
}

// Both this path and unreadableFile_ are resolved paths, so different spellings of the same file
// still match. SaveOnce runs at most twice.
bool cSHAREDSettings::SaveSettings(const std::string& SettingsFile) {
    const std::string path = platform::ResolvePath(SettingsFile);
    if (!unreadableFile_.empty() && unreadableFile_ == path) {
        // The store is empty because the file could not be read: writing it now would wipe the
        // accounts and passwords that are still in the file.
        SharedLog().AddAction("Settings not saved: " + SettingsFile + " could not be read when it was loaded",
                              "SaveSettings", kModule);
        return false;
    }
    SaveOutcome outcome = SaveOnce(SettingsFile, path, false);
    if (outcome == SaveOutcome::Retry) outcome = SaveOnce(SettingsFile, path, true);
    return outcome == SaveOutcome::Saved;
}

// "A,1\r\nB,2\n" gives "A,1", "B,2", "". "a\r\rb" gives "a", "", "b". Empty text gives a single
// empty line. The views point into text, so text must outlive the result.
std::vector<std::string_view> cSHAREDSettings::Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find_first_of("\r\n", start);
        lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return lines;
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
}

// Empty or blank text returns false, so an empty file loads as an empty store that can still be
// saved. Keys with bytes outside 0x20..0x7E, such as UTF-8 letters, do not count as plain.
bool cSHAREDSettings::HoldsNoSetting(std::string_view text) {
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return false;
    for (const std::string_view line : Lines(text)) {
        const size_t comma = line.find(',');
        if (comma == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, comma);
        const bool plain = std::all_of(key.begin(), key.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
        if (plain && key.find_first_not_of(' ') != std::string_view::npos) return false;
    }
    return true;
}

// Clearing unreadableFile_ first lifts the save block left by an earlier failed load. A missing
// file gives an empty store that may be saved, which creates the file.
void cSHAREDSettings::LoadSettings(const std::string& SettingsFile) {
    DeleteAllSettings();
    unreadableFile_.clear();
    cSharedFileSubs& files = SharedFiles();
    if (!files.FileExists(SettingsFile)) return;
    std::string text;
    if (!files.LoadTextFile(SettingsFile, text, file_bounds::kSettings)) {
        unreadableFile_ = platform::ResolvePath(SettingsFile);
        // When the file toolkit records no error number, an access error is reported in its place.
        const RunError err = files.LastError().number ? files.LastError() : MakeError(errs::PathFileAccess);
        ErrorTrap("LoadSettings", kModule)(err);
        cSHAREDSubs subs;
        // The normal pointer is shown only while the message is up, and the busy pointer is
        // restored after.
        subs.NormalMouse();
        cSHAREDShowError().ShowErr("Error " + std::to_string(err.number) + " in setting file. Line:  of " +
                                   SettingsFile);
        subs.BusyMouse();
        return;
    }
    if (HoldsNoSetting(text)) {
        unreadableFile_ = platform::ResolvePath(SettingsFile);
        SharedLog().LogError(RunError{errs::InvalidCall, SettingsFile + " holds no readable setting; it is kept as it is and "
                                                                        "not saved over"},
                             "LoadSettings", kModule);
        cSHAREDSubs subs;
        subs.NormalMouse();
        platform::MsgBox(SettingsFile + " holds no readable setting. It is kept as it is and will not be saved over; "
                                        "the program goes on with default settings until the file is mended or removed.",
                         platform::vbOKOnly | platform::vbExclamation);
        subs.BusyMouse();
        return;
    }
    const std::vector<std::string_view> lines = Lines(text);
    items_.reserve(lines.size());
    // Lines without a comma or with a blank key are skipped. The value is everything after the
    // first comma, untrimmed, so " 30 " keeps its spaces and commas inside a value survive. A
    // repeated key overwrites the earlier value but keeps its place.
    for (const std::string_view line : lines) {
        const auto comma = line.find(',');
        if (comma == std::string_view::npos) continue;
        std::string key(line.substr(0, comma));
        if (TrimBlanks(key).empty()) continue;
        std::string value(line.substr(comma + 1));
        switch (BooleanWord(value)) {
        case 0: AddSetting(std::move(key), Variant(false), false); break;
        case -1: AddSetting(std::move(key), Variant(true), false); break;
        default: AddSetting(std::move(key), Variant(std::move(value)), false); break;
        }
    }
}

// 0 when the counter is absent. The set name is upper-cased, which matches the upper-cased names
// written by AddToSet.
long cSHAREDSettings::LastIndexInSet(const std::string& SettingTitle) {
    const cSHAREDSetting* counter = Lookup(CounterName(Upper(SettingTitle)));
    return counter ? static_cast<long>(counter->KeyValue.toLong()) : 0;
}

// When the member after the counter already exists, the counter is bumped again. With the counter
// at 2 and COLORS_3 present, the counter goes to 3 and then 4, and the value is stored as
// COLORS_4, which is returned.
long cSHAREDSettings::AddToSet(const std::string& SettingTitle, const Variant& SettingValue) {
    const std::string set = Upper(SettingTitle);
    long n = 0;
    do {
        n = LastIndexInSet(set) + 1;
        StoreSetting(CounterName(set), Variant(n));
    } while (IsSettingPresent(MemberName(set, n)));
    StoreSetting(MemberName(set, n), SettingValue);
    return n;
}

bool cSHAREDSettings::ValueInSet(const std::string& SettingTitle, const Variant& ValueToFind) {
    const std::string set = Upper(SettingTitle);
    const std::string sought = ValueToFind.toString();
    const long last = LastIndexInSet(set);
    for (long i = 1; i <= last; ++i)
        if (SharedText().StringsEqual(RetrieveSetting(MemberName(set, i)).toString(), sought)) return true;
    return false;
}

// Only the first matching member is removed, in the same way that ValueInSet compares text forms.
void cSHAREDSettings::DeleteFromSetByValue(const std::string& SettingTitle, const Variant& Value) {
    const std::string set = Upper(SettingTitle);
    const std::string sought = Value.toString();
    const long last = LastIndexInSet(set);
    for (long i = 1; i <= last; ++i) {
        if (SharedText().StringsEqual(RetrieveSetting(MemberName(set, i)).toString(), sought)) {
            RemoveFromSetAt(set, i);
            return;
        }
    }
}

// Later members move down one, so the numbers stay contiguous. With last 4 and index 2: 3 moves to
// 2, 4 moves to 3, 4 is deleted and the counter becomes 3. A gap in the range is copied as an
// empty value.
void cSHAREDSettings::RemoveFromSetAt(const std::string& setName, long index) {
    const long last = LastIndexInSet(setName);
    if (index >= last) {
        DeleteSettingByName(MemberName(setName, index));
    } else {
        for (long j = index + 1; j <= last; ++j) {
            const cSHAREDSetting* member = Lookup(MemberName(setName, j));
            AddSetting(MemberName(setName, j - 1), member ? member->KeyValue : Variant(), false);
        }
        DeleteSettingByName(MemberName(setName, last));
    }
    StoreSetting(CounterName(setName), Variant(last - 1));
}

// Counts only the members that exist between 1 and the counter. A mismatch is logged, but the
// count is still returned.
long cSHAREDSettings::SetCount(const std::string& SettingTitle) {
    const long last = LastIndexInSet(SettingTitle);
    long count = 0;
    for (long i = 1; i <= last; ++i)
        if (IsSettingPresent(MemberName(SettingTitle, i))) ++count;
    if (count != last)
        SharedLog().AddAction("WARNING: LastIDX and Setcount not the same with setting '" + SettingTitle + "'");
    return count;
}

// Sweeps ten numbers past the count to catch members lying beyond the gaps, then deletes the
// counter.
void cSHAREDSettings::DeleteASet(const std::string& SetName) {
    const long upTo = SetCount(SetName) + 10;
    for (long i = 1; i <= upTo; ++i) DeleteSettingByName(MemberName(SetName, i));
    DeleteSettingByName(CounterName(SetName));
}
