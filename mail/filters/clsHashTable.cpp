#include "mail/filters/clsHashTable.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

#include "mail/filters/HundredthTexts.h"
#include "platform/CodePage.h"
#include "platform/ProgramFolder.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"

namespace hash_library {

std::string LibraryFileName() { return "libHash.so"; }

Result<clsHashTable::HashFunction> BoundCHash() {
    static clsHashTable::HashFunction bound = nullptr;
    static std::unique_ptr<QLibrary> library;
    if (bound) return bound;
    const std::string file = LibraryFileName();
    const std::string dir = platform::LibraryFolder();
    const QString path = QFile::decodeName((dir + "/" + file).c_str());
    if (!dir.empty() && QFileInfo::exists(path)) {
        auto lib = std::make_unique<QLibrary>(path);
        if (!lib->load()) return RunError{48, "Error in loading DLL " + file};
        auto fn = reinterpret_cast<clsHashTable::HashFunction>(lib->resolve("cHash"));
        if (!fn) return RunError{453, "Can't find DLL entry point cHash in " + file};
        library = std::move(lib);
        bound = fn;
        return bound;
    }
    return RunError{errs::FileNotFound, "File not found: " + file};
}

}  // namespace hash_library

namespace {

const std::string kEmpty;

// Elapsed seconds rounded to two decimals, as the log lines give them.
std::string SecondsText(const QElapsedTimer& timer) {
    double s = std::nearbyint(double(timer.elapsed()) / 10.0) / 100.0;
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, s, std::chars_format::general);
    return std::string(buf, r.ptr);
}

bool IsBlank(char c) { return c == ' '; }

// A value text of a record line: everything before the comma, blanks ignored.
bool ParseValue(std::string_view text, float& out) {
    std::string digits;
    digits.reserve(text.size());
    for (char c : text)
        if (!IsBlank(c) && c != '\t') digits += c;
    if (digits.empty()) return false;
    const char* b = digits.data();
    const char* e = b + digits.size();
    if (*b == '+') ++b;
    double d = 0;
    auto r = std::from_chars(b, e, d, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != e) return false;
    if (!std::isfinite(d) || std::fabs(d) > 3.4028234663852886e38) return false;
    out = float(d);
    return true;
}

// The count line read the way a numeric prefix of a text is read: blanks and line breaks skipped,
// reading stops at the first character that is no part of a number.
double NumericPrefix(std::string_view text) {
    std::string n;
    bool sawDigit = false, sawPoint = false, sawExp = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        if ((c == '-' || c == '+') && (n.empty() || (sawExp && (n.back() == 'e')))) {
            n += c;
        } else if (c >= '0' && c <= '9') {
            n += c;
            sawDigit = true;
        } else if (c == '.' && !sawPoint && !sawExp) {
            n += c;
            sawPoint = true;
        } else if ((c == 'e' || c == 'E') && sawDigit && !sawExp) {
            n += 'e';
            sawExp = true;
        } else {
            break;
        }
    }
    while (!n.empty() && (n.back() == 'e' || n.back() == '-' || n.back() == '+')) n.pop_back();
    double d = 0;
    const char* b = n.data();
    if (!n.empty() && *b == '+') ++b;
    std::from_chars(b, n.data() + n.size(), d, std::chars_format::general);
    return d;
}

}  // namespace

clsHashTable::clsHashTable() {
    Result<HashFunction> fn = hash_library::BoundCHash();
    if (fn.ok()) hash_ = fn.value();
}

clsHashTable::clsHashTable(HashFunction hash) : hash_(hash) {}

clsHashTable::~clsHashTable() { ClearArrays(); }

namespace {

std::string ShortestSingleText(float value) {
    char buf[64];
    if (value == 0) return "0";
    // Whole numbers (the counts) are written as they are.
    if (std::fabs(value) < 1e7f && value == std::trunc(value))
        return std::to_string(static_cast<long long>(value));
    for (int precision = 1; precision <= 7; ++precision) {
        auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, precision);
        float back = 0;
        std::from_chars(buf, r.ptr, back, std::chars_format::general);
        if (back == value || precision == 7) return std::string(buf, r.ptr);
    }
    return "0";
}

}  // namespace

std::string clsHashTable::SingleText(float value) {
    // The word table's probabilities are rounded to hundredths.
    static const HundredthTexts hundredths(ShortestSingleText);
    const std::string* known = hundredths.Find(value);
    return known ? *known : ShortestSingleText(value);
}

