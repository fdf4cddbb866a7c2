#include "mail/filters/frmBayesFilter.h"

#include <QElapsedTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "mail/editor/clsContacts.h"
#include "mail/filters/SpamSettings.h"
#include "mail/filters/modHash.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modSubs.h"
#include "platform/ProgramFolder.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/ui/PictureBox.h"
#include "shared/ui/cSharedProgress.h"
#include "platform/CodePage.h"

namespace {

constexpr const char* kModule = "frmBayesFilter";

float Round2(float s) { return float(std::nearbyint(double(s) * 100.0) / 100.0); }

std::string SecondsText(const QElapsedTimer& timer) {
    double s = std::nearbyint(double(timer.elapsed()) / 10.0) / 100.0;
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, s, std::chars_format::general);
    return std::string(buf, r.ptr);
}

std::string Folder(const std::string& folder, const char* file) {
    return cSharedFileSubs::RemoveSlashFromEnd(folder) + "/" + file;
}

}  // namespace

frmBayesFilter::frmBayesFilter(QWidget* parent, clsHashTable::HashFunction hash)
    : QWidget(parent),
      WordHash_(hash ? std::make_unique<clsHashTable>(hash) : std::make_unique<clsHashTable>()),
      MessageHash_(hash ? std::make_unique<clsHashTable>(hash) : std::make_unique<clsHashTable>()),
      GoodHash_(hash ? std::make_unique<clsHashTable>(hash) : std::make_unique<clsHashTable>()),
      BadHash_(hash ? std::make_unique<clsHashTable>(hash) : std::make_unique<clsHashTable>()),
      BlackList(1),
      hash_(hash) {
    setObjectName(QStringLiteral("frmBayesFilter"));
    filterFolder_ = platform::ProgramFolder();
    messageFolder_ = platform::ProgramFolder() + "/Messages";
    BuildWindow();
}

frmBayesFilter::~frmBayesFilter() = default;

std::string frmBayesFilter::WordHashFile() const { return Folder(filterFolder_, "HashTable.dat"); }
std::string frmBayesFilter::GoodHashFile() const { return Folder(filterFolder_, "HashGood.dat"); }
std::string frmBayesFilter::BadHashFile() const { return Folder(filterFolder_, "HashBad.dat"); }

void frmBayesFilter::ShowProgress(double value, double maximum, const std::string& text) {
    // Drawn whether or not the window is shown; the shared display also keeps the windows alive.
    SharedProgress().ShowProgressString(*picStatus, value, maximum, text);
}

// ---- scoring ----

void frmBayesFilter::ClearWordTable() {
    ++wordTableVersion_;   // what was looked up in the old table is stale
    WordHash_->HashClear();
}

void frmBayesFilter::LoadWordHash() {
    WordHashLoaded = true;
    // A reload starts from an empty table, so records are never doubled and the table is sized
    // from the file it holds.
    ClearWordTable();
    WordHash_->LoadTable(WordHashFile());
    RecheckTraining();
}

frmBayesFilter::Counted frmBayesFilter::CountsOf(const clsHashTable& table, bool loaded, const std::string& file) {
    Counted counted;
    if (loaded) {
        counted.exists = true;
        counted.messages = table.NumberMails;
        for (int32_t i = 1; i <= table.HighWater && !counted.words; ++i) counted.words = !table.RecKey(i).empty();
        return counted;
    }
    cSharedFileSubs& files = SharedFiles();
    if (!files.FileExists(file)) return counted;
    // The title line and the message count line, then the first counted word, if any.
    const int f = files.OpenFile(file);
    if (f <= 0) return counted;
    counted.exists = true;
    for (int line = 0; line < 3; ++line) {
        Result<std::string> text = files.LineInput(f);
        if (!text.ok()) break;
        if (line == 1) {
            const std::string& count = text.value();
            const size_t digits = count.find_first_not_of(' ');
            if (digits != std::string::npos)
                std::from_chars(count.data() + digits, count.data() + count.size(), counted.messages);
        }
        if (line == 2) counted.words = text.value().find(',') != std::string::npos;
    }
    files.CloseFile(f);
    return counted;
}

