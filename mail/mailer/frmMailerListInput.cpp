// How the message list and the preview text answer the user directly: the list's context menu and
// its entries, clicks, the double click, the navigation keys, rows dragged out as files, and the
// preview text's menu with the duplicate of a selected text as a message of its own.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <optional>
#include <tuple>

#include "mail/editor/BodyBox.h"
#include "mail/mailer/MessageListModel.h"
#include "mail/mailer/frmMailer.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modMailSubs.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modSubs.h"
#include "mail/transport/SmtpText.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "shared/ErrorTrap.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/ui/OpenInTextEditor.h"
#include "shared/ui/cSharedLang.h"

namespace {
// Module name given to every ErrorTrap in this file.
constexpr const char* kModule = "frmMailer";

// Each entry gets an object name because other code finds it by that name: the right-click handler
// recaptions and hides entries, and three entries are hidden by name.
QAction* Entry(QMenu* menu, const char* name, const char* caption) {
    QAction* a = menu->addAction(QString::fromLatin1(caption));
    a->setObjectName(QString::fromLatin1(name));
    return a;
}
// Separators are named too, so they can be found and hidden like entries, as pbar8 and pbarSpeak
// are.
void Bar(QMenu* menu, const char* name) { menu->addSeparator()->setObjectName(QString::fromLatin1(name)); }

// A message of its own made of a text selected in another: the source's header lines (the
// program's own among them), told apart from it by the "PART: " subject and a Message-ID of its
// own, and the text as one plain part in a charset and transfer encoding that hold it. The source's
// type and encoding lines told how the source's body was stored; the text selected is no longer
// stored that way (nor split into parts).
std::string DuplicateOfText(const clsMessage& source, const std::string& selected) {
    // The added line break ends the last header line like the others before headers are removed,
    // and the new lines follow it.
    std::string head = source.Headers() + "\r\n";
    for (const char* name : {"Subject", "Message-ID", "MIME-Version", "Content-Type", "Content-Transfer-Encoding",
                             "Content-Disposition"})
        head = smtp_text::RemoveHeader(head, name);
    std::string subject = source.Subject();
    // The prefix is added once only: "Hi" becomes "PART: Hi", while any subject already holding
    // "PART:", such as a duplicate's, is kept.
    if (subject.find("PART:") == std::string::npos) subject = "PART: " + subject;
    const smtp_text::Transmitted body = smtp_text::ForTransmission(selected);
    // Seven-bit text in lines mail carries goes as it is; anything else quoted-printable.
    const bool asIs = !smtp_text::HasLongLine(body.bytes) && std::none_of(body.bytes.begin(), body.bytes.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // Any byte of 0x7F or above, or a control byte other than CR, LF and tab, forces
        // quoted-printable; a form feed alone is enough, a tab is not.
        return u >= 0x7F || (u < 0x20 && u != '\r' && u != '\n' && u != '\t');
    });
    head += "Subject: " + smtp_text::EncodeHeaderText(subject) + "\r\n";
    // The new Message-ID is built from the address in the source's From line.
    head += "Message-ID: " + smtp_text::NewMessageId(modSubs::ExtractEmail(source.From())) + "\r\n";
    head += "MIME-Version: 1.0\r\n";
    head += "Content-Type: text/plain; charset=\"" + body.charset + "\"\r\n";
    head += std::string("Content-Transfer-Encoding: ") + (asIs ? "7bit" : "quoted-printable") + "\r\n";
    // The blank line ends the header; the body follows as plain seven-bit text or
    // quoted-printable, matching the encoding line above.
    return head + "\r\n" + (asIs ? body.bytes : smtp_text::QuotedPrintable(body.bytes));
}
}  // namespace

