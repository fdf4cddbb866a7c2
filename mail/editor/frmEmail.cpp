#include "mail/editor/MailPictures.h"
#include "mail/editor/frmEmail.h"
#include "mail/editor/EditorText.h"

#include <QApplication>
#include <QFile>
#include <algorithm>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "mail/editor/BodyBox.h"
#include "mail/editor/EditorGeometry.h"
#include "mail/editor/EditorServices.h"
#include "mail/editor/modContacts.h"
#include "mail/editor/modLinks.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modAttachments.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modMime.h"
#include "mail/model/modSubs.h"
#include "mail/settings/SettingsAccess.h"
#include "mail/transport/SmtpText.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "shared/ErrorTrap.h"
#include "shared/MailAddress.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/mSHAREDSpeech.h"
#include "shared/ui/PasteGuard.h"
#include "shared/ui/cSharedHelp.h"
#include "shared/ui/cSharedLang.h"

using namespace editor_text;

using editor_geometry::Place;
namespace Tw = editor_geometry::Tw;

namespace {
constexpr const char* kModule = "frmEmail";
constexpr const char* kNotSpecified = "Not Specified";

// The end of the encoded word (=?charset?X?text?=) that starts at `at`, or npos when none does.
// `close` keeps the place of the "?=" last found: the words of one text are asked for in order, so
// a text of thousands of words that are never closed is searched once, not once for each.
size_t EncodedWordEnd(std::string_view raw, size_t at, size_t& close) {
    const size_t charsetEnd = raw.find('?', at + 2);
    if (charsetEnd == std::string_view::npos || charsetEnd + 2 >= raw.size() || raw[charsetEnd + 2] != '?')
        return std::string_view::npos;
    if (close != std::string_view::npos && close < charsetEnd + 3) close = raw.find("?=", charsetEnd + 3);
    return close == std::string_view::npos ? close : close + 2;
}

// The position after the character at `at`, or after the whole raw ISO-2022-JP run that opens
// there: its bytes may read as quotes, commas or brackets.
size_t PastRawJapanese(std::string_view raw, size_t at) {
    const size_t end = raw[at] == '\x1b' ? modAttachments::Iso2022JpRunEnd(raw, at) : std::string_view::npos;
    return end == std::string_view::npos ? at + 1 : end;
}

// An address header as it was written, with its encoded words decoded. The record's own value is
// decoded for showing and has lost the quotes round display names, so a name such as
// "Lee, Ann" or "Ann Lee <ann@example.org>" would read as addresses of their own in a box that is
// sent from. Quoted names stay quoted; a name whose encoded words hold <, >, @, a comma or the
// like is quoted once decoded. Comments and the addresses in angle brackets stay as they are. A name
// in raw 8-bit bytes reads in rawCharset, the charset of the message's text, as the record's does.
std::string DecodedAddressList(std::string_view raw, std::string_view rawCharset) {
    std::string out;
    size_t close = 0;   // see EncodedWordEnd
    size_t i = 0;
    while (i < raw.size()) {
        const char c = raw[i];
        if (c == '"') {
            size_t j = i + 1;
            while (j < raw.size() && raw[j] != '"') j = raw[j] == '\\' ? j + 2 : PastRawJapanese(raw, j);
            const std::string_view name = raw.substr(i + 1, std::min(j, raw.size()) - i - 1);
            if (name.find("=?") == std::string_view::npos) {
                out += '"' + modAttachments::HeaderBytesToSystem(name, rawCharset) + '"';
            } else {
                std::string plain;
                for (size_t k = 0; k < name.size();) {
                    if (name[k] == '\\' && k + 1 < name.size()) ++k;
                    const size_t next = PastRawJapanese(name, k);
                    plain.append(name.substr(k, next - k));
                    k = next;
                }
                out += smtp_text::QuotedString(modAttachments::ISODecode(plain, rawCharset));
            }
            i = j + 1;
        } else if (c == '(' || c == '<') {
            size_t j = i + 1;
            for (int depth = 1; j < raw.size() && depth > 0; ++j) {
                if (c == '(' && raw[j] == '\\') ++j;
                else if (c == '(' && raw[j] == '(') ++depth;
                else if (raw[j] == (c == '(' ? ')' : '>')) --depth;
                else if (c == '(') j = PastRawJapanese(raw, j) - 1;
            }
            // A comment's raw text (the name in "taro@example.jp (Taro)") reads as the record's does.
            if (c == '(') out += modAttachments::HeaderBytesToSystem(raw.substr(i, j - i), rawCharset);
            else out.append(raw.substr(i, j - i));
            i = j;
        } else if (c == ',' || c == ';') {
            out += c;
            ++i;
        } else {
            // The words up to the next mark; an encoded word is passed over whole, as senders put
            // commas and the like inside them.
            size_t j = i;
            while (j < raw.size() && std::string_view("\"(<,;").find(raw[j]) == std::string_view::npos) {
                const size_t end = raw.compare(j, 2, "=?") == 0 ? EncodedWordEnd(raw, j, close) : std::string_view::npos;
                j = end == std::string_view::npos ? PastRawJapanese(raw, j) : end;
            }
            const std::string_view run = raw.substr(i, j - i);
            const size_t first = run.find_first_not_of(" \t");
            if (first == std::string_view::npos) {
                out.append(run);
            } else {
                const size_t last = run.find_last_not_of(" \t");
                const std::string_view words = run.substr(first, last - first + 1);
                const bool encoded = words.find("=?") != std::string_view::npos;
                const std::string text = encoded ? modAttachments::ISODecode(words, rawCharset)
                                                 : modAttachments::HeaderBytesToSystem(words, rawCharset);
                out.append(run.substr(0, first));
                const bool special = text.find_first_of("<>@,;:()[]\\") != std::string::npos;
                out += encoded && special ? smtp_text::QuotedString(text) : text;
                out.append(run.substr(last + 1));
            }
            i = j;
        }
    }
    return out;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, bool bold) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

}  // namespace

