/*
 * Reads and writes the XML event files as plain text. Each event is written as a complete
 * <Zorbel2><EVENT>…</EVENT></Zorbel2> document with one element per field. It is read back by
 * cutting the text at each "</EVENT>" and searching each piece for its elements. kElements fixes
 * element order and value forms, and TransferObjectToXML and TransferXMLToObject mirror each other
 * over it. LoadDB fills AllEvents and records the file's date, SaveDB rewrites the whole file and
 * records the new date, and DatabaseChanged compares the dates. The zorbel helpers make six-digit
 * event codes and check the user IDs that name shared files.
 */
#include "reminders/engine/clsDbXml.h"

#include <QChar>
#include <cmath>
#include <cstring>
#include <random>

#include "platform/CaseBlindPath.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "reminders/engine/modShared.h"
#include "reminders/engine/modZorbel.h"
#include "shared/ErrorTrap.h"
#include "shared/Variant.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedHtmlTags.h"
#include "shared/cSharedLogging.h"
#include "shared/cSharedText.h"

namespace {

constexpr const char* kModule = "clsDbXml";
// Heads every written file; LooksLikeEventFile removes it when judging whether a file is an empty
// store.
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>";

// The elements of one event's block, in file order.
enum class Form { Plain, Percent, Bool, Int, Long, Date, DateTime };
struct Element {
    const char* name;
    Form form;
};
// TransferXMLToObject's second switch uses positions in this table (0 is IDCode, 30 is
// ShareNames). Inserting or moving an entry must be matched there and in TransferObjectToXML.
constexpr Element kElements[] = {
    {"IDCode", Form::Plain},          {"AlarmSet", Form::Bool},       {"AlarmTime", Form::DateTime},
    {"DayNumber", Form::Int},         {"DayOfMonth", Form::Int},      {"DayOfWeek", Form::Int},
    {"DaysLeft", Form::Long},         {"DaysWarning", Form::Int},     {"Deleted", Form::Bool},
    {"MailSent", Form::Bool},         {"Desc", Form::Percent},        {"DueDate", Form::Date},
    {"DueTime", Form::DateTime},      {"Layer", Form::Int},           {"SharedLayerName", Form::Plain},
    {"Email", Form::Plain},           {"MinutesWarning", Form::Int},  {"MonthNumber", Form::Int},
    {"Owner", Form::Plain},           {"Period", Form::Int},          {"RecurrenceType", Form::Long},
    {"Recurring", Form::Bool},        {"StartDate", Form::Date},      {"WeekDays", Form::Int},
    {"SharedEvent", Form::Bool},      {"ExecFile", Form::Bool},       {"Filename", Form::Plain},
    {"WavFile", Form::Plain},         {"PlayWav", Form::Bool},        {"ShareWithSpecific", Form::Bool},
    {"ShareNames", Form::Percent},
};
constexpr int kElementCount = sizeof(kElements) / sizeof(kElements[0]);

// A plain value is written as it stands, so one that holds a line break or a tag of the event file
// would cut or hijack the block when read back. Such values are changed just enough to stay readable.
bool LooksLikeOwnTag(const std::string& v, size_t lt) {
    // Skips one optional "/" after the "<". It then checks, case-blind, whether an element name
    // followed by ">" or one of the extra words starts there. For example, "a</owner>b" matches
    // "Owner>", but "<Ownerx" does not.
    size_t p = lt + 1;
    if (p < v.size() && v[p] == '/') ++p;
    static const char* extra[] = {"EVENT", "Zorbel2", "?xml"};
    // substr is safe here because p never exceeds v.size(); it clips to whatever text remains.
    auto at = [&](const std::string& word) { return systext::EqualNoCase(v.substr(p, word.size()), word); };
    for (const Element& e : kElements)
        if (at(std::string(e.name) + ">")) return true;
    for (const char* x : extra)
        if (at(x)) return true;
    return false;
}

std::string SafePlain(const std::string& v) {
    // Values without a line break or "<" are returned unchanged, which skips the copy.
    if (v.find_first_of("\r\n<") == std::string::npos) return v;
    std::string out = v;
    for (size_t i = 0; i < out.size(); ++i) {
        // Line breaks become spaces. A "<" becomes "[" only where it starts a tag of the file, so
        // "x<b>y" stays as it is while "a</Owner>b" becomes "a[/Owner>b".
        if (out[i] == '\r' || out[i] == '\n') out[i] = ' ';
        else if (out[i] == '<' && LooksLikeOwnTag(v, i)) out[i] = '[';
    }
    return out;
}

// An alarm before midnight of its event's day may be held as a plain difference (-0.0139 is twenty
// minutes before midnight); its text would lose the minus and read back as 00:20. It is stored as
// the day before and its time of day ("1899-12-29 23:40"), which reads back as the same moment.
zorbel::Date WithItsDay(zorbel::Date d) { return d < 0 && d > -1 ? zorbel::Combine(-1, 1 + d) : d; }

std::string Num(long n) { return std::to_string(n); }
// Booleans are written as "-1" or "0", and the reader takes only the exact text "-1" as true.
std::string Bool(bool b) { return b ? "-1" : "0"; }

// Whole numbers as the run time converts a text: blanks allowed, fractions rounded half to even.
Result<long> ReadWhole(const std::string& text, long lo, long hi) {
    double d = 0;
    // Unparsable text fails as TypeMismatch. A rounded value outside lo..hi fails as Overflow, so
    // "40000" for a 16-bit field is rejected.
    if (!ParseNumberText(text, d)) return MakeError(errs::TypeMismatch);
    // Rounds in the current rounding mode, by default to nearest even: "2.5" gives 2 and "3.5"
    // gives 4.
    const double r = std::nearbyint(d);
    if (r < lo || r > hi) return MakeError(errs::Overflow);
    return static_cast<long>(r);
}

// Writes one element line, two tabs in and ending in CR LF. The value is written as given, so
// callers percent-code or SafePlain it first.
void AddLine(std::string& out, const char* name, const std::string& value) {
    out += "\t\t<";
    out += name;
    out += '>';
    out += value;
    out += "</";
    out += name;
    out += ">\r\n";
}

std::mt19937& Generator() {
    // The generator is built and seeded once, on first use, from two random_device draws and the
    // clock's milliseconds. Every RandomIDCode draw then comes from it.
    static std::mt19937 gen = [] {
        std::random_device rd;
        std::seed_seq seq{rd(), rd(), static_cast<unsigned>(platform::Now().toMSecsSinceEpoch())};
        return std::mt19937(seq);
    }();
    return gen;
}

}  // namespace