frmBayesFilter::StillToTrain frmBayesFilter::TrainingNeeded() {
    const Counted good = CountsOf(*GoodHash_, GoodHashLoaded, GoodHashFile());
    const Counted bad = CountsOf(*BadHash_, BadHashLoaded, BadHashFile());
    // A word table that came without any count tables was built elsewhere, from both sides.
    if (!good.exists && !bad.exists && SharedFiles().FileExists(WordHashFile())) return {};
    auto needed = [](const Counted& side) {
        const int32_t short_ = std::max<int32_t>(0, kMessagesToJudge - side.messages);
        // A side without a single word has learnt nothing, whatever its count line says.
        return side.words ? short_ : std::max<int32_t>(1, short_);
    };
    return {needed(good), needed(bad)};
}

void frmBayesFilter::LoadBlackList() {
    std::string text;
    SharedFiles().LoadTextFile(Folder(filterFolder_, "BlacklistedWords.txt"), text, file_bounds::kSettings);
    BlackList.assign(1, std::string());
    BlackListLoaded = true;
    if (text.find_first_not_of(' ') == std::string::npos) {
        BlackListCount = 0;
        return;
    }
    size_t start = 0;
    for (;;) {
        size_t crlf = text.find("\r\n", start);
        BlackList.push_back(text.substr(start, crlf == std::string::npos ? std::string::npos : crlf - start));
        if (crlf == std::string::npos) break;
        start = crlf + 2;
    }
    BlackListCount = long(BlackList.size()) - 1;
}

std::string frmBayesFilter::BlacklistedSubjectWord(const clsMessage& message) {
    if (!BlackListLoaded) LoadBlackList();
    if (BlackListCount == 0) return {};
    const std::string& subject = message.Subject();
    std::string matched;
    for (long i = 1; i <= BlackListCount; ++i) {
        const std::string& entry = BlackList[size_t(i)];
        if (entry.empty()) continue;
        // The entry's characters in order, not necessarily side by side, case as written.
        size_t from = 0;
        bool all = true;
        for (char c : entry) {
            size_t p = subject.find(c, from);
            if (p == std::string::npos) {
                all = false;
                break;
            }
            from = p + 1;
        }
        if (all) matched = entry;
    }
    return matched;
}

bool frmBayesFilter::NameNotInAddress(const std::string& name, const std::string& address) {
    const std::string_view parts(name);
    size_t start = 0;
    for (;;) {
        size_t blank = parts.find(' ', start);
        std::string_view part = parts.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
        if (!part.empty() && systext::ContainsNoCase(address, part)) return false;
        if (blank == std::string::npos) return true;
        start = blank + 1;
    }
}

void frmBayesFilter::HashHeaderOnce(const clsMessage& message) {
    // A record of the whole message (not one made from a header alone) has done with its header.
    const bool whole = !message.HeaderOnly;
    const modHash::HeaderTexts texts = modHash::HeaderSources(message);
    auto sameAs = [&texts](const HeaderTokens& kept) {
        bool same = kept.valid;
        for (size_t i = 0; same && i < texts.size(); ++i) same = *texts[i] == kept.texts[i];
        return same;
    };
    // A download judges the next message's header before the message it has just fetched: the
    // header before that one is kept too.
    if (!sameAs(lastHeader_) && sameAs(previousHeader_)) std::swap(lastHeader_, previousHeader_);
    if (sameAs(lastHeader_)) {
        // Records are numbered in the order they are inserted, and none is ever removed from the
        // message table, so inserting the kept records in order rebuilds the same table.
        for (const auto& [key, count] : lastHeader_.records) MessageHash_->InsertRecord(key, count);
        ++headerReuses_;
        lastHeader_.usedWhole = whole;
        return;
    }
    // A header whose message has been scored is the one to give up; one still waiting for its
    // message stays.
    if (lastHeader_.valid && !lastHeader_.usedWhole) std::swap(lastHeader_, previousHeader_);
    lastHeader_.usedWhole = whole;
    lastHeader_.valid = false;
    lastHeader_.probabilitiesVersion = 0;
    modHash::HashHeader(*MessageHash_, texts);
    for (size_t i = 0; i < texts.size(); ++i) lastHeader_.texts[i] = *texts[i];
    lastHeader_.fromName = modSubs::ExtractName(message.From());
    lastHeader_.fromAddress = modSubs::ExtractEmail(message.From());
    lastHeader_.senderAddress = modSubs::ExtractEmail(message.Sender());
    lastHeader_.records.clear();
    for (int32_t i = 1; i <= MessageHash_->HighWater; ++i)
        lastHeader_.records.emplace_back(MessageHash_->RecKey(i), MessageHash_->RecValue(i));
    lastHeader_.valid = true;
}

