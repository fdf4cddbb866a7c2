#pragma once
// "Search": finds stored messages in one mail folder (optionally with all its sub-folders) by sender,
// recipient, subject, size and words of the body. It works through the folder caches: every searched
// folder is loaded into a fresh cache (which brings its cache.xml up to date), the header criteria are
// tested on the cached header records, and a message file is read in full only when body words are
// asked for and its headers already match.
//
// The window is modeless and deletes itself when closed; the mailer creates a new one for every
// search command and connects OpenMessage to its message window.
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "mail/model/StatusTextParent.h"
#include "shared/cSHAREDSubs.h"

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;
class clsMessage;

namespace mail_search {

// The criteria of one search, read from the boxes as typed.
struct Criteria {
    std::string From, To, Subject, Words;   // each trimmed of blanks
    long long SizeLimit = 0;                 // kilobytes; "Bigger than" is active above 0
    std::vector<std::string> WordList;       // Words split at every ";", parts not trimmed
    std::vector<std::string> FoldedWords;    // WordList through FoldForSearch, made by Read

    bool FromOn() const { return !From.empty(); }
    bool ToOn() const { return !To.empty(); }
    bool SubjectOn() const { return !Subject.empty(); }
    bool SizeOn() const { return SizeLimit > 0; }
    bool WordsOn() const { return !Words.empty(); }

    static Criteria Read(const std::string& from, const std::string& to, const std::string& subject,
                         const std::string& words, const std::string& biggerThan);
};

// The number a "Bigger than" text starts with, rounded to a whole number with halves going to the
// even neighbour (2.5 gives 2, 3.5 gives 4); 0 when the text starts with no number.
long long SizeLimitOf(const std::string& text);

// Every active criterion holds (all messages match when none is active). Text tests ignore case.
bool HeadersMatch(const Criteria& c, const clsMessage& message);
// Every word occurs in the text the user reads of the full record (its plain part, else its HTML as
// text), ignoring case; a word may run across a line break of that text.
bool BodyMatches(const Criteria& c, const clsMessage& message);

// The one case folding of the body search: words and the texts they are sought in both pass
// through it, so a word is found by a plain byte search of the folded text.
std::string FoldForSearch(const std::string& text);

// Whether the raw text of a message file may hold the words in the text it shows. False only when
// the body cannot: nothing in the file is decoded on the way to the plain body (no encoded or HTML
// part, no entity) and a word's text is absent from the file.
bool RawMayHold(const std::string& raw, const std::vector<std::string>& foldedWords);

// The body test of one message file, read by the exact path given; the file is parsed in full
// only when its raw text may hold the words. *parsed tells whether it was.
bool FileBodyMatches(const Criteria& c, const std::string& path, bool* parsed = nullptr);

// The depth-first walk over a folder (sub-folders first, then the folder's own messages).
class Searcher {
public:
    Criteria criteria;
    bool Subfolders = false;
    StatusTextParent* ProgressParent = nullptr;   // gets the caches' progress texts
    const bool* StopRequested = nullptr;           // checked before every message

    // A match: the header record and the full path of its file.
    std::function<void(const clsMessage& message)> OnMatch;
    // After a match (matched true) and every 100 messages otherwise.
    std::function<void(bool matched)> OnProgress;
    // A folder gave up at its first message because a stop was requested.
    std::function<void()> OnStopped;

    long InScope = 0;    // messages of the folders visited so far
    long Examined = 0;   // messages looked at so far
    long Parsed = 0;     // message files read in full for their body

    void SearchFolder(const std::string& folder);
};

}  // namespace mail_search

class frmSearch : public QWidget, public StatusTextParent {
    Q_OBJECT
public:
    explicit frmSearch(QWidget* parent = nullptr);
    ~frmSearch() override;

    // Fills the folder lists from the mailer's folders (full paths, in tree order; the store root is
    // left out), preselects SelectedFolder (exact comparison), shows the window and brings it forward.
    void DoSearch(const std::vector<std::string>& Folderlist, const std::string& SelectedFolder);

    bool ShowStatusText(const std::string& text) override;

    bool Searching() const { return searching_; }
    bool StopRequested() const { return stopRequested_; }

    QGroupBox* fraSearch = nullptr;
    QLineEdit* txtFrom = nullptr;
    QLineEdit* txtTo = nullptr;
    QLineEdit* txtSubject = nullptr;
    QLineEdit* txtMessage = nullptr;
    QLineEdit* txtSize = nullptr;
    QComboBox* cmbFolders = nullptr;   // below the store root, as shown
    QComboBox* cmbHidden = nullptr;    // the same folders' full paths
    QCheckBox* chkSubfolders = nullptr;
    QPushButton* cmdSearch = nullptr;
    QPushButton* cmdExit = nullptr;
    QTreeWidget* listResults = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* StatusPanel1 = nullptr;
    QMenu* mnuPopup = nullptr;

    // The file path a result row stands for.
    static std::string RowPath(const QTreeWidgetItem* row);

signals:
    // Double-click on a result: the mailer shows the message file in a message window.
    void OpenMessage(const std::string& path);
    // Messages left these folders or arrived in them (the store's Deleted folder): whoever lists
    // or counts them must look again.
    void FoldersChanged(const std::vector<std::string>& folders);

public slots:
    void cmdSearch_Click();
    void cmdExit_Click();
    void listResults_ColumnClick(int column);
    void listResults_DblClick();
    void mnuViewSource_Click();
    void mnuDelete_Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void StartSearch();
    void AddResultRow(const clsMessage& message);
    void Enlarge();
    void Pump();

    bool searching_ = false;
    bool stopRequested_ = false;
    bool enlarged_ = false;
    bool closePending_ = false;   // closed while searching: deleted once the walk has returned
    bool ascending_ = true;
    cSHAREDSubs subs_;
};
