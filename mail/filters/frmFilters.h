#pragma once
// A filter set: the five block and ignore lists, the ordered rule filters of one rules file and the
// size limit, and the judgement of a message record against them. The program holds two sets, the
// server set on Rules.txt and the local set on LocalRules.txt. Everything here works without a
// window; the filter editor works on a set through the rules operations below.
#include <QObject>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "mail/filters/clsFilterNew.h"
#include "platform/Result.h"

class QString;
class clsMessage;
class cSHAREDSettings;
class frmBayesFilter;
class frmFiltersEditor;

namespace filter_lists {

// Entries in insertion order, each its own key; keys compare without regard to case (by Unicode
// letters, so two different accented addresses never share a key).
class KeyedTextList {
public:
    int Count() const { return int(entries_.size()); }
    bool Exists(const std::string& key) const;
    // "This key is already associated with an element of this collection" for a key present.
    Result<void> Add(const std::string& entry);
    // "Invalid procedure call or argument" for a key not present.
    Result<void> Remove(const std::string& key);
    void Clear();
    const std::vector<std::string>& Entries() const { return entries_; }

private:
    std::vector<std::string> entries_;
    std::unordered_map<std::string, size_t> index_;   // folded key -> position
};

// The case-blind key form of the system's text.
std::string FoldCase(const std::string& text);

// A text that is wholly one decimal number, blanks around it allowed: an optional sign, digits with
// an optional point, an optional exponent (E or D). Hexadecimal, infinity and NaN are no numbers.
std::optional<double> PlainNumber(const std::string& text);

// The action code the judgement reads from a filter's action text: a number rounded to a whole
// one ("6E2" is 600), the older single digits 0-4 standing for 100-500.
Result<long> ActionCode(const std::string& action);

}  // namespace filter_lists

class frmFilters : public QObject {
    Q_OBJECT
public:
    using FilterCollection = std::vector<std::shared_ptr<clsFilterNew>>;
    // The spam score of a record; the judgement always asks with headerOnly false.
    using SpamScorer = std::function<float(clsMessage& message, bool headerOnly)>;

    // The folder where the spam score files its messages, below the message store root.
    static constexpr const char* kSpamDestFolder = "/SpamBayes/";

    // The list and rules paths are fixed here: a later change of the filter folder does not move them.
    explicit frmFilters(const std::string& filterFolder, QObject* parent = nullptr);
    ~frmFilters() override;

    // The main settings store read for the accounts' exclusive addresses and MaxMailSize; the
    // program's main store (as the shell handed it to the mail store) unless one is given here.
    void setMainSettings(cSHAREDSettings* main) { main_ = main; }
    // Where the judgement's last step gets its score: the program's classifier, or any scorer.
    void setClassifier(frmBayesFilter* classifier);
    void setSpamScorer(SpamScorer scorer) { scorer_ = std::move(scorer); }

    // ---- block and ignore lists ----
    enum class ListKind { Ignored, BlockedSenders, BlockedDomains, BlockedRecipDomains, BlockedRecipients };

    // Tests against the lists as they are in memory; never reload.
    bool Ignore(const std::string& To_Email) const;
    bool BlockedSender(const std::string& FromEmail) const;
    bool BlockedDomain(const std::string& Email) const;
    bool BlockedRecipDomain(const std::string& Email) const;
    bool BlockedRecipient(const std::string& To_Email) const;

    // Every edit first picks up a list file changed on disk, then rewrites the file at once.
    void IgnoreRecipient(const std::string& ToEmail);
    void UnIgnoreRecipient(const std::string& ToEmail);
    void BlockSender(const std::string& SenderEmail);
    void UnBlockSender(const std::string& SenderEmail);
    void BlockSenderDomain(const std::string& SenderEmail);
    void UnBlockSenderDomain(const std::string& SenderEmail);
    void BlockRecipDomain(const std::string& RecipEmail);
    void UnBlockRecipDomain(const std::string& RecipEmail);
    void BlockRecip(const std::string& ToEmail);
    void UnBlockRecip(const std::string& ToEmail);

    const std::vector<std::string>& ListEntries(ListKind which) const;
    const std::string& ListPath(ListKind which) const;