namespace zorbel {

bool IsValidUserId(const std::string& id) {
    // Empty IDs and IDs starting with "." are refused before any character is examined.
    if (id.empty() || id[0] == '.') return false;
    for (size_t i = 0; i < id.size();) {
        // NextChar reads one whole character at i and moves i past it, so multi-byte letters are
        // judged as single characters.
        const char32_t u = systext::NextChar(id, i);
        const bool ascii = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
                           u == '-' || u == '.';
        // Letters of any script (older ids hold Windows-1252 ones): they reach the file system as UTF-8.
        if (!ascii && !(u >= 0x80 && QChar::isLetter(u))) return false;
    }
    return true;
}

std::string SharedFileName(const std::string& id) {
    // The name is built in the system text encoding and converted to UTF-8 bytes for the file
    // system.
    const QByteArray utf8 = platform::FromSystemText("Shared_" + id + ".xml").toUtf8();
    return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}

std::string IDCodeFromFraction(double r) {
    // Negative values and NaN become 0, and 1 or more is pulled just below 1. For example,
    // 0.123456 gives 12345.6, which rounds to 12346 and is written as "012346".
    if (!(r >= 0.0)) r = 0.0;
    if (r >= 1.0) r = std::nextafter(1.0, 0.0);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06ld", std::lround(r * 100000.0));
    return buf;
}

std::string RandomIDCode() {
    // Draws from [0, 1), the range IDCodeFromFraction expects.
    std::uniform_real_distribution<double> dist(0.0, 1.0);
    return IDCodeFromFraction(dist(Generator()));
}

}  // namespace zorbel