bool clsHashTable::IsClean(std::string_view key) {
    if (!key.empty() && (key.front() == ' ' || key.back() == ' ')) return false;
    unsigned char high = 0;
    for (unsigned char c : key) {
        if (c < 0x20) return false;
        high |= c;
    }
    return high < 0x80 || platform::IsUtf8(key);
}

std::string clsHashTable::CleanKey(std::string_view key) {
    size_t b = 0, e = key.size();
    bool control = false;
    for (unsigned char c : key)
        if (c < 0x20) { control = true; break; }
    std::string k;
    if (control) {
        k.reserve(key.size());
        for (unsigned char c : key)
            if (c >= 0x20) k += char(c);
        b = 0;
        e = k.size();
        while (b < e && k[b] == ' ') ++b;
        while (e > b && k[e - 1] == ' ') --e;
        return platform::SystemText(std::string_view(k).substr(b, e - b));
    }
    while (b < e && key[b] == ' ') ++b;
    while (e > b && key[e - 1] == ' ') --e;
    // A header without a charset gives bytes that are not UTF-8; the table file is read back as the
    // system's text, so the key is that text from the start and a reload finds its own record.
    return platform::SystemText(key.substr(b, e - b));
}

// ---- hashing ----

Result<int32_t> clsHashTable::HashKey(const char* key, int32_t buckets) const {
    HashFunction fn = hash_;
    if (!fn) {
        Result<HashFunction> bound = hash_library::BoundCHash();
        if (!bound.ok()) return bound.error();
        fn = bound.value();
        const_cast<clsHashTable*>(this)->hash_ = fn;
    }
    // The key is handed over NUL-terminated, as the library reads it.
    int32_t h = fn(key, buckets);
    if (buckets > 0 && (h < 0 || h >= buckets)) return MakeError(errs::SubscriptRange);
    return h;
}

int32_t clsHashTable::Hashed(const char* text) const {
    // The bound function straight away; anything else (not bound yet, a result out of range) goes
    // the way that binds and reports.
    if (hash_) {
        const int32_t h = hash_(text, BucketCount);
        if (BucketCount <= 0 || (h >= 0 && h < BucketCount)) return h;
    }
    Result<int32_t> h = HashKey(text, BucketCount);
    if (h.ok()) return h.value();
    ErrorTrap("HashKey", "clsHashTable")(h.error());
    return 0;
}

int32_t clsHashTable::FirstLevel(const std::string& key) const { return Hashed(key.c_str()); }

int32_t clsHashTable::Bucket(int32_t h1) const {
    // The first-level hash in decimal, as its text would be, without making a string of it.
    char text[16];
    *std::to_chars(text, text + sizeof text - 1, h1).ptr = '\0';
    return Hashed(text);
}

// ---- sizing ----

void clsHashTable::Init(int32_t buckets, int32_t capacity) {
    Initialised = true;
    BucketCount = buckets;
    GrowthFactor = 1.5f;
    HighWater = 0;
    // A table sized again and again (the scratch table of each message scored) keeps its arrays
    // unless they are far larger than wanted now (left by a huge message).
    auto oversized = [](const auto& v, size_t wanted) { return v.capacity() > 4 * wanted + 4096; };
    if (oversized(Buckets, size_t(buckets)) || oversized(RecKeys, size_t(capacity) + 1)) ClearArrays();
    if (oversized(Nodes.NextFree, size_t(capacity) + 1)) Nodes = clsHashNodes();
    Buckets.assign(size_t(buckets), 0);
    const size_t n = size_t(capacity) + 1;
    const size_t held = RecKeys.size();
    if (held >= n && NextRec.size() == held && RecHash.size() == held && RecValues.size() == held) {
        // Only the records written since the arrays were last emptied hold anything; the keys keep
        // their room for the next ones. Arrays longer than wanted are kept too: a message's header
        // and then the whole message are sized one after the other, and making the arrays again
        // for each would cost more than the scoring.
        const size_t used = std::min(size_t(Touched) + 1, held);
        std::fill_n(NextRec.begin(), used, 0);
        std::fill_n(RecHash.begin(), used, 0);
        std::fill_n(RecValues.begin(), used, 0.0f);
        for (size_t i = 0; i < used; ++i) RecKeys[i].clear();
    } else {
        NextRec.assign(n, 0);
        RecHash.assign(n, 0);
        RecKeys.assign(n, std::string());
        RecValues.assign(n, 0.0f);
    }
    Touched = 0;
    MaxRecords = capacity;
    Nodes.Init(capacity, 1.5f);
}

