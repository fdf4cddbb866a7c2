#pragma once
// The word-frequency spam classifier. One object lives for the whole run: it keeps the word table of
// spam probabilities (HashTable.dat), the good and spam token counts it is built from (HashGood.dat,
// HashBad.dat) and the subject blacklist (BlacklistedWords.txt), scores messages and learns from the
// user's junk marking. It is also the spam settings window; everything here works without showing it.
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mail/filters/clsHashTable.h"
#include "mail/filters/modHash.h"
#include "platform/Result.h"

class PictureBox;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class cSHAREDSettings;
class clsContacts;
class clsMessage;

class frmBayesFilter : public QWidget {
    Q_OBJECT
public:
    // hash: the tables' bucket function; the hash library's cHash when not given.
    explicit frmBayesFilter(QWidget* parent = nullptr, clsHashTable::HashFunction hash = nullptr);
    ~frmBayesFilter() override;

    // Where the tables and the blacklist live, the message store root (for the spam folder), and
    // the program's address book (none: no sender counts as a contact).
    void setFilterFolder(const std::string& folder) { filterFolder_ = folder; }
    const std::string& FilterFolder() const { return filterFolder_; }
    void setMessageFolder(const std::string& folder) { messageFolder_ = folder; }
    const std::string& MessageFolder() const { return messageFolder_; }
    void setAddressBook(const clsContacts* contacts) { contacts_ = contacts; }

    // ---- scoring ----
    // What a score is while the word table may not judge: the score of a missing word table, below
    // every threshold the settings offer, so nothing is filed, coloured or deleted on its strength.
    static constexpr float kNeutralScore = 0.01f;
    // How many messages each side must have been trained on before the word table judges. With
    // fewer, the words every mailbox shares (dates, servers, mailers, charsets) have been seen in
    // spam but not yet in good mail, and ordinary mail scores as spam.
    static constexpr int32_t kMessagesToJudge = 100;
    void ForceRefresh() { WordHashLoaded = false; }
    void LoadWordHash();
    // The score, at most 0.99 (the neutral score until both sides are trained on enough mail); may
    // set the message's FilterReason (blacklisted subject) and SpamSplit (the breakdown, when the
    // most telling tokens were averaged).
    float Spamminess(clsMessage& cMessage, bool HeaderOnly);
    // How many more messages must be marked as good and as junk before the score judges (both 0
    // when it judges).
    struct StillToTrain {
        int32_t good = 0;
        int32_t spam = 0;
    };
    StillToTrain TrainingNeeded();

    // ---- training and building ----
    void AddToJunk(clsMessage& Message) { SwapStatus(Message, true); }
    void RemoveFromJunk(clsMessage& Message) { SwapStatus(Message, false); }
    void RecreateWordHash();
    void UpdateFromUnread();

    // ---- state, for the settings window and tests ----
    const clsHashTable& WordHash() const { return *WordHash_; }
    const clsHashTable& GoodHash() const { return *GoodHash_; }
    const clsHashTable& BadHash() const { return *BadHash_; }
    const clsHashTable& MessageHash() const { return *MessageHash_; }
    // How many scores took their header tokens from the message scored just before.
    long HeaderTokenReuses() const { return headerReuses_; }
    bool WordHashLoaded = false;
    bool GoodHashLoaded = false;
    bool BadHashLoaded = false;
    std::string WordHashFile() const;
    std::string GoodHashFile() const;
    std::string BadHashFile() const;

    // ---- the settings window ("Spam Filters") ----
    // The main settings store the window writes; the program's main store unless one is given.
    void setMainSettings(cSHAREDSettings* main) { main_ = main; }
    // Loads the window once (icon, lists, translation); showing it loads it too.
    void Load();
    // Shows the window without blocking; leaving it only hides it.
    void ShowWindow();