clsDbXml::clsDbXml() = default;

// Elements are written in kElements order. Desc and ShareNames are percent-coded, the other texts
// go through SafePlain, and dates are written as ISO text. The reserve only sizes the buffer.
std::string clsDbXml::TransferObjectToXML(const clsEvent& e) {
    std::string out;
    out.reserve(1400);
    out += "<Zorbel2>\r\n\t<EVENT>\r\n";
    AddLine(out, "IDCode", SafePlain(e.IDCode));
    AddLine(out, "AlarmSet", Bool(e.AlarmSet()));
    AddLine(out, "AlarmTime", zorbel::FormatIsoDateTime(WithItsDay(e.AlarmTime())));
    AddLine(out, "DayNumber", Num(e.Daynumber()));
    AddLine(out, "DayOfMonth", Num(e.DayOfMonth()));
    AddLine(out, "DayOfWeek", Num(e.DayOfWeek()));
    AddLine(out, "DaysLeft", Num(e.DaysLeft()));
    AddLine(out, "DaysWarning", Num(e.DaysWarning()));
    AddLine(out, "Deleted", Bool(e.Deleted));
    AddLine(out, "MailSent", Bool(e.MailSent));
    AddLine(out, "Desc", htmltags::HtmlEncode(e.Desc()));
    AddLine(out, "DueDate", zorbel::FormatIsoDate(e.DueDate()));
    AddLine(out, "DueTime", zorbel::FormatIsoDateTime(e.DueTime()));
    AddLine(out, "Layer", Num(e.Layer()));
    AddLine(out, "SharedLayerName", SafePlain(e.SharedLayerName));
    AddLine(out, "Email", SafePlain(e.Email));
    AddLine(out, "MinutesWarning", Num(e.MinutesWarning()));
    AddLine(out, "MonthNumber", Num(e.MonthNumber()));
    AddLine(out, "Owner", SafePlain(e.Owner()));
    AddLine(out, "Period", Num(e.Period()));
    AddLine(out, "RecurrenceType", Num(e.RecurrenceType()));
    AddLine(out, "Recurring", Bool(e.Recurring()));
    AddLine(out, "StartDate", zorbel::FormatIsoDate(e.StartDate()));
    AddLine(out, "WeekDays", Num(e.WeekDays()));
    AddLine(out, "SharedEvent", Bool(e.SharedEvent));
    AddLine(out, "ExecFile", Bool(e.ExecFile));
    AddLine(out, "Filename", SafePlain(e.Filename));
    AddLine(out, "WavFile", SafePlain(e.WavFile));
    AddLine(out, "PlayWav", Bool(e.PlayWav));
    AddLine(out, "ShareWithSpecific", Bool(e.ShareWithSpecific));
    AddLine(out, "ShareNames", htmltags::HtmlEncode(e.ShareNames));
    out += "\t</EVENT>\r\n</Zorbel2>";
    return out;
}