    // ---- rule filters ----
    // Loads LocalRules.txt (LocalFilters true) or Rules.txt into the set and makes it the file the
    // editor saves to, then picks up every list file changed on disk.
    void ReloadFilters(bool LocalFilters);

    // For the filter editor. LoadFilters: replace mode empties the collection first; add mode adds
    // a filter only when no filter of exactly that name is there. False when the file could not be
    // read at all. SaveFilters replaces the file whole (shared-only: Category 0 filters alone);
    // false leaves the old file. MergeFilters appends the imported filters whose trimmed, upper-cased
    // name no filter of the target had when the merge began, then empties the imported collection.
    bool LoadFilters(FilterCollection& filters, const std::string& FilePath, bool ReplaceAll);
    bool SaveFilters(const std::string& FilePath, bool SharedOnly);
    void MergeFilters(FilterCollection& imported, FilterCollection& target);

    FilterCollection& Filters() { return filters_; }
    const FilterCollection& Filters() const { return filters_; }
    const std::string& RulesPath() const { return rulesPath_; }
    const std::string& ServerRulesPath() const { return serverRulesPath_; }
    const std::string& LocalRulesPath() const { return localRulesPath_; }

    // ---- the editor window ----
    // The set's window, made on first use and kept for the run; it edits this very collection, so
    // the next judgement uses what the user stored.
    frmFiltersEditor& Editor();
    void DisplayFilters(bool LocalFilters);
    void ShowFilter(const std::string& FilterName);
    void ClearForm();
    void ShowModal();

    // ---- judgement ----
    // Leaves the verdict in the record: Colour, Deleted, Ignored, Suspicious, BlockedSender,
    // BlockedRecip, FilterReason, DestFolder, AttachmentsFolder, RunThisFile, Tags and Bayes.
    void CheckMessage(clsMessage& Message, bool BayesCheck);
    // The size limit in kilobytes as last read by a judgement (0: none).
    float MaxMailSize() const { return maxMailSize_; }

    // Row colours of the verdicts (RGB as the Windows colour value: red in the low byte).
    static constexpr int32_t kGreen = 32768;
    static constexpr int32_t kRed = 255;
    static constexpr int32_t kGrey = 12632256;
    static constexpr int32_t kOrange = 33023;
    static constexpr int32_t kPurple = 8388736;

private:
    // What identifies one state of a list file: a rewrite (always a new file), a hand edit or a
    // removal each changes it, even within one second.
    struct FileStamp {
        bool exists = false;
        int64_t modifiedNs = 0;
        int64_t size = 0;
        uint64_t inode = 0;
        uint64_t device = 0;
        bool operator==(const FileStamp&) const = default;
    };
    struct ListState {
        std::string path;
        filter_lists::KeyedTextList list;
        FileStamp kept;
        // The file exists but could not be read: it is never written over, so its entries survive.
        bool unreadable = false;
    };

    static FileStamp StampOf(const std::string& path);
    ListState& State(ListKind which) { return lists_[size_t(which)]; }
    const ListState& State(ListKind which) const { return lists_[size_t(which)]; }
    void ReloadIfChanged(ListState& state);
    void LoadList(ListState& state);
    bool SaveList(ListState& state);
    void EditList(ListKind which, const std::string& argument, bool add, bool byDomain, const char* procedure);

    // The sender's and recipient's addresses and the sender's name of a message, worked out once
    // for the header and the whole message of a download (the fields they come from are kept).
    struct Addresses {
        std::string from, sender, to;
        std::string senderEmail, recipient, senderName;
        bool valid = false;
    };
    const Addresses& AddressesOf(const clsMessage& message);
    Addresses addresses_;

    cSHAREDSettings& MainSettings() const;
    bool ExclusiveAddressMiss(const clsMessage& message) const;
    float ReadMaxMailSize();

    std::array<ListState, 5> lists_;
    FilterCollection filters_;
    std::string serverRulesPath_;
    std::string localRulesPath_;
    std::string rulesPath_;
    // The current rules file exists but could not be read: saving the (empty) set over it would
    // lose every filter it holds.
    bool rulesUnreadable_ = false;
    cSHAREDSettings* main_ = nullptr;
    SpamScorer scorer_;
    float maxMailSize_ = 0;
    std::unique_ptr<frmFiltersEditor> editor_;
};