// Builds the list's context menu and wires the folder and preview menus, the junk keys, the
// preview that follows the current row, the event filters and the drag data; the menus, ListView1
// and listModel_ must already exist.
void frmMailer::CreateMessageCommands() {
    QMenu* m = mnuRightClickList;
    // frmMailer is the context of each connection, so the handlers are cut off when the form is
    // destroyed.
    auto on = [this](QAction* a, std::function<void()> run) { connect(a, &QAction::triggered, this, std::move(run)); };

    QMenu* mark = m->addMenu(QStringLiteral("Mark"));
    mark->setObjectName(QStringLiteral("mnuMark"));
    on(Entry(mark, "mnuMarkAsRead", "Read (Ctrl-R)"), [this] { MarkSelectedReadUnread(true); });
    on(Entry(mark, "mnuMarkAsUnread", "Unread (Ctrl-U)"), [this] { MarkSelectedReadUnread(false); });
    Bar(mark, "pbarrepl");
    on(Entry(mark, "mnuMarkJunk0", "Junk (Ctrl-J)"), [this] { MarkSelectedAsJunkOrNot(true); });
    on(Entry(mark, "mnuMarkJunk1", "Not Junk (Ctrl-G)"), [this] { MarkSelectedAsJunkOrNot(false); });
    Bar(mark, "pbarimp");
    on(Entry(mark, "mnuMarkAsReplied", "Replied"), [this] { MarkSelectedRepliedOrNot(true); });
    on(Entry(mark, "mnuMarkAsNotReplied", "Not Replied"), [this] { MarkSelectedRepliedOrNot(false); });
    Bar(mark, "pbarsrc");
    on(Entry(mark, "mnuMarkPriority0", "High Priority"), [this] { MarkPriority(true); });
    on(Entry(mark, "mnuMarkPriority1", "Low Priority"), [this] { MarkPriority(false); });
    QMenu* move = m->addMenu(QStringLiteral("Move to ..."));
    move->setObjectName(QStringLiteral("mnuMoveEmail"));
    // Move To gets no handler here.
    Entry(move, "mnuMoveTo", "Move To");
    Bar(m, "pbartags");
    on(Entry(m, "mnuAddTags", "Add Tags (All selected messages)"), [this] { AddTagsToSelectedMsgs(); });
    on(Entry(m, "mnuChangeTags", "Set Tags (Clicked message only)"), [this] { ChangeSelectedMsgTags(); });
    Bar(m, "pbartags2");
    mnuSuggestion = m->addMenu(QStringLiteral("Add Suggestion to ..."));
    mnuSuggestion->setObjectName(QStringLiteral("mnuSuggestion"));
    on(Entry(m, "mnuSaveAllAttach", "Save all attachments"), [this] { mnuSaveAllAttach_Click(); });
    on(Entry(m, "mnuOpenInCMS", "Open in CMS"), [this] { mnuOpenInCMS_Click(); });
    Bar(m, "mnucmsbar");
    on(Entry(m, "mnuReply", "Reply (Ctrl-W)"), [this] {
        if (cPreviewMessage) ReplyToMessage(cPreviewMessage, false, false);
    });
    on(Entry(m, "mnuReplyToSender", "Reply to Sender"), [this] {
        if (cPreviewMessage) ReplyToMessage(cPreviewMessage, false, true);
    });
    on(Entry(m, "mnuReplyToAll", "Reply to All"), [this] { ReplyToMessage(cPreviewMessage, true, false); });
    Bar(m, "mnubarFwd");
    on(Entry(m, "mnuForwardAsAttachment", "Forward as Attachment"), [this] {
        if (cPreviewMessage) ForwardMessage(cPreviewMessage, true);
    });
    on(Entry(m, "mnuForwardInline", "Forward Inline"), [this] {
        if (cPreviewMessage) ForwardMessage(cPreviewMessage, false);
    });
    Bar(m, "PBAR98");
    on(Entry(m, "mnuViewSource", "View message source"), [this] { mnuViewSource_Click(); });
    on(Entry(m, "mnuBounce", "Bounce message back to sender"), [this] { mnuBounce_Click(); });
    Bar(m, "pbar81");
    on(Entry(m, "mnuCreateFilter", "Create Server filter"), [this] { mnuCreateFilter_Click(false); });
    on(Entry(m, "mnuCreateLocalFilter", "Create Local filter"), [this] { mnuCreateFilter_Click(true); });
    Bar(m, "pbar8");
    on(Entry(m, "mnuSubmitToSpamcop", "Submit To Spamcop"), [this] { mnuSubmitToSpamcop_Click(); });
    on(Entry(m, "mnuShowSpamSplit", "Show Bayes Breakdown"), [this] { mnuShowSpamSplit_Click(); });
    // Carried but never offered.
    for (const char* name : {"pbar8", "mnuSubmitToSpamcop", "mnuShowSpamSplit"})
        if (auto* a = m->findChild<QAction*>(QString::fromLatin1(name))) a->setVisible(false);
    Bar(m, "mnuMailerbar");
    on(Entry(m, "mnuAddToContacts0", "Add Sender to Contacts"), [this] { mnuAddToContacts_Click(0); });
    on(Entry(m, "mnuAddToContacts1", "Add 'From' to Contacts"), [this] { mnuAddToContacts_Click(1); });
    Bar(m, "pbar9");
    on(Entry(m, "mnuCopySender0", "Copy Sender's address to clipboard"), [this] { mnuCopySender_Click(0); });
    on(Entry(m, "mnuCopySender1", "Copy 'From' address to clipboard"), [this] { mnuCopySender_Click(1); });
    Bar(m, "pbar10");
    on(Entry(m, "mnuRescanFolder", "Rescan Folder"), [this] { RescanSingleFolder(); });

    // The folder menu's own entries.
    auto treeEntry = [this](const char* name) { return mnuRightClickTree->findChild<QAction*>(QString::fromLatin1(name)); };
    if (QAction* a = treeEntry("mnuNewFolder")) on(a, [this] { mnuNewFolder_Click(); });
    if (QAction* a = treeEntry("mnuEditSig")) on(a, [this] { mnuEditSig_Click(); });
    if (QAction* a = treeEntry("mnuExportMail"))
        on(a, [] { platform::MsgBox(SharedLang().GetTranslation("Not implemented")); });

    // The preview text's menu: copy and duplicate come before the read-aloud entries.
    QAction* speakBar = mnuPreview->findChild<QAction*>(QStringLiteral("pbarSpeak"));
    auto* copy = new QAction(QStringLiteral("Copy"), mnuPreview);
    copy->setObjectName(QStringLiteral("mnuCopy"));
    auto* dupe = new QAction(QStringLiteral("Move selected text to duplicate of email"), mnuPreview);
    dupe->setObjectName(QStringLiteral("mnuDupeEmail"));
    mnuPreview->insertAction(speakBar, copy);
    mnuPreview->insertAction(speakBar, dupe);
    // Nothing copied leaves the clipboard as it was; the clipboard is cleared before the new text
    // is set.
    on(copy, [this] {
        const QString text = body_box::CopiedText(txtMessage->textCursor());
        if (text.isEmpty()) return;
        QApplication::clipboard()->clear();
        QApplication::clipboard()->setText(text);
    });
    on(dupe, [this] { mnuDupeEmail_Click(); });
    // The text box's own menu is turned off; a right press on its viewport reaches ListInputEvent,
    // which shows mnuPreview instead.
    txtMessage->setContextMenuPolicy(Qt::NoContextMenu);
    txtMessage->viewport()->installEventFilter(this);

    // The junk keys act on the selected messages.
    for (auto [sequence, name, junk] : {std::tuple{"Ctrl+J", "keyMarkJunk", true}, std::tuple{"Ctrl+G", "keyMarkNotJunk", false}}) {
        auto* key = new QShortcut(QKeySequence(QString::fromLatin1(sequence)), this);
        key->setObjectName(QString::fromLatin1(name));
        // WindowShortcut makes the keys work anywhere in the window, but they act only while rows
        // are selected.
        key->setContext(Qt::WindowShortcut);
        connect(key, &QShortcut::activated, this, [this, junk] {
            if (!SelectedRows().empty()) MarkSelectedAsJunkOrNot(junk);
        });
    }

    // The pane, and every command on the selected message with it, follows the current row however
    // it moves: keys, a letter typed to find a row, a command. A mouse press makes its row current
    // before it selects it, and its release shows it. A row made current because the current one
    // was taken out waits for the command that took it out to choose the row to show.
    connect(ListView1->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& now) {
        if (listModel_->RemovingRow() || !now.isValid() || !ListView1->selectionModel()->isSelected(now)) return;
        PreviewCurrentRow();
    });
    // Mouse events on the list's viewport go to ListInputEvent, where the release decides between
    // preview and menu.
    ListView1->viewport()->installEventFilter(this);
    // The view's own menu is off so the right-button release alone opens mnuRightClickList.
    ListView1->setContextMenuPolicy(Qt::NoContextMenu);
    connect(ListView1, &QAbstractItemView::doubleClicked, this, [this] { OpenSelectedMessage(); });
    // The model calls this to build the data whenever rows are dragged out.
    listModel_->DragData = [this] { return DragOutData(); };
    ShowInTextEditor = OpenInTextEditor;
}