EventPtr clsDbXml::TransferXMLToObject(const std::string& block) {
    ErrorTrap trap("TransferXMLToObject", kModule);
    auto e = std::make_shared<clsEvent>();
    for (int i = 0; i < kElementCount; ++i) {
        const Element& el = kElements[i];
        // Element 3 is written as "DayNumber" but searched as "Daynumber"; ExtractBetweenTags
        // ignores case, so both spellings match.
        const std::string name = i == 3 ? "Daynumber" : el.name;
        const std::string value = htmltags::ExtractBetweenTags(block, "<" + name + ">", "</" + name + ">");
        // An element an older file lacks simply keeps its initial value.
        const bool absent = value.empty();
        long number = 0;
        zorbel::Date date = 0;
        bool ok = true;
        switch (el.form) {
            case Form::Int:
            case Form::Long: {
                if (absent) break;
                // Int fields accept the 16-bit range and Long fields the 32-bit range. A failure
                // is passed to the trap, and the field keeps its initial value.
                auto r = el.form == Form::Int ? ReadWhole(value, -32768, 32767) : ReadWhole(value, -2147483648L, 2147483647L);
                if (r) number = r.value();
                else {
                    trap(r.error());
                    ok = false;
                }
                break;
            }
            case Form::Date:
            case Form::DateTime: {
                if (absent) break;
                auto d = zorbel::ParseIsoDateTime(value);
                if (d) date = *d;
                else {
                    trap(MakeError(errs::TypeMismatch));
                    ok = false;
                }
                break;
            }
            default:
                break;
        }
        // A value that failed to convert skips the assignment below, leaving that field untouched.
        if (!ok) continue;
        // The case numbers are positions in kElements.
        switch (i) {
            case 0: e->IDCode = value; break;
            case 1: e->setAlarmSet(value == "-1"); break;
            case 2: e->setAlarmTime(date); break;
            case 3: e->setDaynumber(static_cast<int>(number)); break;
            case 4: e->setDayOfMonth(static_cast<int>(number)); break;
            case 5: e->setDayOfWeek(static_cast<int>(number)); break;
            case 6: e->setDaysLeft(number); break;
            case 7: e->setDaysWarning(static_cast<int>(number)); break;
            case 8: e->Deleted = value == "-1"; break;
            case 9: e->MailSent = value == "-1"; break;
            case 10: e->setDesc(htmltags::HtmlDecode(value)); break;
            case 11: e->setDueDate(date); break;
            case 12: e->setDueTime(date); break;
            case 13: e->setLayer(static_cast<int>(number)); break;
            case 14: e->SharedLayerName = value; break;
            case 15: e->Email = value; break;
            case 16: e->setMinutesWarning(static_cast<int>(number)); break;
            case 17: e->setMonthNumber(static_cast<int>(number)); break;
            case 18: e->setOwner(value); break;
            case 19: e->setPeriod(static_cast<int>(number)); break;
            case 20: e->setRecurrenceType(number); break;
            case 21: e->setRecurring(value == "-1"); break;
            case 22: e->setStartDate(date); break;
            case 23: e->setWeekDays(static_cast<int>(number)); break;
            case 24: e->SharedEvent = value == "-1"; break;
            case 25: e->ExecFile = value == "-1"; break;
            case 26: e->Filename = value; break;
            case 27: e->WavFile = value; break;
            case 28: e->PlayWav = value == "-1"; break;
            case 29: e->ShareWithSpecific = value == "-1"; break;
            case 30: e->ShareNames = htmltags::HtmlDecode(value); break;
            default: break;
        }
    }
    return e;
}

