/*
 * Keeps a filter set's five block and ignore lists in memory and in their list files, and connects
 * the set to its editor window, its spam scorer and the main settings. Each list is a
 * KeyedTextList, an insertion-ordered vector with a case-folded index into it, stored as a CRLF
 * text file with one entry per line. An edit first reloads its list when the file's stamp
 * (existence, nanosecond modification time, size, inode, device) differs from the one kept at the
 * last load, then applies the change and rewrites or erases the file. ReloadFilters loads the
 * chosen rules file into the collection and refreshes all five lists the same way.
 */
#include "mail/filters/frmFilters.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>

#include "mail/filters/frmBayesFilter.h"
#include "mail/filters/frmFiltersEditor.h"
#include "mail/filters/modMailSubsFilters.h"
#include "mail/model/clsMessage.h"
#include "mail/model/StoreSettings.h"
#include "mail/model/modSubs.h"
#include "mail/settings/SettingsAccess.h"
#include "platform/CaseBlindPath.h"
#include "platform/CodePage.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"

namespace filter_lists {

// Every list key and lookup goes through this fold, so a spelling stored by Add is found again by
// Exists and Remove whatever its case.
std::string FoldCase(const std::string& text) { return systext::Fold(text); }

// Builds a normalized copy from checked characters only and hands that to strtod, so strtod never
// sees hexadecimal, infinity or NaN. Only spaces are trimmed. Example: " -1.5D3 " becomes
// "-1.5e3", that is -1500; "." and "+" fail for want of a mantissa digit, "1e" for want of
// exponent digits, and "1 2" or "12x" because the scan stops before the end.
std::optional<double> PlainNumber(const std::string& text) {
    const size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos) return std::nullopt;
    const size_t e = text.find_last_not_of(' ') + 1;
    std::string number;
    size_t i = b;
    auto digits = [&] {
        const size_t from = i;
        while (i < e && text[i] >= '0' && text[i] <= '9') number += text[i++];
        return i - from;
    };
    // i equals b here, which lies below e, so this read stays inside the text.
    if (text[i] == '+' || text[i] == '-') number += text[i++];
    size_t mantissa = digits();
    if (i < e && text[i] == '.') {
        number += text[i++];
        mantissa += digits();
    }
    if (mantissa == 0) return std::nullopt;
    // D is taken as an exponent marker and written as e, the form strtod reads.
    if (i < e && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
        number += 'e';
        ++i;
        if (i < e && (text[i] == '+' || text[i] == '-')) number += text[i++];
        if (digits() == 0) return std::nullopt;
    }
    if (i != e) return std::nullopt;
    // A value beyond the double range comes back infinite and is refused, as "1e999" is.
    const double value = std::strtod(number.c_str(), nullptr);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// An empty index answers false before the key is folded.
bool KeyedTextList::Exists(const std::string& key) const { return !index_.empty() && index_.count(FoldCase(key)) != 0; }

Result<void> KeyedTextList::Add(const std::string& entry) {
    if (entry.empty()) return MakeError(errs::InvalidCall);
    std::string folded = FoldCase(entry);
    if (index_.count(folded)) return MakeError(errs::DuplicateKey);
    index_.emplace(std::move(folded), entries_.size());
    entries_.push_back(entry);
    return {};
}

// Erasing from the vector shifts later entries down one place, so every index position past the
// removed one is decremented to keep map and vector in step. Example: with a, b, c at 0, 1, 2,
// removing b leaves c mapped to 1.
Result<void> KeyedTextList::Remove(const std::string& key) {
    auto it = index_.find(FoldCase(key));
    if (it == index_.end()) return MakeError(errs::InvalidCall);
    const size_t at = it->second;
    index_.erase(it);
    entries_.erase(entries_.begin() + std::ptrdiff_t(at));
    for (auto& [k, pos] : index_)
        if (pos > at) --pos;
    return {};
}

void KeyedTextList::Clear() {
    entries_.clear();
    index_.clear();
}

}  // namespace filter_lists