frmEmail::frmEmail(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmEmail"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("New Message"));
    BuildControls();
    BuildMenus();
    cSharedHelp::AddHelpKey(this);
}

frmEmail::~frmEmail() {
    // Unloading the window stops any reading aloud.
    if (loaded_) mSHAREDSpeech::StopSpeaking();
}

void frmEmail::BuildControls() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName(QStringLiteral("MenuBar"));
    outer->setMenuBar(menuBar_);
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("Client"));
    outer->addWidget(client_, 1);

    Toolbar1 = new QToolBar(client_);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    Toolbar1->setIconSize(QSize(16, 16));
    QStyle* st = style();
    auto button = [&](const char* key, const char* caption, QStyle::StandardPixmap pic) {
        QAction* a = Toolbar1->addAction(st->standardIcon(pic), QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(key));
        const std::string k = key;
        connect(a, &QAction::triggered, this, [this, k] { Toolbar1_ButtonClick(k); });
        return a;
    };
    auto spacer = [&](int i) {
        QAction* a = Toolbar1->addAction(QString());
        a->setObjectName(QStringLiteral("Spacer%1").arg(i));
        spacers_[i] = a;
    };
    btnReply = button("reply", "Reply", QStyle::SP_ArrowBack);
    auto* replyMenu = new QMenu(this);
    QAction* replySender = replyMenu->addAction(QStringLiteral("Reply To Sender"));
    replySender->setObjectName(QStringLiteral("ReplySender"));
    connect(replySender, &QAction::triggered, this, [this] {
        // The menu's only entry answers the sender even when the message names a Reply-To.
        if (current_) ReplyToMessage(current_, false, true);
    });
    btnReply->setMenu(replyMenu);
    if (auto* tb = qobject_cast<QToolButton*>(Toolbar1->widgetForAction(btnReply)))
        tb->setPopupMode(QToolButton::MenuButtonPopup);
    btnForward = button("forward", "Forward", QStyle::SP_ArrowForward);
    btnSend = button("send", "Send", QStyle::SP_DialogApplyButton);
    spacer(0);
    btnPrint = button("print", "Print", QStyle::SP_FileDialogDetailedView);
    spacer(1);
    btnAttach = button("attach", "Attach", QStyle::SP_FileLinkIcon);
    spacer(2);
    btnTemplates = button("templates", "", QStyle::SP_FileDialogContentsView);
    btnTemplates->setToolTip(QStringLiteral("Templates"));
    btnCms = button("cms", "", QStyle::SP_FileDialogInfoView);
    btnCms->setToolTip(QStringLiteral("CMS"));

    Frame1 = new QFrame(client_);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Place(Frame1, 90, 630, 8700, 1950);

    cmbFrom = new QComboBox(Frame1);
    cmbFrom->setObjectName(QStringLiteral("cmbFrom"));
    Place(cmbFrom, 1395, 0, 7305, 315);
    txtCC = new QLineEdit(Frame1);
    txtCC->setObjectName(QStringLiteral("txtCC"));
    paste_guard::TakeLinesAsAddresses(txtCC);
    txtCC->setToolTip(QStringLiteral("Use ; (semi-colon) or , (comma) to separate addresses"));
    Place(txtCC, 1395, 360, 7305, 285);
    txtTo = new QLineEdit(Frame1);
    txtTo->setObjectName(QStringLiteral("txtTo"));
    paste_guard::TakeLinesAsAddresses(txtTo);
    Place(txtTo, 1395, 675, 7305, 285);
    txtSubject = new QLineEdit(Frame1);
    txtSubject->setObjectName(QStringLiteral("txtSubject"));
    Place(txtSubject, 1395, 990, 7305, 285);
    connect(txtSubject, &QLineEdit::textChanged, this, [this] { txtSubject_Change(); });
    chkBCC = new QCheckBox(Frame1);
    chkBCC->setObjectName(QStringLiteral("chkBCC"));
    chkBCC->setToolTip(QStringLiteral(
        "Tick for BCC (Blind Carbon Copy - recipients cannot see addresses of other recipients.)"));
    Place(chkBCC, 1152, 768, 204, 204);
    for (int i = 0; i < 2; ++i) {
        cmdPicTo[i] = new QPushButton(QStringLiteral(". . ."), Frame1);
        cmdPicTo[i]->setObjectName(QStringLiteral("cmdPicTo"));
        cmdPicTo[i]->setProperty("Index", i);
        Place(cmdPicTo[i], 576, i == 0 ? 720 : 405, 510, 240);
        connect(cmdPicTo[i], &QPushButton::clicked, this, [this, i] { cmdPicTo_Click(i); });
    }
    lstAttach = new QTreeWidget(Frame1);
    lstAttach->setObjectName(QStringLiteral("lstAttach"));
    lstAttach->setHeaderHidden(true);
    lstAttach->setRootIsDecorated(false);
    lstAttach->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstAttach->setAcceptDrops(true);
    lstAttach->viewport()->setAcceptDrops(true);
    lstAttach->viewport()->installEventFilter(this);
    lstAttach->installEventFilter(this);
    Place(lstAttach, 1392, 1296, 7308, 648);
    connect(lstAttach, &QTreeWidget::itemDoubleClicked, this, [this] { lstAttach_DblClick(); });
    lblAttach = MakeLabel(Frame1, "lblAttach", QStringLiteral("Attachments:"), false);
    Place(lblAttach, 90, 1350, 1050, 255);

    lblFrom = MakeLabel(Frame1, "lblFrom", QString(), false);
    Place(lblFrom, 1395, 90, 7485, 255);
    lblDate = MakeLabel(Frame1, "lblDate", QString(), false);
    Place(lblDate, 1395, 405, 7485, 255);
    lblTo = MakeLabel(Frame1, "lblTo", QString(), false);
    Place(lblTo, 1395, 720, 7485, 255);
    lblSubject = MakeLabel(Frame1, "lblSubject", QString(), false);
    Place(lblSubject, 1395, 1035, 7485, 255);
    for (QLabel* l : {lblFrom, lblDate, lblTo, lblSubject}) l->setTextFormat(Qt::PlainText);
    Label1[0] = MakeLabel(Frame1, "Label1", QStringLiteral("From:"), true);
    Label1[0]->setProperty("Index", 0);
    Place(Label1[0], 90, 90, 1000, 255);
    lblDateLab = MakeLabel(Frame1, "lblDateLab", QStringLiteral("Date:"), true);
    Place(lblDateLab, 90, 405, 1000, 255);
    lblToLab = MakeLabel(Frame1, "lblToLab", QStringLiteral("To:"), true);
    Place(lblToLab, 90, 720, 1000, 255);
    Label1[1] = MakeLabel(Frame1, "Label1", QStringLiteral("Subject:"), true);
    Label1[1]->setProperty("Index", 1);
    Place(Label1[1], 90, 1035, 1000, 255);
    // The captions run wider than their words and reach under the ". . ." pickers beside To and CC:
    // they lie beneath every box and button of the header, so a click there lands on the control.
    for (QLabel* caption : Frame1->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) caption->lower();
    lblInReplyTo = MakeLabel(client_, "lblInReplyTo", QString(), false);
    lblInReplyTo->setTextFormat(Qt::PlainText);
    lblInReplyTo->hide();

    TB1 = new BodyBox(client_);
    TB1->setObjectName(QStringLiteral("TB1"));
    TB1->setAcceptRichText(false);
    TB1->installEventFilter(this);
    TB1->viewport()->installEventFilter(this);
    TB1->viewport()->setAcceptDrops(true);
    TB1->setContextMenuPolicy(Qt::NoContextMenu);
    Place(TB1, 96, 2640, 6060, 3396);
    connect(TB1, &QTextEdit::textChanged, this, [this] {
        // Typing, pasting and dropping text into the body count as changes; the window's own filling does not.
        if (!filling_) textChanged_ = true;
    });
    // Addresses typed or picked are the user's work as much as the body is: closing asks, and the
    // end of the session keeps them. The entry points clear the flag after their own filling.
    for (QLineEdit* box : {txtTo, txtCC}) connect(box, &QLineEdit::textChanged, this, [this] { textChanged_ = true; });

    // The keyboard walks the boxes in the order they are filled in, From, To, CC, Subject, then the
    // body, so nothing typed between the subject and the body lands on a button. The BCC tick, the
    // pickers and the attachment list follow the body (Shift+Tab from the sender list reaches them).
    QWidget* order[] = {cmbFrom, txtTo, txtCC, txtSubject, TB1, lstAttach, chkBCC, cmdPicTo[0], cmdPicTo[1]};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    StatusBar1 = new QStatusBar(client_);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);

    const int menuHeight = menuBar_->sizeHint().height();
    // The address boxes keep their design width, and the body keeps a few lines: narrower or lower,
    // they would be cut.
    setMinimumSize(int(Tw::Px(8940)), int(Tw::Px(4500)) + menuHeight);
    resize(int(Tw::Px(8940)), int(Tw::Px(6360)) + menuHeight);
}