void clsDbXml::LoadDB(const std::string& vDBName, bool NoClear, bool ReadOnly) {
    auto& files = SharedFiles();
    // The file's date is taken before reading, so DatabaseChanged compares against the state that
    // was loaded.
    storeFileDate_ = files.FileExists(vDBName) ? files.FileDate(vDBName) : QDateTime();
    storeFilename_ = vDBName;
    if (!NoClear) AllEvents.clear();

    std::string text;
    bool unreadable = false;
    // A read failure counts as unreadable only when the file exists; a missing file simply gives
    // an empty store.
    if (!files.ReadTextFile(vDBName, text) && files.FileExists(vDBName)) {
        SharedLog().LogError(files.LastError(), "LoadDB", kModule);
        unreadable = true;
    }

    const std::string owner = modZorbel::OwnerSetting();
    const std::string self = IsSharedDB ? owner : std::string();
    // The owner check and the category mapping below apply only to a shared store.
    std::shared_ptr<clsLayers> layers = IsSharedDB ? modZorbel::Layers() : nullptr;
    static const std::string kEnd = "</EVENT>";
    size_t from = 0;
    long blocks = 0;
    while (from < text.size()) {
        // The end tag is searched case-sensitively and the start tag case-blind. A piece without
        // "<EVENT>", such as the "</Zorbel2>" tail after the last event, is skipped.
        size_t cut = text.find(kEnd, from);
        const size_t end = cut == std::string::npos ? text.size() : cut;
        const std::string piece = text.substr(from, end - from);
        from = cut == std::string::npos ? text.size() : cut + kEnd.size();
        if (htmltags::FindNoCase(piece, "<EVENT>") == std::string::npos) continue;
        if (cut == std::string::npos) {
            // A file cut short: the event it ends in lost its later values, and read as it stands it
            // would become an event of the zero date.
            SharedLog().LogError(RunError{errs::InputPastEnd, "The last event of " + vDBName +
                                                                  " is cut short and was not loaded"},
                                 "LoadDB", kModule);
            continue;
        }
        // Every complete block counts, including those dropped below for being deleted or meant
        // for others. A file with only such events is therefore not set aside.
        ++blocks;

        EventPtr e = TransferXMLToObject(piece);
        if (e->Owner() == "Single") e->setOwner(owner);
        if (e->Owner().empty()) e->setOwner(owner);
        if (e->Deleted) continue;
        // An event shared with specific users is kept only when the current owner is among its
        // names.
        if (IsSharedDB && e->ShareWithSpecific && !e->NameInShared(self)) continue;
        if (IsSharedDB && layers) {
            // The category is matched by name to the local index. An unknown name (-1) keeps the
            // stored index.
            const int index = layers->SeekLayerIndex(e->SharedLayerName);
            if (index != -1 && index != e->Layer()) e->setLayer(index);
        }
        // The event is kept as it stands; only the log records the rule problem.
        if (e->Recurring() && !e->RuleProblem().empty())
            SharedLog().LogError(RunError{errs::InvalidCall, "Event " + e->IDCode + " has a recurrence rule that never matches (" +
                                                                 e->RuleProblem() + "); its dates are left alone"},
                                 "LoadDB", kModule);
        AllEvents.push_back(std::move(e));
    }
    // A store that is saved back must not replace a file it could not read with an empty one: such
    // a file is set aside under a dated name and the store starts empty.
    if (!ReadOnly && blocks == 0 && (unreadable || !LooksLikeEventFile(text))) SetAside(vDBName);
}

bool clsDbXml::LooksLikeEventFile(const std::string& text) {
    // An empty store is written as the declaration alone; a file of nothing but blanks is empty too.
    std::string rest = text;
    // Only the first copy of the declaration is removed; any other text left over means the file
    // is not an empty store.
    if (size_t d = rest.find(kDeclaration); d != std::string::npos) rest.erase(d, std::strlen(kDeclaration));
    return rest.find_first_not_of(" \t\r\n") == std::string::npos;
}

void clsDbXml::SetAside(const std::string& file) {
    auto& files = SharedFiles();
    if (!files.FileExists(file)) return;
    const std::string aside = files.SetAsideDated(file);
    if (aside.empty()) {
        SharedLog().LogError(files.LastError(), "LoadDB", kModule);
        return;
    }
    SharedLog().LogError(RunError{errs::InvalidCall, file + " holds no readable event; it was set aside as " + aside +
                                                         " and the store starts empty"},
                         "LoadDB", kModule);
    // The date is cleared. After the move the file is missing, which also reads as a null date, so
    // DatabaseChanged sees no change.
    storeFileDate_ = QDateTime();
}

std::string clsDbXml::FileText() const {
    // With no events, the text is the declaration and CR LF, which LooksLikeEventFile accepts as
    // an empty store.
    std::string out = kDeclaration;
    out += "\r\n";
    for (const EventPtr& e : AllEvents) {
        // Null and deleted events are left out, so deleting an event in memory removes it from the
        // file at the next save.
        if (!e || e->Deleted) continue;
        out += TransferObjectToXML(*e);
        out += "\r\n";
    }
    return out;
}