float frmBayesFilter::Spamminess(clsMessage& cMessage, bool HeaderOnly) {
    const modSubs::SpamSettingValues& settings = modSubs::SpamSettings();

    const std::string word = BlacklistedSubjectWord(cMessage);
    if (!word.empty()) {
        cMessage.FilterReason = "Subject contains " + word;
        return 0.99f;
    }

    MessageHash_->InitSmallFor(modHash::TokenisedBytes(cMessage, HeaderOnly));
    if (!WordHashLoaded) LoadWordHash();
    if (WordHash_->MaxRecords == 0) return 0.01f;
    if (!wordTableJudges_) {
        cMessage.SpamSplit.clear();
        return kNeutralScore;
    }

    HashHeaderOnce(cMessage);
    if (!HeaderOnly) modHash::HashBody(*MessageHash_, cMessage);

    float s = 0;
    const int32_t n = MessageHash_->HighWater;
    if (n == 0) {
        s = 0.01f;
    } else {
        // The header's tokens were looked up for the header scored just before, in the same word
        // table: their probabilities are taken from then.
        std::vector<float>& known = lastHeader_.probabilities;
        const bool reuse = lastHeader_.probabilitiesVersion == wordTableVersion_;
        const int32_t headerRecords = int32_t(lastHeader_.records.size());
        float sum = 0;
        for (int32_t i = 1; i <= n; ++i) {
            float p;
            if (reuse && i <= headerRecords) {
                p = known[size_t(i - 1)];
            } else {
                p = WordHash_->FindValue(MessageHash_->RecKey(i));
                if (p == -1) p = 0.4f;
            }
            MessageHash_->ChangeValue(i, p);
            sum += p;
        }
        if (!reuse) {
            known.resize(size_t(std::min(n, headerRecords)));
            for (size_t i = 0; i < known.size(); ++i) known[i] = MessageHash_->RecValue(int32_t(i + 1));
            lastHeader_.probabilitiesVersion = wordTableVersion_;
        }
        const int32_t words = settings.HeaderWords;
        if (n < words && words >= 1) {
            s = sum / float(n);
            if (sum == 0) s = 0.01f;
        } else {
            std::vector<std::pair<float, int32_t>> sorted;
            sorted.reserve(size_t(n));
            for (int32_t i = 1; i <= n; ++i) sorted.emplace_back(MessageHash_->RecValue(i), i);
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            std::string split;
            for (const auto& [p, i] : sorted) {
                split += "(";
                split += clsHashTable::SingleText(p);
                split += ") \t";
                split += MessageHash_->RecKey(i);
                split += "\r\n";
            }
            cMessage.SpamSplit = std::move(split);

            float taken = 0;
            size_t lo = 0, hi = sorted.size() - 1;
            for (int32_t k = 0; k < words && lo <= hi; ++k) {
                double above = double(sorted[hi].first) - 0.5;
                double below = 0.5 - double(sorted[lo].first);
                if (above < below) {
                    taken += sorted[lo].first;
                    ++lo;
                } else {
                    taken += sorted[hi].first;
                    if (hi == 0) break;
                    --hi;
                }
            }
            s = (taken != 0 && words != 0) ? taken / float(words) : 0.01f;
        }
    }

    s = Round2(s);

    // The sender's name and addresses, taken from the header fields with its tokens.
    const std::string& fromName = lastHeader_.fromName;
    const std::string& fromAddress = lastHeader_.fromAddress;
    const std::string& senderAddress = lastHeader_.senderAddress;
    if (s < 0.99f && NameNotInAddress(fromName, fromAddress)) s += 0.25f;

    if (GoodHash_->FindValue("SND*" + senderAddress) != -1)
        s -= 0.15f;
    else if (GoodHash_->FindValue("SND*" + fromAddress) != -1)
        s -= 0.15f;

    if (s >= settings.SaveToSpamScore && contacts_) {
        if (contacts_->ContactExists(fromName, fromAddress))
            s -= 0.5f;
        else if (contacts_->ContactExists(modSubs::ExtractName(cMessage.Sender()), senderAddress))
            s -= 0.5f;
    }

    if (s < 0) s = 0.01f;
    if (s > 0.99f) s = 0.99f;
    return s;
}