void clsHashTable::EnsureSized() {
    // A table whose arrays were released is as unusable as one never sized: size it again rather
    // than index arrays that are gone.
    if (!Initialised || Buckets.empty()) InitStandard();
}

void clsHashTable::ClearArrays() {
    std::vector<int32_t>().swap(Buckets);
    std::vector<int32_t>().swap(NextRec);
    std::vector<int32_t>().swap(RecHash);
    std::vector<std::string>().swap(RecKeys);
    std::vector<float>().swap(RecValues);
    Touched = 0;
    // Nothing is left to visit or to hold.
    MaxRecords = 0;
    HighWater = 0;
}

void clsHashTable::HashClear() {
    Initialised = false;
    ClearArrays();
}

// ---- records by number ----

std::string clsHashTable::RecString(int32_t Index) const { return RecKey(Index); }

const std::string& clsHashTable::RecKey(int32_t Index) const {
    if (Index < 1 || Index > MaxRecords || size_t(Index) >= RecKeys.size()) return kEmpty;
    return RecKeys[size_t(Index)];
}

float clsHashTable::RecValue(int32_t Index) const {
    if (Index < 1 || Index > MaxRecords || size_t(Index) >= RecValues.size()) return 0;
    return RecValues[size_t(Index)];
}

void clsHashTable::ChangeValue(int32_t Index, float NewValue) {
    if (Index < 1 || Index > MaxRecords || size_t(Index) >= RecValues.size()) return;
    RecValues[size_t(Index)] = NewValue;
    Touched = std::max(Touched, Index);
}

// ---- inserting ----

void clsHashTable::InsertAt(int32_t h1, const std::string& key, float value) { InsertAt(h1, Bucket(h1), key, value); }

void clsHashTable::InsertAt(int32_t h1, int32_t h2, const std::string& key, float value) {
    int32_t i = Nodes.Alloc();
    if (i > MaxRecords) {
        int32_t grown = std::max(Nodes.Capacity(), i);
        NextRec.resize(size_t(grown) + 1, 0);
        RecHash.resize(size_t(grown) + 1, 0);
        RecKeys.resize(size_t(grown) + 1);
        RecValues.resize(size_t(grown) + 1, 0.0f);
        MaxRecords = grown;
    }
    NextRec[size_t(i)] = Buckets[size_t(h2)];
    Buckets[size_t(h2)] = i;
    RecHash[size_t(i)] = h1;
    RecKeys[size_t(i)] = key;
    RecValues[size_t(i)] = value;
    if (i > HighWater) HighWater = i;
    Touched = std::max(Touched, i);
}

void clsHashTable::InsertRecord(const std::string& RecVal, float NewValue) {
    EnsureSized();
    std::string cleaned;
    const std::string& key = Cleaned(RecVal, cleaned);
    if (key.empty()) return;   // "" marks a free record; such a key could never be found again
    InsertAt(FirstLevel(key), key, NewValue);
}

void clsHashTable::AddRecord(const std::string& RecVal, float amount) {
    EnsureSized();
    std::string cleaned;
    const std::string& key = Cleaned(RecVal, cleaned);
    if (key.empty()) return;
    const int32_t h1 = FirstLevel(key);
    const int32_t h2 = Bucket(h1);
    const int32_t i = FindInBucket(key, h2);
    if (i == 0)
        InsertAt(h1, h2, key, amount);
    else
        RecValues[size_t(i)] += amount;
}

void clsHashTable::InsertHash(int32_t h1, const std::string& key, int ChangeToValue) {
    // A record holding -1 reads as no record, as a lookup reports it.
    const int32_t h2 = Bucket(h1);
    const int32_t i = Buckets.empty() ? 0 : FindInBucket(key, h2);
    if (i == 0 || RecValues[size_t(i)] == -1) {
        InsertAt(h1, h2, key, 1);
        return;
    }
    float& v = RecValues[size_t(i)];
    if (ChangeToValue == 0) {
        v = 1;
    } else {
        v += float(ChangeToValue);
        if (v < 0) v = 0;
    }
}

void clsHashTable::AlterValue(const std::string& Rec, int ChangeToValue) {
    EnsureSized();
    std::string cleaned;
    const std::string& key = Cleaned(Rec, cleaned);
    if (key.empty()) return;
    InsertHash(FirstLevel(key), key, ChangeToValue);
}