bool clsDbXml::SaveDB() {
    ErrorTrap trap("SaveDB", kModule);
    auto& files = SharedFiles();
    // The whole file is built first and then takes the old one's place in one step, so a failed save
    // leaves the previous events on disk. A read-only mark on the old file is cleared as before.
    if (files.FileExists(storeFilename_) && files.isReadonly(storeFilename_)) files.MakeReadWrite(storeFilename_);
    // A store with no filename is never written, and the save counts as failed.
    const bool written = !storeFilename_.empty() && files.WriteTextFile(storeFilename_, FileText());
    if (!written) SharedLog().LogEvent("Output file readonly. Unable to write events.");
    // The events store publishes the shared events even when its own write failed; a publishing
    // error goes to the trap.
    if (IsEventsDB) {
        auto pushed = modShared::PushSharedEvents();
        if (!pushed) trap(pushed.error());
    }
    // The date is recorded after writing, so the store's own save is not later taken as an outside
    // change.
    storeFileDate_ = files.FileExists(storeFilename_) ? files.FileDate(storeFilename_) : QDateTime();
    return written;
}

bool clsDbXml::DatabaseChanged() const {
    auto& files = SharedFiles();
    auto dateOf = [&](const std::string& f) { return files.FileExists(f) ? files.FileDate(f) : QDateTime(); };
    // After LoadMultiple, only the listed files are compared. A listed file that was missing (null
    // date) and has since appeared counts as changed.
    if (multiFile_) {
        for (size_t i = 0; i < fileList_.size(); ++i)
            if (dateOf(fileList_[i]) != fileDateList_[i]) return true;
        return false;
    }
    return dateOf(storeFilename_) != storeFileDate_;
}

void clsDbXml::LoadDBIfChanged(const std::string& vDBName) {
    // Reloads with LoadDB's defaults: events are cleared, and the file is not read-only.
    if (DatabaseChanged()) LoadDB(vDBName);
}

long clsDbXml::SeekEventIndex(const std::string& IDCode) const {
    // A linear, exact comparison of codes; the first match wins.
    for (size_t i = 0; i < AllEvents.size(); ++i)
        if (AllEvents[i]->IDCode == IDCode) return static_cast<long>(i);
    return -1;
}

std::string clsDbXml::UniqueIDCode() const {
    // Random codes are tried first. Only after a million clashes does the search switch to
    // counting up from "000000".
    for (int tries = 0; tries < 1000000; ++tries) {
        std::string code = zorbel::RandomIDCode();
        if (SeekEventIndex(code) < 0) return code;
    }
    // A store this full of codes gets the first free one in order, still six digits.
    char buf[16];
    for (int n = 0; n < 1000000; ++n) {
        std::snprintf(buf, sizeof buf, "%06d", n);
        if (SeekEventIndex(buf) < 0) return buf;
    }
    return zorbel::RandomIDCode();
}

void clsDbXml::StoreRecord(const EventPtr& cEvent, bool ForceNewId) {
    if (!cEvent) return;
    // A new code is written into the caller's event itself, which the store then holds by the same
    // pointer.
    if (cEvent->IDCode.empty() || ForceNewId) {
        cEvent->IDCode = UniqueIDCode();
    } else {
        const long index = SeekEventIndex(cEvent->IDCode);
        // An event with the same code is removed and the new one appended, so a replaced event
        // moves to the end of AllEvents.
        if (index >= 0) AllEvents.erase(AllEvents.begin() + index);
    }
    AllEvents.push_back(cEvent);
}

EventPtr clsDbXml::ReadEvent(const std::string& IDCode) const {
    const long index = SeekEventIndex(IDCode);
    // Returns the stored pointer itself, so changes made through it change the store; returns null
    // when the code is absent.
    return index >= 0 ? AllEvents[static_cast<size_t>(index)] : nullptr;
}

