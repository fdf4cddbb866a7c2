/*
 * Reads the fixed 498-byte records of the earlier event files into events, and can also lay one
 * event out in that format. Each record is decoded at fixed offsets as little-endian 16- and
 * 32-bit integers, little-endian doubles and blank-padded text. LoadDB splits the file's bytes
 * into records and fills in owner, category name and sound for each event. It keeps the events not
 * marked deleted in AllEvents. ExportToXML hands those events to an XML store and saves it, so
 * ConvertLegacy is LoadDB followed by ExportToXML on one clsDB2.
 */
#include "reminders/engine/clsDB2.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "reminders/engine/clsDbXml.h"
#include "reminders/engine/clsLayers.h"
#include "reminders/engine/clsSounds.h"
#include "reminders/engine/modZorbel.h"
#include "shared/ErrorTrap.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"

namespace {

constexpr const char* kModule = "clsDB2";

// Where each field lies in a record.
enum Offset : size_t {
    // Byte offsets from the record's start; each field ends where the next begins, so Desc spans
    // bytes 18..217 and Email spans 450..497, the last byte of a 498-byte record. Bytes 224..231
    // are read by nothing and written as zeros.
    oDeleted = 0, oDueDate = 2, oDueTime = 10, oDesc = 18, oRecurring = 218, oDaysWarning = 220,
    oMinutesWarning = 222, oReserved = 224, oIDCode = 232, oRecurrenceType = 244, oAlarmSet = 246,
    oWeekDays = 248, oDayOfMonth = 250, oMonthNumber = 252, oDaynumber = 254, oDayOfWeek = 256,
    oStartDate = 258, oPeriod = 266, oDaysLeft = 268, oLayer = 272, oOwner = 274, oSharedEvent = 288,
    oAlarmTime = 290, oExecFile = 298, oFilename = 300, oEmail = 450
};

// Low byte first, taken as signed: the bytes FF FF give -1, the value the stored booleans hold for
// true.
int16_t I16(const unsigned char* r, size_t at) { return static_cast<int16_t>(r[at] | (r[at + 1] << 8)); }
int32_t I32(const unsigned char* r, size_t at) {
    return static_cast<int32_t>(static_cast<uint32_t>(r[at]) | static_cast<uint32_t>(r[at + 1]) << 8 |
                                static_cast<uint32_t>(r[at + 2]) << 16 | static_cast<uint32_t>(r[at + 3]) << 24);
}
// The loop runs from the last byte down to the first, so the byte at `at` ends up lowest, giving a
// little-endian IEEE double.
double F64(const unsigned char* r, size_t at) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | r[at + static_cast<size_t>(i)];
    const double d = std::bit_cast<double>(bits);
    // A damaged date would send the recurrence rules on an endless walk; it reads as the zero date.
    if (!std::isfinite(d) || d < -657434.0 || d >= 2958466.0) return zorbel::ZeroDate;
    return d;
}
// Copies width bytes as they stand. With cutAtNul, the text ends at the first zero byte; without
// it, zero bytes stay in the text. Only spaces are trimmed from both ends, and a field of nothing
// but spaces gives "".
std::string Text(const unsigned char* r, size_t at, size_t width, bool cutAtNul) {
    std::string s(reinterpret_cast<const char*>(r + at), width);
    if (cutAtNul) {
        const size_t nul = s.find('\0');
        if (nul != std::string::npos) s.erase(nul);
    }
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Only the low 16 bits are kept, so a value outside the int16 range wraps; -1 becomes FF FF.
void Put16(std::string& r, size_t at, long v) {
    r[at] = static_cast<char>(v & 0xFF);
    r[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& r, size_t at, long v) {
    for (size_t i = 0; i < 4; ++i) r[at + i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
}
void PutF64(std::string& r, size_t at, double d) {
    const uint64_t bits = std::bit_cast<uint64_t>(d);
    for (size_t i = 0; i < 8; ++i) r[at + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}
// Shorter text is padded with spaces and longer text is cut at width. No terminating zero is
// written, so a field the text fills completely reads back whole.
void PutText(std::string& r, size_t at, size_t width, const std::string& s) {
    for (size_t i = 0; i < width; ++i) r[at + i] = i < s.size() ? s[i] : ' ';
}
// True is stored as -1 (all bits set), and the readers take any non-zero value as true.
long Bool16(bool b) { return b ? -1 : 0; }

}  // namespace

// Rounds the byte count to the nearest whole record. For example, 600 bytes is 1 record plus 102
// bytes, giving 1. 747 bytes is 1 plus 249 (exactly half) with an odd whole count, giving 2. 1245
// bytes is 2 plus 249, which stays 2.
long clsDB2::RecordsInLength(std::uint64_t length) {
    const std::uint64_t whole = length / kRecordLength;
    const std::uint64_t rest = length % kRecordLength;
    // 498 is even, so a remainder of exactly half a record is a tie that goes to the even count.
    if (rest * 2 > kRecordLength || (rest * 2 == kRecordLength && whole % 2 == 1)) return static_cast<long>(whole + 1);
    return static_cast<long>(whole);
}

// Every field is taken straight from the bytes. Owner, SharedLayerName and the sound are left for
// LoadDB to settle.
EventPtr clsDB2::TransferTypeToObject(const unsigned char* r) {
    auto e = std::make_shared<clsEvent>();
    e->Deleted = I16(r, oDeleted) != 0;
    e->setDueDate(F64(r, oDueDate));
    e->setDueTime(F64(r, oDueTime));
    e->setDesc(Text(r, oDesc, 200, false));
    e->setRecurring(I16(r, oRecurring) != 0);
    e->setDaysWarning(I16(r, oDaysWarning));
    e->setMinutesWarning(I16(r, oMinutesWarning));
    e->IDCode = Text(r, oIDCode, 12, false);
    e->setRecurrenceType(I16(r, oRecurrenceType));
    e->setAlarmSet(I16(r, oAlarmSet) != 0);
    e->setWeekDays(I16(r, oWeekDays));
    e->setDayOfMonth(I16(r, oDayOfMonth));
    e->setMonthNumber(I16(r, oMonthNumber));
    e->setDaynumber(I16(r, oDaynumber));
    e->setDayOfWeek(I16(r, oDayOfWeek));
    e->setStartDate(F64(r, oStartDate));
    e->setPeriod(I16(r, oPeriod));
    e->setDaysLeft(I32(r, oDaysLeft));
    e->setLayer(I16(r, oLayer));
    e->setOwner(Text(r, oOwner, 14, false));
    e->SharedEvent = I16(r, oSharedEvent) != 0;
    e->setAlarmTime(F64(r, oAlarmTime));
    e->ExecFile = I16(r, oExecFile) != 0;
    e->Filename = Text(r, oFilename, 150, true);
    e->Email = Text(r, oEmail, 48, true);
    return e;
}

// The record starts as all zeros, so the unused bytes 224..231 stay zero. Each text field is
// space-padded to its width.
std::string clsDB2::TransferObjectToType(const clsEvent& e) {
    std::string r(kRecordLength, '\0');
    Put16(r, oDeleted, Bool16(e.Deleted));
    PutF64(r, oDueDate, e.DueDate());
    PutF64(r, oDueTime, e.DueTime());
    PutText(r, oDesc, 200, e.Desc());
    Put16(r, oRecurring, Bool16(e.Recurring()));
    Put16(r, oDaysWarning, e.DaysWarning());
    Put16(r, oMinutesWarning, e.MinutesWarning());
    PutText(r, oIDCode, 12, e.IDCode);
    Put16(r, oRecurrenceType, e.RecurrenceType());
    Put16(r, oAlarmSet, Bool16(e.AlarmSet()));
    Put16(r, oWeekDays, e.WeekDays());
    Put16(r, oDayOfMonth, e.DayOfMonth());
    Put16(r, oMonthNumber, e.MonthNumber());
    Put16(r, oDaynumber, e.Daynumber());
    Put16(r, oDayOfWeek, e.DayOfWeek());
    PutF64(r, oStartDate, e.StartDate());
    Put16(r, oPeriod, e.Period());
    Put32(r, oDaysLeft, e.DaysLeft());
    Put16(r, oLayer, e.Layer());
    PutText(r, oOwner, 14, e.Owner());
    Put16(r, oSharedEvent, Bool16(e.SharedEvent));
    PutF64(r, oAlarmTime, e.AlarmTime());
    Put16(r, oExecFile, Bool16(e.ExecFile));
    PutText(r, oFilename, 150, e.Filename);
    PutText(r, oEmail, 48, e.Email);
    return r;
}

void clsDB2::LoadDB(const std::string& vDBName, bool NoClear, bool ReadOnly) {
    auto& files = SharedFiles();
    auto& log = SharedLog();
    fileName_ = vDBName;
    // With NoClear, the records are appended to the events already held.
    if (!NoClear) AllEvents.clear();

    clsSounds sounds;
    // The sound list is read once, before any record, and consulted for each event by its IDCode.
    sounds.Initialise();

    // Opening for reading and writing made a missing file, empty; read-only opening does not.
    const bool exists = files.FileExists(vDBName);
    if (!exists && !ReadOnly && !files.WriteTextFile(vDBName, std::string()))
        log.LogEvent(files.LastError().description + " in OpenDB");
    std::string bytes;
    if (exists && !files.LoadTextFile(vDBName, bytes)) log.LogEvent(files.LastError().description + " in OpenDB");
    // A missing file leaves bytes empty, so no record is read.
    if (!exists && ReadOnly) log.LogEvent(std::string(RunErrorText(errs::FileNotFound)) + " in OpenDB");

    const long records = RecordsInLength(bytes.size());
    // A last record the file holds only in part reads as if the rest were zero bytes.
    bytes.resize(static_cast<size_t>(records) * kRecordLength, '\0');
    const std::string owner = modZorbel::OwnerSetting();
    auto layers = modZorbel::Layers();
    for (long n = 0; n < records; ++n) {
        const auto* rec = reinterpret_cast<const unsigned char*>(bytes.data()) + static_cast<size_t>(n) * kRecordLength;
        EventPtr e = TransferTypeToObject(rec);
        // An owner of "Single", like an empty one, is replaced by the configured owner.
        if (e->Owner() == "Single") e->setOwner(owner);
        if (e->Owner().empty()) e->setOwner(owner);
        // When the category index has no name, the error is logged and SharedLayerName keeps its
        // initial value.
        auto name = layers->Layer(e->Layer());
        if (name)
            e->SharedLayerName = name.value();
        else
            log.LogError(name.error(), "LoadDB", kModule);
        // The old records kept no sound of their own; an event listed in the sound list plays it.
        if (sounds.Listed(e->IDCode)) {
            e->WavFile = sounds.GetWavName(e->IDCode);
            e->PlayWav = true;
        } else {
            e->WavFile.clear();
        }
        // Deleted records are still decoded and filled but are not kept.
        if (!e->Deleted) AllEvents.push_back(std::move(e));
    }
}

void clsDB2::ExportToXML(const std::string& XMLFilename) {
    ErrorTrap trap("ExportToXML", kModule);
    // A shared store is never exported; the method returns before writing anything.
    if (IsSharedDB) return;
    clsDbXml store;
    store.SetDBFilename(XMLFilename);
    store.IsEventsDB = IsEventsDB;
    store.IsExpiredDB = IsExpiredDB;
    store.IsSharedDB = false;
    // ForceNewId is false, so each event keeps its IDCode. An event with an empty code gets a new
    // one. A repeated code replaces the event stored earlier under it.
    for (const EventPtr& e : AllEvents) store.StoreRecord(e, false);
    // A failed save is reported through the trap as PermissionDenied, naming the file.
    if (!store.SaveDB()) trap(RunError{errs::PermissionDenied, "Cannot write " + XMLFilename});
    const std::string data = modZorbel::Settings().sGet("DataPath", Variant(modZorbel::RuntimePath())).toString();
    // The sound list file lies in the DataPath setting's folder, or in the runtime path when the
    // setting is absent. It is erased after the export.
    SharedFiles().EraseFile(SharedFiles().AddSlashIfMissing(data) + "EventWavs.ini");
}

namespace modZorbel {
// LoadDB runs with its defaults (not read-only), so a missing legacy file is created empty and the
// XML file is saved without events.
void ConvertLegacy(const std::string& legacyFile, const std::string& xmlFile, bool expired) {
    clsDB2 db;
    db.IsEventsDB = !expired;
    db.IsExpiredDB = expired;
    db.LoadDB(legacyFile);
    db.ExportToXML(xmlFile);
}
}  // namespace modZorbel