// ---- lookups ----

int32_t clsHashTable::FindIndex(const std::string& key, int32_t h1) const {
    return Buckets.empty() ? 0 : FindInBucket(key, Bucket(h1));
}

int32_t clsHashTable::FindInBucket(const std::string& key, int32_t h2) const {
    int32_t i = Buckets[size_t(h2)];
    while (i != 0 && RecKeys[size_t(i)] != key) i = NextRec[size_t(i)];
    return i;
}

clsHashRec clsHashTable::FindClean(const std::string& key, int32_t h1) {
    clsHashRec r;
    const int32_t i = FindIndex(key, h1);
    if (i != 0) {
        r.Rec = key;
        r.Value = RecValues[size_t(i)];
        r.p = i;
    }
    return r;
}

clsHashRec clsHashTable::FindRec(const std::string& RecVal, int32_t KeyVal) {
    if (Buckets.empty()) return clsHashRec();
    std::string cleaned;
    const std::string& key = Cleaned(RecVal, cleaned);
    if (KeyVal == 0) KeyVal = FirstLevel(key);
    return FindClean(key, KeyVal);
}

clsHashRec clsHashTable::HashFind(const std::string& Rec) {
    EnsureSized();
    return FindRec(Rec);
}

float clsHashTable::FindValue(const std::string& Rec) {
    EnsureSized();
    if (Buckets.empty()) return -1;
    std::string cleaned;
    const std::string& key = Cleaned(Rec, cleaned);
    const int32_t i = FindIndex(key, FirstLevel(key));
    return i == 0 ? -1.0f : RecValues[size_t(i)];
}

int32_t clsHashTable::RecIndex(const std::string& RecVal) {
    clsHashRec r = FindRec(RecVal);
    return r.p == 0 ? -1 : r.p;
}

// ---- deleting ----

void clsHashTable::Delete(int32_t KeyVal) {
    if (Buckets.empty()) {
        Raise(1, "CHash.Delete");
        return;
    }
    UnlinkFirst(Bucket(KeyVal), [&](int32_t i) { return RecHash[size_t(i)] == KeyVal; });
}

void clsHashTable::HashDelete(const std::string& Rec) {
    EnsureSized();
    // By the key itself, not only its first-level hash: two keys that share a hash must not take
    // each other's record with them.
    std::string cleaned;
    const std::string& key = Cleaned(Rec, cleaned);
    const int32_t h1 = FirstLevel(key);
    UnlinkFirst(Bucket(h1), [&](int32_t i) { return RecKeys[size_t(i)] == key; });
}

template <class Match>
void clsHashTable::UnlinkFirst(int32_t h2, Match match) {
    int32_t prev = 0;
    int32_t i = Buckets[size_t(h2)];
    while (i != 0 && !match(i)) {
        prev = i;
        i = NextRec[size_t(i)];
    }
    if (i == 0) {
        Raise(1, "CHash.Delete");
        return;
    }
    Unlink(h2, prev, i);
}

void clsHashTable::Unlink(int32_t h2, int32_t prev, int32_t i) {
    if (prev == 0)
        Buckets[size_t(h2)] = NextRec[size_t(i)];
    else
        NextRec[size_t(prev)] = NextRec[size_t(i)];
    NextRec[size_t(i)] = 0;
    Nodes.Free(i);
    RecKeys[size_t(i)].clear();
    RecValues[size_t(i)] = 0;
}

void clsHashTable::Raise(long code, const std::string& source) const {
    const char* text = code == 1 ? "Key not found" : code == 2 ? "Duplicate key" : "";
    // The platform's base for application-defined errors, as a signed 32-bit number.
    long number = long(int32_t(uint32_t(0x80040000u) + 512u + uint32_t(code)));
    ErrorTrap("Raise", "clsHashTable")(RunError{number, std::string(text) + ": " + source + " "});
}

// ---- files ----

bool clsHashTable::WriteHashTable(const std::string& Filename) {
    ErrorTrap trap("WriteHashTable", "clsHashTable");
    cSharedFileSubs& files = SharedFiles();
    if (files.FileExists(Filename)) files.MakeReadWrite(Filename);
    std::string text;
    text.reserve(size_t(HighWater) * 24 + 32);
    text += "Count, String\r\n";
    text += ' ';
    text += std::to_string(NumberMails);
    text += " \r\n";
    for (int32_t i = 1; i <= HighWater && size_t(i) < RecKeys.size(); ++i) {
        const std::string& key = RecKeys[size_t(i)];
        if (key.empty()) continue;
        float v = RecValues[size_t(i)];
        if (!(v < 0)) text += ' ';
        text += SingleText(v);
        text += " , ";
        text += key;
        text += "\r\n";
    }
    bool written = files.WriteTextFile(Filename, text);
    if (!written) trap(files.LastError().number ? files.LastError() : MakeError(errs::PathFileAccess));
    SharedDelay().newDoEvents();
    return written;
}