void clsDbXml::DeleteRecord(const std::string& IDCode) {
    const long index = SeekEventIndex(IDCode);
    // The event stays in AllEvents, only marked deleted. The file is saved even when the code was
    // not found.
    if (index >= 0) AllEvents[static_cast<size_t>(index)]->Deleted = true;
    SaveDB();
}

Result<void> clsDbXml::WipeDiskFile() {
    if (!SharedFiles().EraseFile(storeFilename_)) return SharedFiles().LastError();
    return {};
}

void clsDbXml::WipeRecordsByOwner(const std::string& Owner) {
    // Reloads from disk first, so unsaved changes in memory are lost before the owner's events are
    // marked.
    LoadDB(storeFilename_);
    for (const EventPtr& e : AllEvents)
        if (SharedText().StringsEqual(e->Owner(), Owner)) e->Deleted = true;
    SaveDB();
}

void clsDbXml::SetAllToSingleUser() {
    // "Single" is the owner that LoadDB turns back into the current owner when the file is next
    // read.
    for (const EventPtr& e : AllEvents) e->setOwner("Single");
    SaveDB();
}

void clsDbXml::WipeAllButThisOwner(const std::string& Owner) {
    // An empty owner changes nothing and saves nothing.
    if (Owner.empty()) return;
    for (const EventPtr& e : AllEvents)
        if (!SharedText().StringsEqual(e->Owner(), Owner)) e->Deleted = true;
    SaveDB();
}

void clsDbXml::RenameOwner(const std::string& OldOwner, const std::string& NewOwner) {
    for (const EventPtr& e : AllEvents)
        if (SharedText().StringsEqual(e->Owner(), OldOwner)) e->setOwner(NewOwner);
    SaveDB();
}

void clsDbXml::LoadMultiple(const std::string& ListFile) {
    auto& files = SharedFiles();
    auto& log = SharedLog();
    fileList_.clear();
    fileDateList_.clear();
    multiFile_ = true;
    // The store is emptied here, once; each LoadDB below appends to it.
    AllEvents = {};

    std::string text;
    // A list file that cannot be read leaves text empty, so no user is loaded.
    files.ReadTextFile(ListFile, text);
    const std::string owner = modZorbel::OwnerSetting();
    const std::string folder = modZorbel::SharedFolder(false);
    size_t from = 0;
    // The "<=" lets a last line without CR LF be read. A trailing CR LF leaves one empty line,
    // which the blank check skips.
    while (from <= text.size()) {
        size_t cut = text.find("\r\n", from);
        const std::string line = text.substr(from, cut == std::string::npos ? std::string::npos : cut - from);
        from = cut == std::string::npos ? text.size() + 1 : cut + 2;
        if (line.find_first_not_of(' ') == std::string::npos) continue;
        log.LogEvent("Found shared database " + line);
        if (SharedText().StringsEqual(line, owner)) {
            log.LogEvent("Not loading - belongs to current user (" + owner + ")");
            continue;
        }
        if (!zorbel::IsValidUserId(line)) {
            log.LogEvent("Not loading - '" + line + "' is not a valid user ID");
            continue;
        }
        const std::string file = folder + zorbel::SharedFileName(line);
        if (files.FileExists(file)) {
            log.LogEvent("Loading from " + file);
            fileList_.push_back(file);
            fileDateList_.push_back(files.FileDate(file));
            LoadDB(file, true, true);
        } else {
            fileList_.push_back(file);
            // A missing file is listed with a null date, so DatabaseChanged notices when it
            // appears.
            fileDateList_.push_back(QDateTime());
            log.LogEvent(file + " not found. Setting null refresh date.");
        }
    }
    log.LogEvent("Setting Database filename to Shared_" + owner + ".xml");
    // Saving now goes to the current owner's own shared file in the shared folder, not to any file
    // that was loaded.
    storeFilename_ = folder + zorbel::SharedFileName(owner);
}
