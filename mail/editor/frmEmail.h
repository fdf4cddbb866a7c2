#pragma once
// The message window: shows a stored message, and is where a new message, a reply or a forward is
// written and sent. Every opening creates a new window and calls one entry point; the window shows
// itself modeless and deletes itself when closed. A read window turns itself into a reply or a
// forward through its own toolbar.
//
// The window works on its own copy of a message: the owner passes a record it will not touch again
// (modEmail below reads one afresh from the message file). Sending a reply marks the answered
// message replied in its file (read afresh, so nothing else in it changes) and raises MarkReplied.
#include <QIcon>
#include <QTextCursor>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shared/ui/UnsavedText.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QTextEdit;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class clsMessage;

class frmEmail : public QWidget, public UnsavedTextWindow {
    Q_OBJECT
public:
    explicit frmEmail(QWidget* parent = nullptr);
    ~frmEmail() override;

    // ---- public status ----
    bool Cancelled = false;
    bool Finished = false;

    // ---- entry points ----
    void ReadMessage(std::shared_ptr<clsMessage> cMessage);
    void WriteNewMessage(const std::string& ToEmail = {});
    void ReplyToMessage(std::shared_ptr<clsMessage> cMessage, bool ReplyToAll, bool UseSender);
    void ForwardMessage(std::shared_ptr<clsMessage> cMessage, bool AsAttachment);

    // ---- state, for owners and tests ----
    bool WritingMode() const { return writingMode_; }
    bool IsReply() const { return isReply_; }
    bool TextChanged() const { return textChanged_; }
    const std::shared_ptr<clsMessage>& CurrentMessage() const { return current_; }
    // The body as the message will carry it (CR LF line ends).
    std::string BodyText() const;
    // Attachment rows: (text, tag) in list order.
    std::vector<std::pair<std::string, std::string>> AttachmentRows() const;

    // ---- the end of the desktop session ----
    // A message being written that holds changes is written, unread, as a message file into
    // `folder`; a later call writes the same file again. The path when this call created the file,
    // else "".
    std::string KeepUnsent(const std::string& folder);
    const std::string& KeptFile() const { return keptFile_; }

    // ---- the program's Quit: a message being written that holds changes is asked about ----
    bool HoldsUnsavedText() const override;
    bool MayLoseUnsavedText() override;

    // The addresses of one header of the record as written (display names quoted as they came),
    // where it has its header block; else its decoded value. What a reply's To box is filled with.
    static std::string AddressesAsWritten(const clsMessage& m, const char* header, const std::string& decoded);

    // ---- commands (the toolbar's and menus' handlers; public so owners can drive them) ----
    void Toolbar1_ButtonClick(const std::string& key);
    void Send();

signals:
    // A reply was handed to the outbox; Filename is the answered message's file.
    void MarkReplied(const std::string& Filename);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class frmEmailTestAccess;
    // loading, modes and filling
    void EnsureLoaded();
    void Form_Load();
    void BuildControls();
    void BuildMenus();
    void FillCombo();
    void SetupForReading();
    void SetupForWriting();
    void PopulateWithMessage(clsMessage& cMessage, std::string Text, bool UseSender, bool ReplyToAll);
    // Selects the sender entry of the account the message came to (see SenderEntryFor).
    void SelectSenderOf(const clsMessage& m);
    void ClearAttachmentsFromListbox();
    void DisplayAttachments();
    void ResizeForm();
    // The message's named parts as rows, in part order, added to the list at once.
    void ListAttachments(const clsMessage& m);
    // A row of the attachment list, not yet in it: its text and its tag (a part number, or the
    // path of a file attached while writing).
    QTreeWidgetItem* AttachmentRow(const QString& text, const QString& tag);
    void RelinkBody(bool lock);
    void SetBody(const std::string& text);
    // The body filled and its links marked in one edit, laid out once: a text of megabytes is laid
    // out for seconds each time.
    void SetBodyMarked(const QString& text);
    // A change of the body made through the cursor c, then its links marked again.
    void ChangeAndRelink(QTextCursor& c, const std::function<void()>& change);
    void ShowModeless(bool toFront);
    void cmdPicTo_Click(int index);
    bool QueryUnload();