    QComboBox* cmbSpamminess = nullptr;
    QComboBox* cmbSaveToSpamScore = nullptr;
    QComboBox* cmbHeaderWordCount = nullptr;
    QComboBox* cmbWordCount = nullptr;
    // The hidden training section's sources.
    QComboBox* cmbGoodMail = nullptr;
    QRadioButton* optGoodFromFolder = nullptr;
    QRadioButton* optGoodFromFile = nullptr;
    QRadioButton* optBadFromFolder = nullptr;
    QRadioButton* optBadFromFile = nullptr;
    QRadioButton* optBadFromArchive = nullptr;
    QCheckBox* chkSubfolders[2] = {nullptr, nullptr};

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildWindow();
    void FillCombos();
    void FillGoodMailList();
    void SaveLocalSettings();
    void cmdDefaults_Click();
    void cmdCancel_Click();
    void cmdEditBlacklist_Click();
    void GenerateFilters();
    cSHAREDSettings& MainSettings() const;
    bool windowLoaded_ = false;
    cSHAREDSettings* main_ = nullptr;
    QGroupBox* trainingGood_ = nullptr;
    QGroupBox* trainingBad_ = nullptr;

private:
    std::string BlacklistedSubjectWord(const clsMessage& message);
    static bool NameNotInAddress(const std::string& name, const std::string& address);
    void LoadBlackList();

    void SwapStatus(clsMessage& message, bool asSpam);
    // False when the word table was left as it was (count tables not loaded, or nothing to replace
    // an existing file with).
    bool GenerateWordHash(clsHashTable& good, clsHashTable& bad, int minimumCount);
    void GenerateTable(const std::string& caption, const std::string& folder, bool unreadOnly,
                       bool includeSubFolders, clsHashTable& table);
    void LoadGoodHash(const std::string& path);
    void LoadBadHash(const std::string& path);
    void LoadCounts(clsHashTable& table, bool& loaded, bool& unreadable, const std::string& path,
                    const char* text);
    void ShowProgress(double value, double maximum, const std::string& text);
    // Settles whether the word table may judge, and says in the window what training is still
    // needed. It judges only when both sides are trained: a table built from spam alone (or good
    // mail alone) gives every word that side has ever seen, the user's own address and servers
    // included, the extreme value, so any message would look like that side; one built from a
    // handful of messages does much the same.
    void RecheckTraining();
    // What one count table holds: in memory when loaded, else as its file says.
    struct Counted {
        bool exists = false;    // loaded, or its file exists
        bool words = false;     // holds at least one counted word
        int32_t messages = 0;   // the messages counted into it
    };
    Counted CountsOf(const clsHashTable& table, bool loaded, const std::string& file);
    bool wordTableJudges_ = true;
    QLabel* lblTraining = nullptr;

    // Puts the header tokens of the message into the message table, from the last message scored
    // when every header text it was tokenised from is the same.
    void HashHeaderOnce(const clsMessage& message);

    std::unique_ptr<clsHashTable> WordHash_;
    std::unique_ptr<clsHashTable> MessageHash_;
    // A download scores each message's header first and then the whole message, whose header
    // fields are the same: the texts and the resulting records (key, count in record order) of the
    // last header tokenised. Tokens depend on those texts alone, never on the tables or settings.
    struct HeaderTokens {
        std::array<std::string, std::tuple_size_v<modHash::HeaderTexts>> texts;
        std::vector<std::pair<std::string, float>> records;
        // What the score's adjustments read of the same fields.
        std::string fromName, fromAddress, senderAddress;
        bool valid = false;
        bool usedWhole = false;   // taken again since for a message scored whole
        // The probabilities of the records, as the word table of that version gave them (0: none).
        std::vector<float> probabilities;
        uint64_t probabilitiesVersion = 0;
    };
    // Counts every change of the word table (loaded, rebuilt, emptied); never 0.
    uint64_t wordTableVersion_ = 1;
    // Empties the word table; every change of it starts here, so the version always moves with it.
    void ClearWordTable();
    HeaderTokens lastHeader_, previousHeader_;
    long headerReuses_ = 0;
    std::unique_ptr<clsHashTable> GoodHash_;
    std::unique_ptr<clsHashTable> BadHash_;
    // A count file that exists but could not be read: its table is never written over it.
    bool goodUnreadable_ = false;
    bool badUnreadable_ = false;

    bool BlackListLoaded = false;
    long BlackListCount = 0;
    std::vector<std::string> BlackList;   // entries at index 1..BlackListCount

    std::string filterFolder_;
    std::string messageFolder_;
    const clsContacts* contacts_ = nullptr;
    clsHashTable::HashFunction hash_ = nullptr;
    PictureBox* picStatus = nullptr;   // the status strip the training and building draw progress in
};
