#pragma once
// The string-to-number table behind the spam classifier: the word table of spam probabilities, the
// good and spam token counts and the scratch table of one message. Records live in parallel arrays
// indexed by record number (1-based, 0 = none) and are chained per bucket; new records head their
// chain, so of two records with one key the newer one is found. The bucket of a key comes from the
// hash library's cHash, applied to the key and then to that first result written in decimal.
//
// Table file: "Count, String", the message count line (" 57 "), then one line " <value> , <key>"
// per record in record order, lines ended by CR LF, text as the system's text (UTF-8;
// words of tables written before are Windows-1252 and read as such).
//
// Keys never hold control characters or surrounding blanks and are always the system's text (a
// byte that is not UTF-8 read as its Windows-1252 character): every key is cleaned the same way
// when it is stored, looked up and read from a file, so message text can never break a file's lines
// and every key read back from a file matches the key that was written.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mail/filters/clsHashNodes.h"
#include "mail/filters/clsHashRec.h"
#include "platform/Result.h"

class clsHashTable {
public:
    using HashFunction = int32_t (*)(const char* key, int32_t count);

    // Bound to the hash library's cHash; tests may hand in a function of their own.
    clsHashTable();
    explicit clsHashTable(HashFunction hash);
    ~clsHashTable();   // releases the arrays and the allocator
    clsHashTable(const clsHashTable&) = delete;
    clsHashTable& operator=(const clsHashTable&) = delete;

    // ---- public fields ----
    int32_t MaxRecords = 0;   // record capacity (upper index of the record arrays)
    int32_t HighWater = 0;    // highest record number handed out so far
    int32_t NumberMails = 0;  // messages counted into the table (the file's count line)

    // ---- records by number (1..MaxRecords; others give "" and 0) ----
    std::string RecString(int32_t Index) const;
    const std::string& RecKey(int32_t Index) const;   // the same without a copy
    float RecValue(int32_t Index) const;
    void ChangeValue(int32_t Index, float NewValue);

    // ---- files ----
    // Replaces the file with a complete new one; false (logged, the old file kept) when it cannot.
    bool WriteHashTable(const std::string& Filename);
    enum class LoadOutcome { Missing, Loaded, Unreadable };
    // What the records are. Values (the word table's probabilities): a key read again is a further
    // record that hides the one before, and a message count of 0 reads as 1. Counts (token counts):
    // a key read again adds its count to the record the key already has, and the message count is
    // taken as it stands, so a side that has learnt from no message says so.
    enum class Holds { Values, Counts };
    // Adds the file's records to the table (sizing an unsized table from the file's line count).
    // A missing file changes nothing; an unreadable one is logged and changes nothing.
    LoadOutcome LoadTable(const std::string& Filename, Holds holds = Holds::Values);

    // ---- records by key ----
    void InsertRecord(const std::string& RecVal, float NewValue);   // no lookup first
    // Adds the amount to the key's record, or makes the record with the amount when there is none.
    void AddRecord(const std::string& RecVal, float amount);
    clsHashRec HashFind(const std::string& Rec);
    clsHashRec Hashrecord(const std::string& Rec) { return HashFind(Rec); }
    // HashFind's value alone (-1 for none), without building a record.
    float FindValue(const std::string& Rec);
    void AlterValue(const std::string& Rec, int ChangeToValue);      // counting insert by an amount
    void Insert(const std::string& Rec) { AlterValue(Rec, 1); }
    void Delete(int32_t KeyVal);                                      // by first-level hash
    clsHashRec FindRec(const std::string& RecVal, int32_t KeyVal = 0);
    int32_t RecIndex(const std::string& RecVal);
    void HashDelete(const std::string& Rec);

    // ---- sizing ----
    void InitSmall() { Init(50, 500); }
    void InitStandard() { Init(20000, 50000); }
    void InitBig() { Init(50000, 100000); }
    void InitHuge() { Init(85000, 350000); }
    // The small size for one message's tokens, with buckets enough for that much text so that
    // chains stay short however long a hostile field is (record numbers do not depend on buckets).
    void InitSmallFor(size_t textBytes) { Init(int32_t(std::clamp<size_t>(textBytes / 16, 50, 1u << 22)), 500); }
    void ClearArrays();
    void HashClear();
    bool Sized() const { return !Buckets.empty(); }

    // A Single as the table file and the score breakdown write it: the shortest decimal text of at
    // most seven significant digits, "." as the decimal point, a zero before it ("0.99", "3", "-2").
    static std::string SingleText(float value);
    // The key as stored: control characters removed, blanks trimmed at both ends, the system's text.
    static std::string CleanKey(std::string_view key);
    // Whether CleanKey would leave the key as it is.
    static bool IsClean(std::string_view key);
    // The key as CleanKey leaves it: the key itself when it is clean, else its cleaned copy made in
    // `buffer` (no copy for the common clean key).
    static const std::string& Cleaned(const std::string& key, std::string& buffer) {
        return IsClean(key) ? key : (buffer = CleanKey(key));
    }

private:
    Result<int32_t> HashKey(const char* key, int32_t buckets) const;
    int32_t Hashed(const char* text) const;
    int32_t FirstLevel(const std::string& key) const;
    int32_t Bucket(int32_t h1) const;
    void Init(int32_t buckets, int32_t capacity);
    void EnsureSized();
    void InsertAt(int32_t h1, const std::string& key, float value);
    void InsertAt(int32_t h1, int32_t h2, const std::string& key, float value);
    void InsertHash(int32_t h1, const std::string& key, int ChangeToValue);
    clsHashRec FindClean(const std::string& key, int32_t h1);
    // The record number of a clean key, 0 for none.
    int32_t FindIndex(const std::string& key, int32_t h1) const;
    int32_t FindInBucket(const std::string& key, int32_t h2) const;
    void Unlink(int32_t h2, int32_t prev, int32_t i);
    // Unlinks the first record of bucket h2 that matches; "Key not found" when none does.
    template <class Match>
    void UnlinkFirst(int32_t h2, Match match);
    void Raise(long code, const std::string& source) const;

    HashFunction hash_ = nullptr;
    int32_t BucketCount = 0;
    std::vector<int32_t> Buckets;
    std::vector<int32_t> NextRec;
    std::vector<int32_t> RecHash;
    std::vector<std::string> RecKeys;
    std::vector<float> RecValues;
    int32_t Touched = 0;   // the highest record number written since the arrays were last emptied
    float GrowthFactor = 1.5f;
    bool Initialised = false;
    clsHashNodes Nodes;
};

namespace hash_library {
// cHash of the hash library in the program folder (or beside the executable), bound on first use.
// Fails with "File not found: libHash.so" when it is in neither place.
Result<clsHashTable::HashFunction> BoundCHash();
std::string LibraryFileName();   // "libHash.so"
}  // namespace hash_library