// ---- count tables ----

void frmBayesFilter::LoadCounts(clsHashTable& table, bool& loaded, bool& unreadable, const std::string& path,
                                const char* text) {
    ShowProgress(0, 1, text);
    table.InitHuge();
    // A word that an older table holds twice (once as read from the header, once as the system's
    // text) is one word: its counts are added.
    switch (table.LoadTable(path, clsHashTable::Holds::Counts)) {
    case clsHashTable::LoadOutcome::Loaded:
    case clsHashTable::LoadOutcome::Missing:
        // No file yet is an empty table that has been loaded: counts added to it from now on are
        // kept and written by the next rebuild.
        loaded = true;
        unreadable = false;
        break;
    case clsHashTable::LoadOutcome::Unreadable:
        unreadable = true;
        break;
    }
}

void frmBayesFilter::LoadGoodHash(const std::string& path) {
    LoadCounts(*GoodHash_, GoodHashLoaded, goodUnreadable_, path, "Loading 'Good' words");
}

void frmBayesFilter::LoadBadHash(const std::string& path) {
    LoadCounts(*BadHash_, BadHashLoaded, badUnreadable_, path, "Loading 'Spam' words");
}

void frmBayesFilter::SwapStatus(clsMessage& message, bool asSpam) {
    ErrorTrap trap("SwapStatus", kModule);
    clsHashTable& table = asSpam ? *BadHash_ : *GoodHash_;
    bool& loaded = asSpam ? BadHashLoaded : GoodHashLoaded;
    if (!loaded) {
        if (asSpam)
            LoadBadHash(BadHashFile());
        else
            LoadGoodHash(GoodHashFile());
    }
    if (!loaded) {
        // Counting into a table that could not be read would later overwrite the counts on disk.
        trap(MakeError(errs::PathFileAccess));
        return;
    }
    clsHashTable scratch(hash_);
    scratch.InitSmallFor(modHash::TokenisedBytes(message, true));
    modHash::HashMessage(scratch, message, true);
    table.NumberMails += 1;
    for (int32_t i = 1; i <= scratch.HighWater; ++i) {
        const std::string& key = scratch.RecKey(i);
        if (!key.empty()) table.AlterValue(key, 1);
    }
}

void frmBayesFilter::RecreateWordHash() {
    // A count file that cannot be written is reported by the write itself, and the old file kept.
    if (GoodHashLoaded) {
        GoodHash_->WriteHashTable(GoodHashFile());
    } else {
        LoadGoodHash(GoodHashFile());
    }
    if (BadHashLoaded) {
        BadHash_->WriteHashTable(BadHashFile());
    } else {
        LoadBadHash(BadHashFile());
    }
    GenerateWordHash(*GoodHash_, *BadHash_, modSubs::SpamSettings().SpamWordCount);
}

