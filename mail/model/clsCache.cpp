#include "mail/model/clsCache.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

#include "mail/model/StatusTextParent.h"
#include "mail/model/StoreSettings.h"
#include "mail/model/TextBits.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modSubs.h"
#include "platform/CaseBlindPath.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedHtmlTags.h"
#include "shared/cSharedLogging.h"
#include "shared/cSharedMath.h"

namespace {

constexpr const char* kModule = "CLSCACHE";
constexpr const char* kDateForm = "yyyy-MM-dd HH:mm:ss";
[[maybe_unused]] const bool kOwnNames = platform::AddOwnFileNames({clsCache::kCacheFileName, "cache.csv"});

std::string KeyOf(const std::string& path) { return cSharedFileSubs::FileOnly(path); }


// A stored file date. The form the cache writes is read digit by digit; the date parser, which is
// many times slower, only sees anything else.
QDateTime StoredDate(const std::string& text, platform::LocalTimes& zone) {
    static constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd";
    bool plain = text.size() == kShape.size();
    for (size_t i = 0; plain && i < text.size(); ++i)
        plain = kShape[i] == 'd' ? (text[i] >= '0' && text[i] <= '9') : text[i] == kShape[i];
    if (plain) {
        auto num = [&text](size_t at, size_t len) {
            int v = 0;
            for (size_t i = at; i < at + len; ++i) v = v * 10 + (text[i] - '0');
            return v;
        };
        const QDate d(num(0, 4), num(5, 2), num(8, 2));
        const QTime t(num(11, 2), num(14, 2), num(17, 2));
        if (d.isValid() && t.isValid()) return zone.FromWallTime(d, t);
    }
    const QDateTime parsed = QDateTime::fromString(QString::fromLatin1(text.c_str()), kDateForm);
    return parsed.isValid() ? zone.FromWallTime(parsed.date(), parsed.time()) : parsed;
}

std::string Slashes(std::string s) {
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The percent coding of the cache's values, undone in one pass: every value of every record goes
// through here when a big folder's cache is read.
std::string Decode(std::string_view s) {
    if (s.find('%') == std::string_view::npos) return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            // As the shared decoder reads it: the leading hex digits of the pair, blanks, tabs and
            // line feeds passed over.
            int code = 0;
            for (const char c : {s[i + 1], s[i + 2]}) {
                if (c == ' ' || c == '\t' || c == '\n') continue;
                const int d = HexDigit(c);
                if (d < 0) break;
                code = code * 16 + d;
            }
            out += char(code);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The elements a MESSAGE element may hold, by their name in lower case.
enum Field { kFilename, kSize, kBayes, kFiledate, kSendDate, kReceiveDate, kRead, kReplied, kHighPriority,
             kHasAttachment, kFrom, kTo, kMessageID, kTags, kSubject, kSender, kFieldCount };
constexpr std::string_view kFieldNames[kFieldCount] = {
    "filename", "size", "bayes", "filedate", "senddate", "receivedate", "read", "replied", "highpriority",
    "hasattachment", "from", "to", "messageid", "tags", "subject", "sender"};

int FieldOf(std::string_view tag) {
    for (int f = 0; f < kFieldCount; ++f) {
        const std::string_view name = kFieldNames[f];
        if (name.size() != tag.size()) continue;
        size_t k = 0;
        while (k < name.size() && mail_text::LowerAscii(tag[k]) == name[k]) ++k;
        if (k == name.size()) return f;
    }
    return -1;
}

// "</name>" of each element, made once: every field of every record is checked against its own.
const std::string& EndTag(Field f) {
    static const auto tags = [] {
        std::array<std::string, kFieldCount> t;
        for (int i = 0; i < kFieldCount; ++i) t[size_t(i)] = "</" + std::string(kFieldNames[i]) + ">";
        return t;
    }();
    return tags[size_t(f)];
}

// The values of one MESSAGE element, found in one pass, copied only when a value is not plain.
// The first occurrence of a start tag counts; its value runs to the first end tag after it (to the
// end of the piece when there is none), with any copies of the start tag taken out. Written values
// are percent-encoded, so the end tag nearly always follows at the next '<'.
class RecordFields {
public:
    explicit RecordFields(std::string_view piece) {
        // Every '<' is looked at: a start tag counts wherever it stands, inside another value too.
        for (size_t i = 0; (i = piece.find('<', i)) != std::string_view::npos; ++i) {
            const size_t close = piece.find('>', i + 1);
            if (close == std::string_view::npos) break;
            const int f = FieldOf(piece.substr(i + 1, close - i - 1));
            if (f >= 0 && !has_[f]) {
                size_t end = piece.find('<', close + 1);
                if (end == std::string_view::npos) end = piece.size();
                has_[f] = true;
                const std::string_view startTag = piece.substr(i, close - i + 1);
                const std::string& endTag = EndTag(Field(f));
                if (end < piece.size() && mail_text::FindNoCase(piece.substr(end, endTag.size()), endTag) == 0) {
                    values_[f] = piece.substr(close + 1, end - close - 1);
                } else {
                    const size_t q = mail_text::FindNoCase(piece, endTag, i);
                    std::string v(piece.substr(i, q == std::string_view::npos ? std::string_view::npos : q - i));
                    for (size_t at; (at = mail_text::FindNoCase(v, startTag)) != std::string::npos;)
                        v.erase(at, startTag.size());
                    owned_[f] = std::move(v);
                    values_[f] = owned_[f];
                    isOwned_[f] = true;
                }
            }
        }
    }
    bool Has(Field f) const { return has_[f]; }
    std::string_view Raw(Field f) const { return values_[f]; }
    std::string Text(Field f) const { return Decode(values_[f]); }
    double Number(Field f) const { return LeadingNumber(std::string(values_[f])); }
    bool Flag(Field f) const { return values_[f] == "-1"; }
    // The value is a copy (pieced together from a hand-written record), not a run of the text.
    bool Owned(Field f) const { return isOwned_[f]; }
    std::string TakeOwned(Field f) { return std::move(owned_[f]); }

private:
    bool has_[kFieldCount] = {};
    bool isOwned_[kFieldCount] = {};
    std::string_view values_[kFieldCount];
    std::string owned_[kFieldCount];
};

// A whole file read into a buffer that is not filled first; `text` is its bytes.
Result<void> ReadWhole(const std::string& path, std::unique_ptr<char[]>& bytes, std::string_view& text) {
    Result<platform::FileHandle> file = platform::FileHandle::Open(path, platform::FileHandle::Mode::Read);
    if (!file) return file.error();
    Result<std::int64_t> size = file.value().Size();
    if (!size) return size.error();
    bytes.reset(new char[size_t(std::max<std::int64_t>(size.value(), 0))]);
    Result<std::size_t> got = file.value().ReadAt(0, bytes.get(), size_t(std::max<std::int64_t>(size.value(), 0)));
    if (!got) return got.error();
    text = std::string_view(bytes.get(), got.value());
    return {};
}

// The text of the version tag, as the tag reader gives it, read from the tag's own stretch of the
// file rather than from a copy of the whole file.
std::string VersionTag(std::string_view text) {
    static constexpr std::string_view kOpen = "<CACHEVER>", kClose = "</CACHEVER>";
    const size_t open = mail_text::FindNoCase(text, kOpen);
    if (open == std::string_view::npos) return "";
    const size_t close = mail_text::FindNoCase(text, kClose, open);
    const size_t end = close == std::string_view::npos ? text.size() : close + kClose.size();
    return htmltags::ExtractBetweenTags(std::string(text.substr(open, end - open)), std::string(kOpen),
                                        std::string(kClose));
}

// A file date as one number, yyyymmddhhmmss of its wall-clock time; -1 for none.
std::int64_t PackedDate(const QDateTime& t) {
    if (!t.isValid()) return -1;
    const QDate d = t.date();
    const QTime c = t.time();
    return ((std::int64_t(d.year()) * 100 + d.month()) * 100 + d.day()) * 1000000 +
           (c.hour() * 100 + c.minute()) * 100 + c.second();
}

// The records of one cache.xml, kept as runs of its text until a record is asked for: listing a big
// folder from its cache then allocates no record per row, and a record is made (its values decoded)
// only when a window or a search reads it.
class CacheRows : public RecordSource {
public:
    struct Row {
        std::uint32_t at[kFieldCount];
        std::uint32_t len[kFieldCount];
        std::uint32_t has = 0;     // one bit a field
        std::uint32_t folder = 0;  // index into folders
        std::int32_t owned = -1;   // index into owned, for values copied out of a hand-written record
    };
    // The cache file's bytes, read straight into a buffer of their own: the file is tens of
    // megabytes in a big folder, and a string would be zero-filled first only to be read over.
    std::unique_ptr<char[]> bytes;
    std::string_view text;
    std::vector<std::string> folders;
    std::vector<Row> rows;
    std::vector<std::array<std::string, kFieldCount>> owned;

    // Keeps the values of one record; its values lie in `text` unless the reader had to copy them.
    void Keep(RecordFields& f, std::uint32_t folder) {
        Row r;
        r.folder = folder;
        for (int i = 0; i < kFieldCount; ++i) {
            const Field field = Field(i);
            r.at[i] = r.len[i] = 0;
            if (!f.Has(field)) continue;
            r.has |= 1u << i;
            if (f.Owned(field)) {
                if (r.owned < 0) {
                    r.owned = std::int32_t(owned.size());
                    owned.emplace_back();
                }
                owned[size_t(r.owned)][size_t(i)] = f.TakeOwned(field);
            } else {
                r.at[i] = std::uint32_t(f.Raw(field).data() - text.data());
                r.len[i] = std::uint32_t(f.Raw(field).size());
            }
        }
        rows.push_back(r);
    }

    std::shared_ptr<clsMessage> Make(std::uint32_t row, const std::string& key) const override {
        if (made_.size() < rows.size()) made_.resize(rows.size());
        std::shared_ptr<clsMessage>& held = made_[row];
        if (!held) held = MakeNew(row, key);
        return held;
    }

    bool IsMade(std::uint32_t row) const override { return row < made_.size() && made_[row]; }

    std::string StoredPath(std::uint32_t row, const std::string& key) const override {
        return folders[rows[row].folder] + key;
    }

    std::string Text(std::uint32_t row, RecordText which) const override {
        const Row& r = rows[row];
        switch (which) {
        case RecordText::From: return Decode(Value(r, kFrom));
        case RecordText::To: return Decode(Value(r, kTo));
        case RecordText::Subject: return Decode(Value(r, kSubject));
        case RecordText::ReceiveDate: return Decode(Value(r, kReceiveDate));
        case RecordText::SendDate: return Decode(Value(r, kSendDate));
        case RecordText::Tags: return clsMessage::CleanTags(Decode(Value(r, kTags)));
        }
        return {};
    }

    RecordFlags Flags(std::uint32_t row) const override {
        const Row& r = rows[row];
        RecordFlags f;
        f.read = Value(r, kRead) == "-1";
        f.replied = Value(r, kReplied) == "-1";
        f.highPriority = Value(r, kHighPriority) == "-1";
        f.size = float(Number(Value(r, kSize)));
        f.bayes = float(Number(Value(r, kBayes)));
        return f;
    }

private:
    std::shared_ptr<clsMessage> MakeNew(std::uint32_t row, const std::string& key) const {
        const Row& r = rows[row];
        auto rec = std::make_shared<clsMessage>();
        auto decoded = [&](Field f) { return Decode(Value(r, f)); };
        auto number = [&](Field f) { return Number(Value(r, f)); };
        auto flag = [&](Field f) { return Value(r, f) == "-1"; };
        rec->setFilename(folders[r.folder] + key);
        rec->Bayes = float(number(kBayes));
        rec->setSize(float(number(kSize)));
        rec->setReceiveDate(decoded(kReceiveDate));
        rec->setSendDate(decoded(kSendDate));
        if (r.has & (1u << kFiledate)) rec->FileDate = StoredDate(decoded(kFiledate), zone_);
        rec->setRead(flag(kRead));
        rec->Replied = flag(kReplied);
        rec->HighPriority = flag(kHighPriority);
        rec->setHasAttachment(flag(kHasAttachment));
        rec->setFrom(decoded(kFrom));
        rec->setSender(decoded(kSender));
        rec->setSubject(decoded(kSubject));
        rec->setTo_Email(decoded(kTo));
        rec->setMessageID(decoded(kMessageID));
        rec->setTags(decoded(kTags));
        return rec;
    }

    std::int64_t FileDateKey(std::uint32_t row) const override {
        const Row& r = rows[row];
        if (!(r.has & (1u << kFiledate))) return -1;
        return PackedDate(StoredDate(Decode(Value(r, kFiledate)), zone_));
    }

    static double Number(std::string_view v) { return v.empty() ? 0 : LeadingNumber(std::string(v)); }
    std::string_view Value(const Row& r, Field f) const {
        if (!(r.has & (1u << f))) return {};
        if (r.owned >= 0 && !owned[size_t(r.owned)][size_t(f)].empty()) return owned[size_t(r.owned)][size_t(f)];
        return text.substr(r.at[f], r.len[f]);
    }
    mutable platform::LocalTimes zone_;  // one look at the zone for every stored date
    mutable std::vector<std::shared_ptr<clsMessage>> made_;
};

}  // namespace

// The folder's message files as one listing, with the facts the listing gave, so no file is looked
// up again. Names are found exactly; a name that differs only in case is the fallback, and only for
// a file that no record names exactly (two files may differ only in case: two messages).
struct clsCache::Listing {
    std::string diskFolder;   // as it lies on disk, ending with '/'
    std::vector<platform::DirEntry> entries;
    std::vector<bool> held;   // still to be read
    std::unordered_map<std::string, size_t> byName;
    mutable std::unordered_map<std::string, std::vector<size_t>> byFolded;  // built on first need

    void Index() {
        held.assign(entries.size(), true);
        byName.reserve(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) byName.emplace(entries[i].name, i);
    }
    // The entry for a name: exact, else one in another case that `free` accepts; -1 with none.
    template <class Free>
    long Find(const std::string& name, Free free) const {
        if (auto it = byName.find(name); it != byName.end()) return long(it->second);
        if (byFolded.empty())
            for (size_t i = 0; i < entries.size(); ++i)
                byFolded[platform::CollectionKeyFold(entries[i].name)].push_back(i);
        auto it = byFolded.find(platform::CollectionKeyFold(name));
        if (it == byFolded.end()) return -1;
        for (size_t i : it->second)
            if (free(i)) return long(i);
        return -1;
    }
};

void clsCache::Pump() { SharedDelay().newDoEvents(); }

void clsCache::Progress(const std::string& text) {
    if (parent_ && parent_->ShowStatusText(text)) return;
    // A window without a status bar: said once per fill, the fill goes on.
    if (!progressFailed_) ErrorTrap("FillCache", kModule)(errs::ObjectRequired);
    progressFailed_ = true;
}

void clsCache::Clear(bool bDeleteDiskCache) {
    ErrorTrap trap("Clear", kModule);
    if (bDeleteDiskCache) {
        if (!folderPath_.empty()) SharedFiles().EraseFile(CacheFile());
    } else {
        WriteCache(false);
    }
    MailCol.Clear();
    folderPath_.clear();
    folderName_.clear();
    cacheFileName_.clear();
    filled_ = false;
    changed_ = false;
    listFailed_ = false;
}

void clsCache::FillCache(StatusTextParent* ParentForm, const std::string& mailFolderName, const std::string& DiskPath) {
    ErrorTrap trap("FillCache", kModule);
    filling_ = true;
    parent_ = ParentForm;
    progressFailed_ = false;
    folderPath_ = cSharedFileSubs::AddSlashIfMissing(DiskPath);
    cacheFileName_ = kCacheFileName;
    folderName_ = mailFolderName;
    Progress("Reading mail files");
    changed_ = false;

    Listing listing;
    listing.diskFolder = cSharedFileSubs::AddSlashIfMissing(platform::ResolvePath(folderPath_));
    platform::ListOptions options;
    options.birthTime = false;
    options.removeStaleReplacements = true;  // left by a crash while a message was saved
    if (auto listed = platform::ListFolder(listing.diskFolder, "*.EML", options); listed) {
        listing.entries = std::move(listed.value());
        listFailed_ = false;
    } else {
        // A folder that is there but cannot be listed is not an empty folder: the records stay as
        // they are and cache.xml is left alone until a listing succeeds.
        trap(listed.error());
        SharedLog().AddAction("Could not list " + listing.diskFolder + "; its cached records are kept", "FillCache",
                              kModule);
        listFailed_ = true;
        Progress("Tidying up");
        filling_ = false;
        filled_ = true;
        parent_ = nullptr;
        return;
    }
    // Folders named like messages are not messages.
    std::erase_if(listing.entries, [](const platform::DirEntry& e) { return e.facts.isFolder; });
    listing.Index();
    Pump();
    long total = long(listing.entries.size());
    if (total > 100) {
        Progress("Found " + std::to_string(total) + " messages");
        Pump();
    }

    if (MailCol.empty() && SharedFiles().FileExists(CacheFile())) ReadCacheFile(listing);

    auto readFile = [&](size_t i) {
        const platform::DirEntry& e = listing.entries[i];
        auto rec = modLoadSaveMsg::ReadMessageWithFacts(listing.diskFolder + e.name, true, e.facts);
        // A file that could not be read gives a record without a name: nothing to key it by.
        if (!rec->Filename().empty()) MailCol.Add(std::move(rec), e.name);
    };

    if (!MailCol.empty()) {
        // Records stay only while their file is there with the date they were read at. The loop
        // works on a copy: the pumps below may let a window handler change the collection.
        std::vector<std::string> dropped;
        const MessageCollection::Held records = MailCol.Entries();
        long n = 0;
        for (const MessageCollection::Entry& entry : records.entries) {
            ++n;
            // A file renamed in case only is still the record's file, unless a record names it.
            const long at = listing.Find(entry.key, [&](size_t i) {
                return listing.held[i] && !MailCol.HasExact(listing.entries[i].name);
            });
            // Dates to the second; a record not made yet is judged by its stored date.
            const std::int64_t recordDate = entry.value    ? PackedDate(entry.value->FileDate)
                                            : entry.source ? entry.source->FileDateKey(entry.row)
                                                           : -1;
            if (at >= 0 && listing.held[size_t(at)] && recordDate >= 0 &&
                recordDate == PackedDate(listing.entries[size_t(at)].facts.modified)) {
                listing.held[size_t(at)] = false;
            } else {
                dropped.push_back(entry.key);
            }
            if (n % 10 == 0) {
                Progress("Scanned " + std::to_string(n) + "/" + std::to_string(total) + " messages");
                SharedDelay().RegularDoEvents();   // at most every 0.25 s: a big folder is not repainted a thousand times
            }
        }
        if (!dropped.empty()) {
            changed_ = true;
            MailCol.RemoveAll(dropped);
        }
        long toAdd = 0;
        for (bool h : listing.held) toAdd += h ? 1 : 0;
        if (toAdd > 0) {
            Progress("Adding " + std::to_string(toAdd) + " new messages");
            Pump();
            changed_ = true;
            long k = 0;
            for (size_t i = 0; i < listing.entries.size(); ++i) {
                if (!listing.held[i]) continue;
                ++k;
                readFile(i);
                if (k % 50 == 0) {
                    Progress("Adding " + std::to_string(k) + "/" + std::to_string(toAdd) + " new messages");
                    SharedDelay().RegularDoEvents();   // at most every 0.25 s: a big folder is not repainted a thousand times
                }
            }
        }
    } else {
        changed_ = true;
        MailCol.Clear();
        for (size_t i = 0; i < listing.entries.size(); ++i) {
            readFile(i);
            if ((i + 1) % 50 == 0) {
                Progress("Adding " + std::to_string(i + 1) + "/" + std::to_string(total) + " new messages");
                SharedDelay().RegularDoEvents();   // at most every 0.25 s: a big folder is not repainted a thousand times
            }
        }
    }

    Progress("Tidying up");
    Pump();
    filling_ = false;
    filled_ = true;
    parent_ = nullptr;
}

void clsCache::ReadCacheFile(const Listing& listing) {
    ErrorTrap trap("ReadCache", kModule);
    MailCol.Clear();
    auto rows = std::make_shared<CacheRows>();
    cSharedFileSubs& files = SharedFiles();
    if (Result<void> read = ReadWhole(CacheFile(), rows->bytes, rows->text); !read.ok()) {
        trap(read.error());
        rows->text = {};
    }
    const std::string_view text = rows->text;

    const double version = LeadingNumber(VersionTag(text));
    if (version < kCacheVersion) {
        // Stale, damaged or unreadable: the fill rebuilds it from the message files.
        files.EraseFile(CacheFile());
        return;
    }

    // The records section, taken in place: the text is several megabytes in a big folder.
    std::string_view section;
    if (size_t open = mail_text::FindNoCase(text, "<MESSAGES>"); open != std::string::npos) {
        size_t close = mail_text::FindNoCase(text, "</MESSAGES>", open);
        section = text.substr(open + 10, close == std::string::npos ? std::string::npos : close - open - 10);
    }

    const std::string root = Slashes(modSubs::MessageStorePath);
    rows->folders.push_back(folderPath_);
    rows->rows.reserve(listing.entries.size());
    MailCol.Reserve(listing.entries.size());
    const std::string cacheFolder = platform::NormalizeSeparators(listing.diskFolder);
    const std::string givenFolder = Slashes(folderPath_);
    const std::string lowerCacheFolder = mail_text::Lower(cacheFolder), lowerGivenFolder = mail_text::Lower(givenFolder);
    size_t pos = 0;
    while (pos < section.size()) {
        size_t end = mail_text::FindNoCase(section, "</MESSAGE>", pos);
        const size_t stop = end == std::string::npos ? section.size() : end;
        const std::string_view piece = section.substr(pos, stop - pos);
        pos = end == std::string::npos ? section.size() : end + 10;
        if (!mail_text::ContainsNoCase(piece, "<MESSAGE>")) continue;

        RecordFields f(piece);
        const std::string stored = Slashes(f.Text(kFilename));
        // Names are kept relative to the store's root, so a store that was moved is still found.
        std::string relative = stored;
        if (!root.empty() && mail_text::ContainsNoCase(stored, root)) {
            relative = stored.size() > root.size() ? stored.substr(root.size() + 1) : std::string();
        } else if (size_t m = mail_text::FindNoCase(stored, "/messages/"); m != std::string::npos) {
            relative = stored.substr(m + 10);
        }
        const std::string candidate = root + "/" + relative;
        std::string name = cSharedFileSubs::FileOnly(candidate);
        if (name.empty()) continue;

        std::string folder;
        const std::string candidateFolder = mail_text::Lower(cSharedFileSubs::PathOnly(candidate));
        if (candidateFolder == lowerCacheFolder || candidateFolder == lowerGivenFolder) {
            // The cache's own folder: the listing already says which files are there. The record
            // belongs to the file of its exact name, else to one in another case that no record
            // has taken yet; the first record of a file stays.
            const long at = listing.Find(name, [&](size_t i) { return !MailCol.HasExact(listing.entries[i].name); });
            if (at < 0) continue;
            name = listing.entries[size_t(at)].name;
            folder = folderPath_;
        } else {
            if (!files.FileExists(candidate)) continue;
            folder = cSharedFileSubs::PathOnly(candidate);
        }

        // The name as it lies on disk; the record gives it back in the case of its read state.
        std::uint32_t folderIndex = 0;
        if (folder != folderPath_) {
            if (rows->folders.back() != folder) rows->folders.push_back(folder);
            folderIndex = std::uint32_t(rows->folders.size() - 1);
        }
        rows->Keep(f, folderIndex);
        // A second record of one file is dropped.
        if (!MailCol.AddLater(rows, std::uint32_t(rows->rows.size() - 1), name)) rows->rows.pop_back();
    }
}

std::shared_ptr<clsMessage> clsCache::Item(int Index) {
    if (Index < 1) {
        ErrorTrap("Item", kModule)(errs::SubscriptRange);
        return nullptr;
    }
    if (Index > MailCol.Count()) return std::make_shared<clsMessage>();
    return MailCol.at(Index);
}

void clsCache::AddNewMsg(std::shared_ptr<clsMessage> cMessage, bool /*SuppressDuplicates*/) {
    if (!cMessage) {
        ErrorTrap("AddNewMsg", kModule)(errs::ObjectRequired);
        return;
    }
    const std::string key = KeyOf(cMessage->StoredFilename());
    // A file that could not be read gives a record without a name: nothing to key it by.
    if (key.empty() || MailCol.HasExact(key)) return;
    // A name that differs from a held one only in case is the same file, unless both names are
    // files of their own on disk (two messages).
    if (const std::string held = MailCol.KeyFor(key); !held.empty()) {
        const std::string folder = platform::NormalizeSeparators(cSharedFileSubs::PathOnly(cMessage->StoredFilename()));
        struct stat a, b;
        const bool twoFiles = ::lstat((folder + key).c_str(), &a) == 0 && ::lstat((folder + held).c_str(), &b) == 0 &&
                              (a.st_dev != b.st_dev || a.st_ino != b.st_ino);
        if (!twoFiles) return;
    }
    if (MailCol.Add(std::move(cMessage), key)) changed_ = true;
}

std::shared_ptr<clsMessage> clsCache::Record(const std::string& msgFilename) const {
    return MailCol.Find(KeyOf(msgFilename));
}

// By the record's own file name: in the case of its read state it may name another message.
void clsCache::RemoveMsg(const clsMessage& cMessage) { RemoveByFilename(cMessage.StoredFilename()); }

void clsCache::RemoveByFilename(const std::string& MsgFilename) {
    if (MailCol.Remove(KeyOf(MsgFilename))) changed_ = true;
}

void clsCache::RemoveByFilenames(const std::vector<std::string>& MsgFilenames) {
    std::vector<std::string> keys;
    keys.reserve(MsgFilenames.size());
    for (const std::string& file : MsgFilenames)
        if (std::string key = MailCol.KeyFor(KeyOf(file)); !key.empty()) keys.push_back(std::move(key));
    if (keys.empty()) return;
    MailCol.RemoveAll(keys);
    changed_ = true;
}

void clsCache::MarkMsgReadUnread(const std::string& MsgFilename, bool AsRead) {
    if (auto rec = Record(MsgFilename)) {
        rec->setRead(AsRead);
        changed_ = true;
    }
}

void clsCache::MarkMsgPriority(const std::string& MsgFilename, bool AsHigh) {
    if (auto rec = Record(MsgFilename)) {
        rec->HighPriority = AsHigh;
        changed_ = true;
    }
}

void clsCache::MarkMsgRepliedOrNot(const std::string& MsgFilename, bool Replied) {
    if (auto rec = Record(MsgFilename)) {
        rec->Replied = Replied;
        changed_ = true;
    }
}

void clsCache::ChangeTags(const std::string& MsgFilename, const std::string& NewTags) {
    if (auto rec = Record(MsgFilename)) {
        rec->setTags(NewTags);
        changed_ = true;
    }
}

void clsCache::WriteCache(bool EvenIfUnchanged) {
    ErrorTrap trap("WriteCache", kModule);
    if (!changed_ && !EvenIfUnchanged) return;
    if (folderPath_.empty()) return;
    // The folder could not be listed: the records may not be all it holds.
    if (listFailed_) return;
    if (store_settings::NoCache()) return;
    changed_ = false;

    cSharedFileSubs& files = SharedFiles();
    if (files.FileExists(folderPath_ + "cache.csv")) files.EraseFile(folderPath_ + "cache.csv");
    const int fn = files.CreateOutputFile(CacheFile());
    if (fn < 1) {
        // Nothing was written: the records still differ from the file, so a later write tries again.
        trap(files.LastError());
        changed_ = true;
        return;
    }

    using htmltags::HtmlEncode;
    std::string out;
    out.reserve(64 * 1024);
    out += "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<CORVEXCACHE>\r\n\t<CACHEVER>";
    out += std::to_string(kCacheVersion);
    out += "</CACHEVER>\r\n\t<MESSAGES>\r\n";
    auto element = [&out](const char* open, const std::string& value, const char* close) {
        out += "\t\t";
        out += open;
        out += value;
        out += close;
        out += "\r\n";
    };
    auto number = [](double v) { return NumberText(v, false, ".", true); };

    bool failed = false;
    auto flush = [&] {
        if (failed || out.empty()) return;
        if (Result<void> w = files.PrintText(fn, out); !w) {
            trap(w.error());
            failed = true;
        }
        out.clear();
    };

    long n = 0;
    // A copy: the pump below may let a window handler change the collection.
    for (const MessageCollection::Ptr& rec : MailCol.Snapshot()) {
        out += "\t<MESSAGE>\r\n";
        // The name of the file as it lies on disk, so a folder holding two names that differ only
        // in case reads back into the right records.
        element("<Filename>", HtmlEncode(rec->StoredFilename()), "</Filename>");
        element("<SIZE>", number(double(rec->Size())), "</SIZE>");
        if (rec->Bayes != 0) element("<Bayes>", number(double(rec->Bayes)), "</Bayes>");
        // The date the record was read at, not the file's date now: a file changed since then must
        // not look current at the next fill.
        element("<Filedate>",
                rec->FileDate.isValid() ? HtmlEncode(rec->FileDate.toString(kDateForm).toStdString()) : std::string(),
                "</Filedate>");
        element("<SendDate>", HtmlEncode(rec->SendDate()), "</SendDate>");
        element("<ReceiveDate>", HtmlEncode(rec->ReceiveDate()), "</ReceiveDate>");
        if (rec->Read()) element("<Read>", "-1", "</Read>");
        if (rec->Replied) element("<Replied>", "-1", "</Replied>");
        if (rec->HighPriority) element("<HighPriority>", "-1", "</HighPriority>");
        if (rec->HasAttachment()) element("<HasAttachment>", "-1", "</HasAttachment>");
        element("<From>", HtmlEncode(rec->From()), "</From>");
        // Searches by sender test the Sender header too; older cache files simply lack it.
        if (!rec->Sender().empty()) element("<Sender>", HtmlEncode(rec->Sender()), "</Sender>");
        element("<To>", HtmlEncode(rec->To_Email()), "</To>");
        element("<MessageID>", HtmlEncode(rec->MessageID()), "</MessageID>");
        if (!rec->Tags().empty()) element("<Tags>", HtmlEncode(rec->Tags()), "</Tags>");
        element("<Subject>", HtmlEncode(rec->Subject()), "</Subject>");
        out += "\t</MESSAGE>\r\n";
        if (++n % 300 == 0) {
            flush();
            SharedDelay().RegularDoEvents();
        }
    }
    out += "\t</MESSAGES>\r\n</CORVEXCACHE>\r\n";
    flush();
    if (failed) {
        files.AbandonFile(fn);
        changed_ = true;
        return;
    }
    if (Result<void> c = files.CloseFile(fn); !c) {
        trap(c.error());
        changed_ = true;
    }
}