namespace {

// Module name given to every ErrorTrap and log line of this file.
constexpr const char* kModule = "frmFilters";

// Strips spaces only; a text of nothing but spaces gives an empty string, which is how blank
// entries are recognized.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// Trailing slashes are dropped before joining, so "filters/" and "filters" both give
// "filters/Ignore.txt".
std::string InFolder(const std::string& folder, const char* name) {
    std::string f = platform::NormalizeSeparators(folder);
    while (!f.empty() && f.back() == '/') f.pop_back();
    return f + "/" + name;
}

}  // namespace

// Only the paths are set; each list stays empty until ReloadFilters or an edit runs
// ReloadIfChanged. A kept stamp starts equal to that of a missing file, so a list whose file is
// absent is never read.
frmFilters::frmFilters(const std::string& filterFolder, QObject* parent) : QObject(parent) {
    State(ListKind::Ignored).path = InFolder(filterFolder, "Ignore.txt");
    State(ListKind::BlockedSenders).path = InFolder(filterFolder, "Blocked.txt");
    State(ListKind::BlockedDomains).path = InFolder(filterFolder, "BlockedDomains.txt");
    State(ListKind::BlockedRecipDomains).path = InFolder(filterFolder, "BlockedRecipDomains.txt");
    State(ListKind::BlockedRecipients).path = InFolder(filterFolder, "BlockedRecip.txt");
    serverRulesPath_ = InFolder(filterFolder, "Rules.txt");
    localRulesPath_ = InFolder(filterFolder, "LocalRules.txt");
}

frmFilters::~frmFilters() {
    // The window goes first: it holds references into the collection.
    editor_.reset();
    filters_.clear();
}

// Created on first call and kept; the editor holds this set by reference, which is why the
// destructor drops it before the collection.
frmFiltersEditor& frmFilters::Editor() {
    if (!editor_) editor_ = std::make_unique<frmFiltersEditor>(*this);
    return *editor_;
}
// These four forward to the editor, creating it when needed.
void frmFilters::DisplayFilters(bool LocalFilters) { Editor().DisplayFilters(LocalFilters); }
void frmFilters::ShowFilter(const std::string& FilterName) { Editor().ShowFilter(FilterName); }
void frmFilters::ClearForm() { Editor().ClearForm(); }
void frmFilters::ShowModal() { Editor().ShowModal(); }

// The scorer captures the raw pointer, so the classifier has to outlive this scorer; a null
// pointer clears the scorer.
void frmFilters::setClassifier(frmBayesFilter* classifier) {
    if (!classifier) {
        scorer_ = nullptr;
        return;
    }
    scorer_ = [classifier](clsMessage& message, bool headerOnly) {
        return classifier->Spamminess(message, headerOnly);
    };
}

// ---------------------------------------------------------------- list tests

bool frmFilters::Ignore(const std::string& To_Email) const {
    return State(ListKind::Ignored).list.Exists(To_Email);
}

bool frmFilters::BlockedSender(const std::string& FromEmail) const {
    return State(ListKind::BlockedSenders).list.Exists(FromEmail);
}

bool frmFilters::BlockedDomain(const std::string& Email) const {
    // The domain is taken from the whole address before the lookup; an empty list answers false
    // without extracting it.
    const filter_lists::KeyedTextList& list = State(ListKind::BlockedDomains).list;
    return list.Count() != 0 && list.Exists(modSubs::ExtractDomain(Email));
}

bool frmFilters::BlockedRecipDomain(const std::string& Email) const {
    const filter_lists::KeyedTextList& list = State(ListKind::BlockedRecipDomains).list;
    return list.Count() != 0 && list.Exists(modSubs::ExtractDomain(Email));
}

bool frmFilters::BlockedRecipient(const std::string& To_Email) const {
    return State(ListKind::BlockedRecipients).list.Exists(To_Email);
}

const std::vector<std::string>& frmFilters::ListEntries(ListKind which) const { return State(which).list.Entries(); }

const std::string& frmFilters::ListPath(ListKind which) const { return State(which).path; }