bool frmBayesFilter::GenerateWordHash(clsHashTable& good, clsHashTable& bad, int minimumCount) {
    ErrorTrap trap("GenerateWordHash", kModule);
    if (!GoodHashLoaded || !BadHashLoaded) {
        // A word table built from counts that never came from their files would throw away
        // everything learnt so far.
        trap(MakeError(errs::PathFileAccess));
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    ClearWordTable();
    WordHash_->InitHuge();

    const double nGood = good.NumberMails != 0 ? double(good.NumberMails) : 1.0;
    const double nBad = bad.NumberMails != 0 ? double(bad.NumberMails) : 1.0;

    for (int32_t i = 1; i <= good.HighWater; ++i) {
        if (i % 500 == 0) ShowProgress(i, good.HighWater, "Checking Good Words");
        const std::string& key = good.RecKey(i);
        const float g = good.RecValue(i);
        if (key.empty() || g < float(minimumCount)) continue;
        clsHashRec r = bad.Hashrecord(key);
        float p = 0.01f;
        if (r.p != 0) {
            const double b = r.Value;
            const double denominator = double(g) / nGood + b / nBad;
            if (denominator == 0) continue;   // no evidence either way: the token scores as unknown
            p = Round2(float((b / nBad) / denominator));
        }
        if (p < 0.01f) p = 0.01f;
        WordHash_->InsertRecord(key, p);
    }
    for (int32_t i = 1; i <= bad.HighWater; ++i) {
        if (i % 500 == 0) ShowProgress(i, bad.HighWater, "Checking Spam Words");
        const std::string& key = bad.RecKey(i);
        const float b = bad.RecValue(i);
        if (key.empty() || b < float(minimumCount)) continue;
        if (good.Hashrecord(key).p == 0) WordHash_->InsertRecord(key, 0.99f);
    }

    const std::string file = WordHashFile();
    bool written = false;
    if (WordHash_->HighWater == 0 && SharedFiles().FileExists(file)) {
        // Nothing learnt yet is no reason to throw away a word table that exists; the next score
        // reads it again.
        SharedLog().AddAction("GenerateWordHash found no words; " + file + " kept.");
        WordHashLoaded = false;
    } else {
        written = WordHash_->WriteHashTable(file);
    }
    // The table in memory is the one just built: whether it may judge follows the counts it came from.
    RecheckTraining();
    SharedLog().AddAction("GenerateWordHash completed in " + SecondsText(timer) + " seconds.");
    return written;
}

void frmBayesFilter::GenerateTable(const std::string& caption, const std::string& folder, bool unreadOnly,
                                   bool includeSubFolders, clsHashTable& table) {
    ErrorTrap trap("GenerateTable", kModule);
    cSharedFileSubs& files = SharedFiles();
    FileNameList list;
    Result<void> listed = includeSubFolders ? files.FillFilesRecursed(folder, "", "EML", list)
                                            : files.FillFiles(folder, "EML", list);
    if (!listed.ok()) trap(listed.error());
    const int n = list.Count();
    const std::string base = cSharedFileSubs::AddForwardSlashIfMissing(folder);
    int i = 0;
    for (const std::string& name : list) {
        ++i;
        // The mail store's own reader: a file it cannot read gives an empty record (and its log
        // line), which adds no token but still counts below.
        std::shared_ptr<clsMessage> message = modLoadSaveMsg::ReadFullMessage(base + name);
        if (!unreadOnly || !message->Read()) modHash::HashMessage(table, *message, false);
        ShowProgress(i, n, caption + " - Message " + std::to_string(i) + " of " + std::to_string(n));
    }
    table.NumberMails += n;
}

void frmBayesFilter::UpdateFromUnread() {
    cSHAREDSubs subs;
    subs.BusyMouse();
    if (!BadHashLoaded) LoadBadHash(BadHashFile());
    if (BadHashLoaded)
        GenerateTable("Spam Mail", Folder(messageFolder_, "SpamBayes/"), true, false, *BadHash_);
    else
        ErrorTrap("UpdateFromUnread", kModule)(MakeError(errs::PathFileAccess));
    if (!GoodHashLoaded) LoadGoodHash(GoodHashFile());
    GenerateWordHash(*GoodHash_, *BadHash_, modSubs::SpamSettings().SpamWordCount);
    SharedDelay().newDoEvents();
    ShowProgress(1, 1, "Spam filters updated");
    subs.NormalMouse();
}