void frmMailer::SelectOnlyRow(int row) {
    QItemSelectionModel* sel = ListView1->selectionModel();
    const QModelIndex idx = listModel_->index(row, 0);
    // One call makes the row current and the only selection, then scrolls it into view.
    sel->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ListView1->scrollTo(idx);
}

// Returning true swallows the event; false lets the view handle it too.
bool frmMailer::ListInputEvent(QObject* watched, QEvent* e) {
    if (!ListView1 || !txtMessage || !listModel_) return false;   // still being built
    if (watched == ListView1 && e->type() == QEvent::KeyRelease) {
        auto* ke = static_cast<QKeyEvent*>(e);
        switch (ke->key()) {
            case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Home: case Qt::Key_End:
            case Qt::Key_PageUp: case Qt::Key_PageDown: {
                // Releases from a held key are ignored, so holding a key moves through rows
                // without previewing each; with nothing selected the key is swallowed.
                if (ke->isAutoRepeat() || SelectedRows().empty()) return true;
                const QModelIndex cur = ListView1->currentIndex();
                if (!cur.isValid()) return true;
                // After a navigation key the selection is narrowed to the current row before it is
                // shown.
                SelectOnlyRow(cur.row());
                PreviewCurrentRow();
                return true;
            }
            default:
                return false;
        }
    }
    if (watched == ListView1->viewport() && e->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::LeftButton) {
            // The left release is not swallowed: the press has already made the row current and
            // selected it, and the view still sees the release.
            PreviewCurrentRow();
        } else if (me->button() == Qt::RightButton) {
            const QModelIndex at = ListView1->indexAt(me->position().toPoint());
            if (at.isValid()) ListView1_RightClick(at.row());
            // A right release over empty space is swallowed too, without a menu.
            return true;
        }
        return false;
    }
    if (watched == ListView1->viewport() && e->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(e)->button() == Qt::RightButton)
        return true;   // the release decides
    if (watched == txtMessage->viewport() && e->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
        // Copy and duplicate show only over a selection; the bar before the read-aloud entries
        // shows only when there is a selection and the read-aloud entry is visible.
        const bool selected = txtMessage->textCursor().hasSelection();
        for (const char* name : {"mnuCopy", "mnuDupeEmail"})
            if (auto* a = mnuPreview->findChild<QAction*>(QString::fromLatin1(name))) a->setVisible(selected);
        QAction* speak = mnuPreview->findChild<QAction*>(QStringLiteral("mnuSpeak"));
        if (auto* bar = mnuPreview->findChild<QAction*>(QStringLiteral("pbarSpeak")))
            bar->setVisible(selected && speak && speak->isVisible());
        PopupMenu(mnuPreview);
        return true;
    }
    return false;
}