// ---------------------------------------------------------------- list edits

void frmFilters::IgnoreRecipient(const std::string& ToEmail) {
    // Each edit passes its list, whether to add, whether to store the address's domain instead of
    // the address, and its own procedure name for error reports.
    EditList(ListKind::Ignored, ToEmail, true, false, "IgnoreRecipient");
}
void frmFilters::UnIgnoreRecipient(const std::string& ToEmail) {
    EditList(ListKind::Ignored, ToEmail, false, false, "UnIgnoreRecipient");
}
void frmFilters::BlockSender(const std::string& SenderEmail) {
    EditList(ListKind::BlockedSenders, SenderEmail, true, false, "BlockSender");
}
void frmFilters::UnBlockSender(const std::string& SenderEmail) {
    EditList(ListKind::BlockedSenders, SenderEmail, false, false, "UnBlockSender");
}
// Domain lists add and remove only what ExtractDomain returns, so one sender's address blocks its
// whole domain.
void frmFilters::BlockSenderDomain(const std::string& SenderEmail) {
    EditList(ListKind::BlockedDomains, SenderEmail, true, true, "BlockSenderDomain");
}
void frmFilters::UnBlockSenderDomain(const std::string& SenderEmail) {
    EditList(ListKind::BlockedDomains, SenderEmail, false, true, "UnBlockSenderDomain");
}
void frmFilters::BlockRecipDomain(const std::string& RecipEmail) {
    EditList(ListKind::BlockedRecipDomains, RecipEmail, true, true, "BlockRecipDomain");
}
void frmFilters::UnBlockRecipDomain(const std::string& RecipEmail) {
    EditList(ListKind::BlockedRecipDomains, RecipEmail, false, true, "UnBlockRecipDomain");
}
void frmFilters::BlockRecip(const std::string& ToEmail) {
    EditList(ListKind::BlockedRecipients, ToEmail, true, false, "BlockRecip");
}
void frmFilters::UnBlockRecip(const std::string& ToEmail) {
    EditList(ListKind::BlockedRecipients, ToEmail, false, false, "UnBlockRecip");
}

// Reloading before the change keeps an entry added to the file by hand since the last load from
// being lost at the rewrite.
void frmFilters::EditList(ListKind which, const std::string& argument, bool add, bool byDomain,
                          const char* procedure) {
    ErrorTrap trap(procedure, kModule);
    const std::string value = byDomain ? modSubs::ExtractDomain(argument) : argument;
    // The ignore list skips this blank test; a blank value for it goes on to Add, where an empty
    // one fails as InvalidCall.
    if (which != ListKind::Ignored && Trim(value).empty()) return;
    // A line break would turn one entry into two lines of the file, and so into other entries at
    // the next reload: such a value (it comes from a header) never reaches the list.
    if (value.find_first_of("\r\n") != std::string::npos) {
        trap(errs::InvalidCall);
        return;
    }
    ListState& state = State(which);
    ReloadIfChanged(state);
    // A failed Add or Remove is reported, and the list is still saved.
    Result<void> r = add ? state.list.Add(value) : state.list.Remove(value);
    if (!r) trap(r.error());
    SaveList(state);
}

// ---------------------------------------------------------------- list files