clsHashTable::LoadOutcome clsHashTable::LoadTable(const std::string& Filename, Holds holds) {
    ErrorTrap trap("LoadTable", "clsHashTable");
    cSharedFileSubs& files = SharedFiles();
    if (!files.FileExists(Filename)) return LoadOutcome::Missing;
    QElapsedTimer timer;
    timer.start();
    std::string text;
    if (!files.LoadTextFile(Filename, text)) {
        trap(files.LastError().number ? files.LastError() : MakeError(errs::PathFileAccess));
        return LoadOutcome::Unreadable;
    }
    // Lines end in CR LF as written here, or in CR or LF alone where the file was written or edited
    // elsewhere; all three are read alike.
    auto lineEnd = [&text](size_t from) {
        const size_t p = text.find_first_of("\r\n", from);
        return p;
    };
    auto nextLine = [&text](size_t end) { return end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1); };
    if (!Initialised || Buckets.empty()) {
        const int32_t crs = int32_t(std::count(text.begin(), text.end(), '\r'));
        const int32_t lfs = int32_t(std::count(text.begin(), text.end(), '\n'));
        const int32_t n = std::max(crs, lfs);
        Init(n + 1000, 2 * (n + 1000));
    }
    const size_t end1 = lineEnd(0);
    const size_t end2 = end1 == std::string::npos ? std::string::npos : lineEnd(nextLine(end1));
    if (end2 == std::string::npos) {
        // Without a title line and a count line there is nothing to read, and no load to report;
        // but text that is not even the start of a table is no table at all.
        const std::string_view head = std::string_view(text).substr(0, end1);
        const bool blank = text.find_first_not_of(" \t\r\n") == std::string::npos;
        if (blank || head.substr(0, 13) == "Count, String") return LoadOutcome::Loaded;
        trap(RunError{errs::TypeMismatch, "No word table records in " + Filename});
        return LoadOutcome::Unreadable;
    }
    {
        const size_t countStart = nextLine(end1);
        double count = NumericPrefix(std::string_view(text).substr(countStart, end2 - countStart));
        double rounded = std::nearbyint(count);
        int32_t n = rounded > 2147483647.0 || rounded < -2147483648.0 ? 0 : int32_t(rounded);
        const int32_t numberMails = n == 0 && holds == Holds::Values ? 1 : n;

        size_t added = 0;
        bool holdsText = false;
        size_t start = nextLine(end2);
        for (;;) {
            const size_t end = start < text.size() ? lineEnd(start) : std::string::npos;
            if (end == std::string::npos) {
                // A last line without its end is not taken, but it is text.
                if (start < text.size() && text.find_first_not_of(" \t", start) != std::string::npos) holdsText = true;
                break;
            }
            std::string_view line(text.data() + start, end - start);
            start = nextLine(end);
            if (line.find_first_not_of(" \t") != std::string_view::npos) holdsText = true;
            size_t comma = line.find(',');
            if (comma == std::string_view::npos) continue;
            float value = 0;
            if (!ParseValue(line.substr(0, comma), value)) {
                trap(errs::TypeMismatch);
                continue;
            }
            // Tables written before keys were the system's text hold Windows-1252 words, some of
            // them beside the same word in UTF-8: cleaned like any key they meet the words counted
            // since, and counts of one word are added into one record.
            const std::string raw(line.substr(comma + 1));
            if (holds == Holds::Counts)
                AddRecord(raw, value);
            else
                InsertRecord(raw, value);
            ++added;
        }
        if (added == 0 && holdsText) {
            // Text that yields no record is a file this reader does not understand: counting on
            // from an empty table would write over everything it holds.
            trap(RunError{errs::TypeMismatch, "No word table records in " + Filename});
            return LoadOutcome::Unreadable;
        }
        NumberMails = numberMails;
    }
    SharedLog().AddAction("Hashtable loaded " + Filename + " in " + SecondsText(timer) + " seconds.");
    return LoadOutcome::Loaded;
}