// Rows outside the list are ignored. A row already selected becomes current without changing the
// selection, so commands still reach all the selected messages.
void frmMailer::ListView1_RightClick(int row) {
    ErrorTrap trap("ListView1_MouseUp", kModule);
    if (row < 0 || row >= listModel_->Count()) return;
    const bool rowSelected = ListView1->selectionModel()->isRowSelected(row, QModelIndex());
    // The clicked row becomes the one the commands act on; a row outside the selection replaces it.
    if (rowSelected) ListView1->selectionModel()->setCurrentIndex(listModel_->index(row, 0), QItemSelectionModel::NoUpdate);
    else SelectOnlyRow(row);
    PreviewCurrentRow();
    // With no message shown there is no menu.
    if (!cPreviewMessage) return;

    const std::string S = modSubs::ExtractEmail(PreviewSender), F = modSubs::ExtractEmail(PreviewFrom);
    auto set = [this](const char* name, const std::string& caption, std::optional<bool> visible = std::nullopt) {
        QAction* a = mnuRightClickList->findChild<QAction*>(QString::fromLatin1(name));
        if (!a) return;
        // An empty caption keeps the entry's text, and no visibility argument keeps it as it is.
        if (!caption.empty()) a->setText(platform::FromSystemText(caption));
        if (visible) a->setVisible(*visible);
    };
    // The strings are compared whole, not just their addresses. Sender "a@x" and From "b@y" show
    // all entries, with Reply to Sender reading "Reply to b@y"; equal strings hide the second
    // entry of each pair.
    const bool two = PreviewSender != PreviewFrom;
    const std::string reply = SharedLang().GetTranslation("Reply to ");
    set("mnuReplyToSender", reply + F);
    set("mnuReply", reply + S, two);
    set("mnuAddToContacts0", SharedLang().GetTranslation("Add ") + S + SharedLang().GetTranslation(" to Contacts"));
    set("mnuAddToContacts1", SharedLang().GetTranslation("Add ") + F + SharedLang().GetTranslation(" to Contacts"), two);
    set("mnuCopySender0", SharedLang().GetTranslation("Copy ") + S + SharedLang().GetTranslation(" to Clipboard"));
    set("mnuCopySender1", SharedLang().GetTranslation("Copy ") + F + SharedLang().GetTranslation(" to Clipboard"), two);
    set("mnuSaveAllAttach", {}, cPreviewMessage->HasAttachment());
    const std::string& to = cPreviewMessage->To_Email();
    // One recipient means no CC, no BCC and no ',' or ';' in To; "a@x, b@y" in To shows Reply to
    // All.
    const bool single = cPreviewMessage->CC().empty() && cPreviewMessage->BCC().empty() &&
                        to.find(',') == std::string::npos && to.find(';') == std::string::npos;
    set("mnuReplyToAll", {}, !single);
    set("mnuBounce", SharedLang().GetTranslation("Bounce message to <") + S + ">");
    PopupMenu(mnuRightClickList);
}