frmFilters::FileStamp frmFilters::StampOf(const std::string& path) {
    // A failed stat or anything but a regular file gives the default stamp with exists false.
    // Example: 10 seconds and 5 nanoseconds give modifiedNs 10000000005.
    struct stat st {};
    const std::string onDisk = platform::ResolvePath(path);
    if (::stat(onDisk.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    FileStamp s;
    s.exists = true;
    s.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.size = int64_t(st.st_size);
    s.inode = uint64_t(st.st_ino);
    s.device = uint64_t(st.st_dev);
    return s;
}

// Equal stamps mean the file is as last loaded and nothing is read; a file that has disappeared
// differs from its kept stamp and is reloaded.
void frmFilters::ReloadIfChanged(ListState& state) {
    FileStamp now = StampOf(state.path);
    if (now == state.kept) return;
    state.kept = now;
    LoadList(state);
    // A file that could not be read is tried again at the next reload.
    if (state.unreadable) state.kept = FileStamp{};
}

// The list is emptied before opening, so a failed open leaves it empty. A return of 0 marks the
// file unreadable and is logged; other values below 1 return without either. A read error stops at
// the failing line and keeps the entries added so far.
void frmFilters::LoadList(ListState& state) {
    ErrorTrap trap("LoadList", kModule);
    cSharedFileSubs& files = SharedFiles();
    state.list.Clear();
    state.unreadable = false;
    const int n = files.OpenFile(state.path);
    if (n < 1) {
        if (n == 0) {
            state.unreadable = true;
            SharedLog().AddAction("Cannot read " + state.path + ": " + files.LastError().description + " (" +
                                      std::to_string(files.LastError().number) + ")",
                                  "LoadList", kModule);
        }
        return;
    }
    while (!files.AtEndOfFile(n)) {
        Result<std::string> line = files.LineInput(n);
        if (!line) {
            trap(line.error());
            break;
        }
        // Only blanks make a line empty; a TAB is text like any other and stays an entry.
        if (Trim(line.value()).empty()) continue;
        Result<void> r = state.list.Add(line.value());
        // InvalidCall from Add is not reported; a duplicate line is, and the first spelling stays.
        if (!r && r.error().number != errs::InvalidCall) trap(r.error());
    }
    files.CloseFile(n);
}

// An unreadable file is left untouched and false returned. The kept stamp is not updated, so the
// next ReloadIfChanged reads back the file written here.
bool frmFilters::SaveList(ListState& state) {
    ErrorTrap trap("SaveList", kModule);
    cSharedFileSubs& files = SharedFiles();
    if (state.unreadable) {
        SharedLog().AddAction(state.path + " could not be read, so it is left as it is", "SaveList", kModule);
        return false;
    }
    // An empty list erases its file rather than writing an empty one.
    if (state.list.Count() == 0) return files.EraseFile(state.path);
    std::string text;
    for (const std::string& entry : state.list.Entries()) {
        text += entry;
        // Every entry ends in CRLF, the last one included.
        text += "\r\n";
    }
    // The toolkit writes a new file beside the old one and only then puts it in its place.
    return files.WriteTextFile(state.path, text);
}

// ---------------------------------------------------------------- reload

void frmFilters::ReloadFilters(bool LocalFilters) {
    // The rules path chosen here is the one the editor saves to. A failed load counts as
    // unreadable only when the file exists, so a set without a rules file is not marked.
    rulesPath_ = LocalFilters ? localRulesPath_ : serverRulesPath_;
    rulesUnreadable_ = !LoadFilters(filters_, rulesPath_, true) && SharedFiles().FileExists(rulesPath_);
    ReloadIfChanged(State(ListKind::BlockedSenders));
    ReloadIfChanged(State(ListKind::BlockedDomains));
    ReloadIfChanged(State(ListKind::BlockedRecipDomains));
    ReloadIfChanged(State(ListKind::BlockedRecipients));
    ReloadIfChanged(State(ListKind::Ignored));
}

// ---------------------------------------------------------------- settings the judgement reads

cSHAREDSettings& frmFilters::MainSettings() const { return main_ ? *main_ : store_settings::MainStore(); }

// Delegates to modMailSubs::SuppressMessage with the store MainSettings picks.
bool frmFilters::ExclusiveAddressMiss(const clsMessage& message) const {
    return modMailSubs::SuppressMessage(message, &MainSettings());
}

// On a failed read the previous limit is kept and returned, and the error is reported under the
// procedure name CheckMessage. The double is narrowed to float.
float frmFilters::ReadMaxMailSize() {
    Result<double> limit = keys::GetNumber(MainSettings(), keys::MaxMailSize, keys::Reader::Filters);
    if (limit.ok())
        maxMailSize_ = float(limit.value());
    else
        ErrorTrap("CheckMessage", kModule)(limit.error());
    return maxMailSize_;
}