void frmEmail::BuildMenus() {
    auto command = [this](QAction* a, const char* name, void (frmEmail::*slot)()) {
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, slot, name] {
            ErrorTrap trap(name, kModule);
            Guard(trap, [&] { (this->*slot)(); });
        });
        return a;
    };
    auto item = [&](QMenu* menu, const char* name, const char* caption, void (frmEmail::*slot)()) {
        return command(menu->addAction(QString::fromLatin1(caption)), name, slot);
    };
    QMenu* mnuFile = menuBar_->addMenu(QStringLiteral("File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    item(mnuFile, "mnuClose", "Close", &frmEmail::mnuClose_Click);
    item(mnuFile, "mnuViewFolder", "View Templates Folder", &frmEmail::mnuViewFolder_Click);

    mnuEdit = menuBar_->addMenu(QStringLiteral("Edit"));
    mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
    item(mnuEdit, "mnuCut", "Cut", &frmEmail::mnuCut_Click);
    item(mnuEdit, "mnuCopy", "Copy", &frmEmail::mnuCopy_Click);
    QAction* paste = item(mnuEdit, "mnuPaste", "Paste", &frmEmail::mnuPaste_Click);
    connect(mnuEdit, &QMenu::aboutToShow, this, [this, paste] {
        paste->setEnabled(writingMode_ && paste_guard::HasSomethingToPaste());
    });
    mnuEdit->addSeparator();
    QAction* sig = item(mnuEdit, "mnuInsertSig", "Insert SIG", &frmEmail::InsertSignature);
    sig->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    sig->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QAction* url = item(mnuEdit, "mnuOpenUrl", "Open selected URL", &frmEmail::OpenSelectedURL);
    url->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    url->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(sig);
    addAction(url);
    // Escape closes the window as File > Close does: a changed message asks first.
    QAction* escape = command(new QAction(this), "CloseKey", &frmEmail::mnuClose_Click);
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(escape);
    item(mnuEdit, "mnuGoogle", "Web search highlighted text", &frmEmail::WebSearchSelection);
    pbarSpeak = mnuEdit->addSeparator();
    pbarSpeak->setObjectName(QStringLiteral("pbarSpeak"));
    mnuReadEmail = item(mnuEdit, "mnuReadEmail", "Read email aloud", &frmEmail::mnuReadEmail_Click);
    mnuStopReading = mnuEdit->addAction(QStringLiteral("Stop reading"));
    mnuStopReading->setObjectName(QStringLiteral("mnuStopReading"));
    connect(mnuStopReading, &QAction::triggered, this, [] { mSHAREDSpeech::StopSpeaking(); });
    mnuEdit->addSeparator();
    item(mnuEdit, "mnuShortcuts", "Setup Shortcut Keys", &frmEmail::mnuShortcuts_Click);

    QMenu* mnuSpelling = menuBar_->addMenu(QStringLiteral("Spelling"));
    mnuSpelling->setObjectName(QStringLiteral("mnuSpelling"));
    item(mnuSpelling, "mnuCheckSpelling", "Check Spelling", &frmEmail::mnuCheckSpelling_Click);
    item(mnuSpelling, "mnuAddWordToCustom", "Add selected word to Custom dictionary",
         &frmEmail::mnuAddWordToCustom_Click);

    mnuCMS = menuBar_->addMenu(QStringLiteral("CMS"));
    mnuCMS->setObjectName(QStringLiteral("mnuCMS"));
    mnuCMSAction = mnuCMS->menuAction();
    QAction* add = mnuCMS->addAction(QStringLiteral("Add selection"));
    add->setObjectName(QStringLiteral("mnuCMSAdd"));
    connect(add, &QAction::triggered, this, [this] {
        if (TB1->textCursor().hasSelection()) OpenCMSTicket(SelectedBodyText());
    });

    QMenu* mnuHelp = menuBar_->addMenu(QStringLiteral("Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    item(mnuHelp, "mnuKeyCuts", "Keyboard Shortcuts", &frmEmail::mnuKeyCuts_Click);
}

// ---- loading ----------------------------------------------------------------------------------

void frmEmail::EnsureLoaded() {
    if (loaded_) return;
    loaded_ = true;
    Form_Load();
}

void frmEmail::Form_Load() {
    ErrorTrap trap("Form_Load", kModule);
    Finished = false;
    Guard(trap, [&] { setWindowIcon(MailPictures::Picture("message")); });
    Guard(trap, [&] { SharedLang().TranslateForm(this); });
    Guard(trap, [&] { FillCombo(); });
    Guard(trap, [&] {
        cSHAREDSettings& s = editor_services::Settings();
        QFont f = TB1->font();
        f.setPointSize(int(keys::GetLong(s, keys::MsgFontSize, keys::Reader::MessageWindow).value_or(10)));
        f.setFamily(Q(keys::GetText(s, keys::NewFontName, keys::Reader::MessageWindow).value_or("Arial")));
        f.setBold(false);
        TB1->setFont(f);
        TB1->document()->setDefaultFont(f);
    });
    Guard(trap, [&] { SetupForReading(); });
    Guard(trap, [&] {
        const bool cms = keys::GetBool(editor_services::Settings(), keys::CMSMODE, keys::Reader::MessageWindow)
                             .value_or(false);
        if (!cms) {
            btnCms->setVisible(false);
            mnuCMSAction->setVisible(false);
        }
    });
    Guard(trap, [&] {
        if (!mSHAREDSpeech::SpeechAvailable()) {
            pbarSpeak->setVisible(false);
            mnuReadEmail->setVisible(false);
            mnuStopReading->setVisible(false);
        }
    });
    for (QAction* s : spacers_) s->setVisible(false);
    ResizeForm();
}

void frmEmail::FillCombo() {
    cmbFrom->clear();
    bool any = false;
    for (int n = 0; n < keys::kAccountCount; ++n) {
        const std::string reply =
            keys::GetText(editor_services::Settings(), keys::REPLYADDRESS(n), keys::Reader::MessageWindow).value_or("");
        if (!reply.empty()) {
            cmbFrom->addItem(Q(reply));
            any = true;
        } else {
            cmbFrom->addItem(QString::fromLatin1(kNotSpecified));
        }
    }
    if (!any) platform::MsgBox("No reply address set up. You won't be able to send email.", platform::vbOKOnly, {}, this);
}

void frmEmail::SetupForReading() {
    EnsureLoaded();
    TB1->setReadOnly(true);
    lblDateLab->setText(QStringLiteral("Date:"));
    for (QWidget* w : {static_cast<QWidget*>(cmdPicTo[0]), static_cast<QWidget*>(cmdPicTo[1]),
                       static_cast<QWidget*>(cmbFrom), static_cast<QWidget*>(txtCC), static_cast<QWidget*>(txtSubject),
                       static_cast<QWidget*>(txtTo), static_cast<QWidget*>(chkBCC)})
        w->hide();
    for (QLabel* l : {lblDate, lblFrom, lblSubject, lblTo}) l->show();
    btnReply->setVisible(true);
    btnSend->setVisible(false);
    btnAttach->setVisible(false);
    btnTemplates->setVisible(false);
    for (QAction* s : spacers_) s->setVisible(false);
    DisplayAttachments();
}

void frmEmail::SetupForWriting() {
    EnsureLoaded();
    // A read window that turns into an answer is titled as the answer will be sent.
    if (!txtSubject->text().isEmpty()) setWindowTitle(txtSubject->text());
    TB1->setReadOnly(false);
    cmbFrom->show();
    lblDateLab->setText(QStringLiteral("CC:"));
    for (QWidget* w : {static_cast<QWidget*>(cmdPicTo[0]), static_cast<QWidget*>(cmdPicTo[1]),
                       static_cast<QWidget*>(chkBCC), static_cast<QWidget*>(txtCC), static_cast<QWidget*>(txtSubject),
                       static_cast<QWidget*>(txtTo)})
        w->show();
    for (QLabel* l : {lblDate, lblFrom, lblSubject, lblTo}) l->hide();
    btnSend->setVisible(true);
    btnAttach->setVisible(true);
    btnForward->setVisible(false);
    btnReply->setVisible(false);
    btnPrint->setVisible(false);
    btnTemplates->setVisible(true);
    // From, To, CC: the design has CC above To.
    using editor_geometry::Get;
    Tw::SetTop(lblToLab, Get(lblFrom).t + Get(lblFrom).h + 25);
    Tw::SetTop(lblDateLab, Get(lblToLab).t + Get(lblToLab).h + 25);
    Tw::SetTop(txtTo, Get(cmbFrom).t + Get(cmbFrom).h + 25);
    Tw::SetTop(txtCC, Get(txtTo).t + Get(txtTo).h + 25);
    Tw::SetTop(chkBCC, Get(txtCC).t + (Get(txtCC).h - Get(chkBCC).h) / 2);
    Tw::SetLeft(chkBCC, Get(txtCC).l + Get(txtCC).w - 200);
    chkBCC->raise();
    Tw::SetTop(cmdPicTo[0], Get(txtTo).t);
    Tw::SetTop(cmdPicTo[1], Get(txtCC).t);
    DisplayAttachments();
}

void frmEmail::ClearAttachmentsFromListbox() { lstAttach->clear(); }

void frmEmail::DisplayAttachments() {
    using editor_geometry::Get;
    if (lstAttach->topLevelItemCount() > 0) {
        lstAttach->show();
        lblAttach->show();
        Tw::SetHeight(Frame1, 1935);
    } else {
        lstAttach->hide();
        lblAttach->hide();
        Tw::SetHeight(Frame1, 1320);
    }
    Tw::SetTop(TB1, Get(Frame1).t + Get(Frame1).h + 100);
    Tw::SetHeight(TB1, Tw::Of(client_->height()) - Get(Frame1).h - Tw::Of(Toolbar1->height()) - 500);
}

void frmEmail::ResizeForm() {
    ErrorTrap trap("ResizeForm", kModule);
    using editor_geometry::Get;
    setUpdatesEnabled(false);
    Guard(trap, [&] {
        Toolbar1->setGeometry(0, 0, client_->width(), Toolbar1->sizeHint().height());
        const int sb = StatusBar1->sizeHint().height();
        StatusBar1->setGeometry(0, client_->height() - sb, client_->width(), sb);
        const long width = Tw::Of(this->width());
        Tw::SetWidth(Frame1, width - 200);
        Tw::SetWidth(TB1, width - 200);
        Tw::SetLeft(Frame1, 100);
        Tw::SetLeft(TB1, 100);
        Tw::SetHeight(TB1, Tw::Of(client_->height()) - Get(Frame1).h - Tw::Of(Toolbar1->height()) - 500);
        for (QWidget* w : {static_cast<QWidget*>(txtCC), static_cast<QWidget*>(cmbFrom),
                           static_cast<QWidget*>(txtSubject), static_cast<QWidget*>(txtTo),
                           static_cast<QWidget*>(lblDate), static_cast<QWidget*>(lblFrom),
                           static_cast<QWidget*>(lblSubject), static_cast<QWidget*>(lblTo)})
            Tw::SetLeft(w, 1150);
        // The attachments caption in the desktop's font can be wider than its design width: it
        // takes the room it needs, and the list starts after it.
        Tw::SetWidth(lblAttach, std::max(1050L, Tw::Of(lblAttach->sizeHint().width())));
        Tw::SetHeight(lblAttach, std::max(255L, Tw::Of(lblAttach->sizeHint().height())));
        Tw::SetLeft(lstAttach, std::max(Get(txtTo).l, Get(lblAttach).l + Get(lblAttach).w + 45));
    });
    setUpdatesEnabled(true);
}

void frmEmail::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ResizeForm();
}

QTreeWidgetItem* frmEmail::AttachmentRow(const QString& text, const QString& tag) {
    if (fileIcon_.isNull()) fileIcon_ = style()->standardIcon(QStyle::SP_FileIcon);
    auto* row = new QTreeWidgetItem(QStringList{text});
    row->setIcon(0, fileIcon_);
    row->setData(0, Qt::UserRole, tag);
    return row;
}

void frmEmail::ListAttachments(const clsMessage& m) {
    if (!m.HasAttachment()) return;
    // Built apart and added in one step: added one by one, each row made the list look again at
    // every row before it, which froze the window for a minute over a message of 20,000 parts.
    QList<QTreeWidgetItem*> rows;
    // Rows follow part order, top to bottom, as the parts stand in the message. A display name from
    // mail is the system's text.
    for (int i = 1; i <= m.MimePartCount(); ++i)
        if (const std::string& name = m.MimePart(i).Filename; !name.empty())
            rows.append(AttachmentRow(Q(name), QString::number(i)));
    lstAttach->addTopLevelItems(rows);
}

void frmEmail::AttachFile(const std::string& path) { AttachPaths({path}); }

void frmEmail::AttachPaths(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    QList<QTreeWidgetItem*> rows;
    for (const std::string& path : paths)
        rows.append(AttachmentRow(QFile::decodeName(QByteArray::fromStdString(cSharedFileSubs::FileOnly(path))),
                                  QFile::decodeName(QByteArray::fromStdString(path))));
    lstAttach->addTopLevelItems(rows);
    // A file attached is the user's work as much as typed text: closing asks, the session's end keeps
    // it. A forward that attaches the message itself clears the flag after its filling.
    textChanged_ = true;
    DisplayAttachments();
}

std::vector<std::pair<std::string, std::string>> frmEmail::AttachmentRows() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (int i = 0; i < lstAttach->topLevelItemCount(); ++i) {
        QTreeWidgetItem* r = lstAttach->topLevelItem(i);
        out.emplace_back(r->text(0).toStdString(),
                         QFile::encodeName(r->data(0, Qt::UserRole).toString()).toStdString());
    }
    return out;
}

void frmEmail::RelinkBody(bool lock) {
    if (lock) TB1->setUpdatesEnabled(false);
    const bool was = filling_;
    filling_ = true;
    modLinks::UnderlineLinks(TB1);
    filling_ = was;
    if (lock) TB1->setUpdatesEnabled(true);
}

void frmEmail::SetBody(const std::string& text) {
    const bool was = filling_;
    filling_ = true;
    modLinks::WritePlain(TB1);
    body_box::SetText(TB1, Q(text));
    filling_ = was;
}

void frmEmail::SetBodyMarked(const QString& text) {
    const bool was = filling_;
    filling_ = true;
    modLinks::SetTextMarked(TB1, text);
    filling_ = was;
}

std::string frmEmail::BodyText() const { return ToCRLF(S(body_box::Text(TB1))); }

void frmEmail::ShowModeless(bool toFront) {
    show();
    if (toFront) {
        raise();
        activateWindow();
    }
}

std::string frmEmail::AddressesAsWritten(const clsMessage& m, const char* header, const std::string& decoded) {
    if (!smtp_text::HasHeader(m.Headers(), header)) return decoded;
    return DecodedAddressList(smtp_text::HeaderValue(m.Headers(), header), m.TextCharset());
}

// ---- entry points ----------------------------------------------------------------------------

void frmEmail::ReadMessage(std::shared_ptr<clsMessage> cMessage) {
    ErrorTrap trap("ReadMessage", kModule);
    if (!cMessage) return;
    Guard(trap, [&] { SetupForReading(); });
    Cancelled = false;
    isReply_ = false;
    writingMode_ = false;
    SharedLog().AddAction("Populating with: " + cMessage->Subject().substr(0, 50));
    std::string text;
    Guard(trap, [&] { text = modMime::ExtractPlainMessage(*cMessage); });
    Guard(trap, [&] { PopulateWithMessage(*cMessage, text, false, false); });
    current_ = cMessage;
    QCoreApplication::processEvents();
    lblInReplyTo->clear();
    answeredReferences_.clear();
    ShowModeless(true);
}

void frmEmail::WriteNewMessage(const std::string& ToEmail) {
    ErrorTrap trap("WriteNewMessage", kModule);
    Guard(trap, [&] { SetupForWriting(); });
    Cancelled = false;
    isReply_ = false;
    writingMode_ = true;
    cmbFrom->setCurrentIndex(0);
    Guard(trap, [&] {
        // The user writes on the first line, above the signature's own line; a caret below an
        // empty line sent every new message with a blank line in front.
        const std::string sig = editor_services::DefaultSignature();
        SetBody(sig.empty() ? std::string() : "\r\n" + sig);
        TB1->moveCursor(QTextCursor::Start);
    });
    lblInReplyTo->clear();
    answeredReferences_.clear();
    txtTo->setText(Q(ToEmail));
    RelinkBody(false);
    textChanged_ = false;
    // Typing starts where the message starts: the addressee, or the subject once that is known.
    (ToEmail.empty() ? txtTo : txtSubject)->setFocus();
    ShowModeless(false);
}

void frmEmail::PopulateWithMessage(clsMessage& m, std::string Text, bool UseSender, bool ReplyToAll) {
    ErrorTrap trap("PopulateWithMessage", kModule);
    Text.erase(std::remove(Text.begin(), Text.end(), '\0'), Text.end());
    ClearAttachmentsFromListbox();
    Guard(trap, [&] {
        lblTo->setText(Q(m.To_Email()));
        lblFrom->setText(Q(m.From()));
        lblDate->setText(Q(m.SendDate()));
        setWindowTitle(Q(m.Subject()));
        lblSubject->setText(Q(m.Subject()));
        lblInReplyTo->setText(Q(m.MessageID()));
        answeredReferences_ = m.References();
    });
    Guard(trap, [&] { ListAttachments(m); });
    Guard(trap, [&] {
        if (modSubs::ExtractEmail(m.ReplyTo()).empty() || UseSender) txtTo->setText(Q(AddressesAsWritten(m, "From", m.From())));
        else txtTo->setText(Q(AddressesAsWritten(m, "Reply-To", m.ReplyTo())));
    });
    if (ReplyToAll) txtCC->setText(Q(m.CC()));
    else txtCC->clear();
    Guard(trap, [&] { SelectSenderOf(m); });
    Guard(trap, [&] {
        const std::string subject = m.Subject();
        const std::string first = systext::Lower(subject.substr(0, 3));
        txtSubject->setText(Q(first == "re:" ? subject : "Re: " + subject));
        // Reading shows the subject as it is; an answer is titled as it will be sent.
        setWindowTitle(writingMode_ ? txtSubject->text() : Q(subject));
    });
    Guard(trap, [&] {
        TB1->setUpdatesEnabled(false);
        SetBodyMarked(Q(Text));
        QTextCursor c = TB1->textCursor();
        c.setPosition(0);
        TB1->setTextCursor(c);
        TB1->setUpdatesEnabled(true);
    });
    DisplayAttachments();
    // The window keeps its own reference; the caller's record is the one shown.
}

// ---- close prompt and contact picker ----------------------------------------------------------

bool frmEmail::HoldsUnsavedText() const { return writingMode_ && textChanged_; }

bool frmEmail::MayLoseUnsavedText() {
    return platform::MsgBox("You will lose any changes to this message. Are you sure?", platform::vbYesNo, {}, this) !=
           platform::vbNo;
}

bool frmEmail::QueryUnload() {
    Finished = true;
    if (HoldsUnsavedText() && !MayLoseUnsavedText()) {
        Cancelled = true;
        return false;
    }
    return true;
}

void frmEmail::closeEvent(QCloseEvent* event) {
    if (!QueryUnload()) {
        event->ignore();
        return;
    }
    mSHAREDSpeech::StopSpeaking();
    event->accept();
}

void frmEmail::cmdPicTo_Click(int index) {
    ErrorTrap trap("cmdPicTo_Click", kModule);
    Guard(trap, [&] {
        std::string email, name, key, list;
        modContacts::SelectContact(email, name, key, list);
        if (!list.empty()) {
            if (index == 1 || list.find(';') != std::string::npos) txtCC->setText(Q(list));
            else txtTo->setText(Q(list));
        } else if (!email.empty()) {
            // The name as one name whatever it holds: one filled in from a pasted address may hold
            // a comma or a bracketed address of its own.
            const QString entry = Q(mail_address::EntryText({name, email}));
            if (index == 1) {
                QString cc = txtCC->text();
                if (!cc.trimmed().isEmpty()) cc += QLatin1Char(';');
                txtCC->setText(cc + entry);
            } else {
                txtTo->setText(entry);
            }
        }
    });
}

// A message answered or passed on goes out from the account it came to, which the store keeps with
// it. A message stored before the store kept that names no account past the first; addressed to
// another account's reply address (and not to the first's), it is that account's.
void frmEmail::SelectSenderOf(const clsMessage& m) {
    int account = m.FromAccount();
    if (account == 0) {
        std::vector<std::string> recipients;
        for (const std::string* field : {&m.DeliveredTo_Email(), &m.XEnvelopeTo(), &m.To_Email(), &m.CC()})
            for (const smtp_text::Address& a : smtp_text::ParseAddressList(*field))
                recipients.push_back(systext::Lower(a.address));
        for (int n = 0; n < cmbFrom->count(); ++n) {
            const std::string own = systext::Lower(Trim(S(cmbFrom->itemText(n))));
            if (own.find('@') == std::string::npos) continue;
            if (std::find(recipients.begin(), recipients.end(), own) != recipients.end()) {
                account = n;
                break;
            }
        }
    }
    if (account >= 0 && account < cmbFrom->count()) cmbFrom->setCurrentIndex(account);
}