// The caller owns the returned data; with no rows selected it is empty.
QMimeData* frmMailer::DragOutData() const {
    auto* data = new QMimeData;
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) return data;
    auto pathOf = [this](int row) {
        const MessageListModel::Row& r = listModel_->RowAt(row);
        // A row with no message or no filename falls back to its key.
        return r.msg && !r.msg->Filename().empty() ? r.msg->Filename() : r.key;
    };
    QStringList keys;
    QList<QUrl> files;
    // URLs and keys are listed from the last selected row up: rows 2, 5 and 7 give 7, 5, 2.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        keys << QString::fromStdString(listModel_->RowAt(*it).key);
        files << QUrl::fromLocalFile(QFile::decodeName(pathOf(*it).c_str()));
    }
    const QModelIndex cur = ListView1->currentIndex();
    // The text is the current row's path when that row is selected: with rows 2, 5 and 7 and row 5
    // current it is 5's path, and with row 9 current it is 7's.
    const int focus = cur.isValid() && ListView1->selectionModel()->isRowSelected(cur.row(), QModelIndex()) ? cur.row() : rows.back();
    data->setText(QFile::decodeName(pathOf(focus).c_str()));
    data->setUrls(files);
    // The list's own drag type carries the row keys, one per line in UTF-8.
    data->setData(QString::fromLatin1(kMessageDragType), keys.join('\n').toUtf8());
    return data;
}

void frmMailer::mnuDupeEmail_Click() {
    ErrorTrap trap("mnuDupeEmail_Click", kModule);
    const QTextCursor c = txtMessage->textCursor();
    if (!c.hasSelection()) return;
    // The text as shown, line breaks as the text box keeps them (CR LF).
    std::string selected = platform::ToSystemText(body_box::SelectedText(c).replace(QChar(0x2029), QStringLiteral("\r\n")));
    // The duplicate's headers and its text come from the one message shown, whatever row has the
    // focus by now.
    if (!cPreviewMessage || cPreviewMessage->Filename().empty()) {
        // Trap 91 with no message shown, since the duplicate needs its source's headers.
        trap(91);
        return;
    }
    // The source is read afresh from its file, not taken from the shown copy.
    const std::shared_ptr<clsMessage> source = modLoadSaveMsg::ReadFullMessage(cPreviewMessage->Filename());
    if (!source || source->Filename().empty()) {
        trap(53);
        return;
    }
    const std::string folder = cSharedFileSubs::PathOnly(source->Filename());
    auto dupe = std::make_shared<clsMessage>();
    dupe->CreateFromText(DuplicateOfText(*source, selected), false);
    // The duplicate goes into the source's folder, under an unused file name built from "DupeMsg"
    // and "eml".
    dupe->setFilename(modSubs::GetUnusedFilename(false, folder, "DupeMsg", "eml"));
    // If the save fails, only the log records it: no cache entry, row or count change.
    if (!modLoadSaveMsg::SaveMessage(*dupe)) {
        SharedLog().AddAction("mnuDupeEmail_Click: could not save " + dupe->Filename());
        return;
    }
    // AddMessageToListView adds a row only when that folder is the one shown; the cache gets the
    // message either way.
    AddMsgToCache(dupe);
    AddMessageToListView(dupe);
    // An unread duplicate is one more unread message in the folder's count.
    if (!dupe->Read()) modMailSubs::AddToUnreadTag(folder, 1);
    // Scrolls to the list's end and repaints the rows.
    if (listModel_->Count() > 0) ListView1->scrollTo(listModel_->index(listModel_->Count() - 1, 0));
    ListView1->viewport()->update();
    // The selected folder's node is recoloured once the duplicate is saved and counted.
    if (selectedNode_ > 0) SetNodeColour(selectedNode_);
}