    // commands
    void AttachFile(const std::string& path);
    void AttachPaths(const std::vector<std::string>& paths);
    void AttachFiles(const std::string& startFolder = {});
    void InsertText(const std::string& text);
    void InsertSignature();
    std::string SelectedBodyText() const;
    void WebSearchSelection();
    void OpenSelectedURL();
    void ApplyTemplate(const std::string& guess);
    void SpellCheckBody();
    void OpenCMSTicket(const std::string& text);
    void mnuClose_Click();
    void mnuViewFolder_Click();
    void mnuCut_Click();
    void mnuCopy_Click();
    void mnuPaste_Click();
    void mnuReadEmail_Click();
    void mnuShortcuts_Click();
    void mnuCheckSpelling_Click();
    void mnuAddWordToCustom_Click();
    void mnuKeyCuts_Click();
    std::string UnsentText() const;
    bool TB1_KeyDown(int key, Qt::KeyboardModifiers mods);
    void TB1_LeftClick();
    void lstAttach_DblClick();
    void lstAttach_DeleteKey();
    void txtSubject_Change();
    bool DropAllowed(const class QMimeData* data) const;
    void DropFiles(const class QMimeData* data);

    // controls
    QMenuBar* menuBar_ = nullptr;
    QWidget* client_ = nullptr;
    QToolBar* Toolbar1 = nullptr;
    QAction* btnReply = nullptr;
    QAction* btnForward = nullptr;
    QAction* btnSend = nullptr;
    QAction* btnPrint = nullptr;
    QAction* btnAttach = nullptr;
    QAction* btnTemplates = nullptr;
    QAction* btnCms = nullptr;
    QAction* spacers_[3] = {nullptr, nullptr, nullptr};
    QFrame* Frame1 = nullptr;
    QComboBox* cmbFrom = nullptr;
    QLineEdit* txtCC = nullptr;
    QLineEdit* txtTo = nullptr;
    QLineEdit* txtSubject = nullptr;
    QCheckBox* chkBCC = nullptr;
    QPushButton* cmdPicTo[2] = {nullptr, nullptr};
    QTreeWidget* lstAttach = nullptr;
    QLabel* lblAttach = nullptr;
    QIcon fileIcon_;   // every row's: the style decodes its pictures afresh for each one it hands out
    QLabel* lblFrom = nullptr;
    QLabel* lblDate = nullptr;
    QLabel* lblTo = nullptr;
    QLabel* lblSubject = nullptr;
    QLabel* Label1[2] = {nullptr, nullptr};
    QLabel* lblDateLab = nullptr;
    QLabel* lblToLab = nullptr;
    QLabel* lblInReplyTo = nullptr;
    std::string answeredReferences_;   // the References of the message answered, beside its id above
    QTextEdit* TB1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QMenu* mnuEdit = nullptr;
    QMenu* mnuCMS = nullptr;
    QAction* mnuCMSAction = nullptr;
    QAction* pbarSpeak = nullptr;
    QAction* mnuReadEmail = nullptr;
    QAction* mnuStopReading = nullptr;

    // state
    bool loaded_ = false;
    std::shared_ptr<clsMessage> current_;
    bool writingMode_ = false;
    bool isReply_ = false;
    bool textChanged_ = false;
    bool sendRunning_ = false;   // Send pumps window messages: a second click must wait it out
    bool filling_ = false;   // the body is being set by the window itself
    std::string keptFile_;   // where the session's end kept the unsent message
};

// The owners' way in: each call opens a new message window, or gives null when the message file
// cannot be read. Replies and forwards work on a copy read afresh from the file, never on a record
// the owner shows elsewhere.
namespace modEmail {
frmEmail* OpenMessageFile(const std::string& path);
frmEmail* OpenMessage(std::shared_ptr<clsMessage> message);
frmEmail* NewMessage(const std::string& toEmail = {});
frmEmail* ReplyToFile(const std::string& path, bool replyToAll, bool useSender);
frmEmail* ForwardFile(const std::string& path, bool asAttachment);
// The end of the desktop session: every message window keeps its unsent message in `folder`
// (KeepUnsent). The files this call created.
std::vector<std::string> KeepUnsentMessages(const std::string& folder);
}  // namespace modEmail
