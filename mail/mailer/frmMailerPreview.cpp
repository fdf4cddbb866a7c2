// The preview pane: the header lines, the body with its links marked, the tags line and the
// attachments menu of the message of the selected row, and the links the user clicks in it.
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStringDecoder>
#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <cmath>
#include <cstdio>

#include "mail/editor/BodyBox.h"
#include "mail/editor/frmEmail.h"
#include "mail/editor/modAttachmentFiles.h"
#include "mail/editor/modLinks.h"
#include "mail/mailer/MessageListModel.h"
#include "mail/mailer/EventHook.h"
#include "mail/mailer/frmMailer.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modAttachments.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modMime.h"
#include "mail/model/modSubs.h"
#include "platform/CodePage.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/cSharedWWW.h"
#include "shared/ui/PictureBox.h"

namespace {

constexpr long long kLargeMessage = 100000;

// The record's own file as it lies on disk: its name in the case of its read state, else the name
// it was stored under, when a file bears that name exactly. Otherwise the read-state name, which
// the look-up then finds in any case (searching the folder for it).
std::string OwnFile(const clsMessage& m) {
    const std::string byState = m.Filename();
    if (byState.empty() || QFileInfo::exists(QFile::decodeName(byState.c_str()))) return byState;
    const std::string& stored = m.StoredFilename();
    if (!stored.empty() && QFileInfo::exists(QFile::decodeName(stored.c_str()))) return stored;
    return byState;
}

// The record's texts (headers, tags, part names) and bodies are the system's text.
QString Q(const std::string& s) { return platform::FromSystemText(s); }
QString BodyText(const std::string& s) { return platform::FromSystemText(s); }

// A part's size in kilobytes to one decimal place (a half to the even digit), no trailing zero.
std::string KiloBytes(size_t bytes) {
    // A part with bytes never reads as empty.
    const double tenths = std::max(bytes > 0 ? 1.0 : 0.0, std::nearbyint(double(bytes) * 10.0 / 1024.0));
    char buf[32];
    if (std::fmod(tenths, 10.0) == 0) std::snprintf(buf, sizeof buf, "%.0f", tenths / 10.0);
    else std::snprintf(buf, sizeof buf, "%.1f", tenths / 10.0);
    return buf;
}

// Prints runs of bold and plain text one after another on a picture box's surface, as lines.
class HeaderPrinter {
public:
    HeaderPrinter(PictureBox* box, double left, double top) : box_(box), painter_(&box->Surface()), left_(left) {
        painter_.setPen(box->palette().buttonText().color());
        x_ = left;
        y_ = top;
    }
    void Print(const std::string& text, bool bold) {
        QFont f = box_->font();
        f.setBold(bold);
        painter_.setFont(f);
        const QFontMetrics m(f);
        painter_.drawText(QPointF(x_, y_ + m.ascent()), Q(text));
        x_ += m.horizontalAdvance(Q(text));
        lineHeight_ = std::max(lineHeight_, double(m.height()));
        line_ += text;
    }
    // Ends the line; the next starts `gap` below where it would have started.
    std::string EndLine(double gap = 0) {
        y_ += lineHeight_ + gap;
        x_ = left_;
        std::string done;
        done.swap(line_);
        return done;
    }

private:
    PictureBox* box_;
    QPainter painter_;
    double left_, x_ = 0, y_ = 0, lineHeight_ = 0;
    std::string line_;
};

bool StartsWithNoCase(const std::string& s, const char* prefix) {
    const size_t n = std::char_traits<char>::length(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

}  // namespace

void frmMailer::CreatePreviewMenus() {
    mnuAttachments = new QMenu(QStringLiteral("Attachments"), this);
    mnuAttachments->setObjectName(QStringLiteral("mnuAttachments"));
    QAction* first = mnuAttachments->addAction(QString());
    first->setObjectName(QStringLiteral("mnuAttach"));
    first->setVisible(false);
    mnuAttach.push_back(first);
    mnuAttachments->addSeparator()->setObjectName(QStringLiteral("mnupbaratt"));
    QAction* save = mnuAttachments->addAction(QStringLiteral("Save"));
    save->setObjectName(QStringLiteral("mnuSaveAttach"));
    connect(save, &QAction::triggered, this, [this] { mnuSaveAttach_Click(); });
    connect(first, &QAction::triggered, this, [this] { mnuAttach_Click(0); });
    if (QAction* button = Toolbar2->findChild<QAction*>(QStringLiteral("attachments")))
        connect(button, &QAction::triggered, this, [this] { PopupMenu(mnuAttachments); });
    Toolbar2->hide();

    WebOpener = [this](const std::string& url) { return cSharedWWW().WebSiteVisit(long(winId()), url); };
    // A mail address opens a message window this window keeps as its own, as its other commands do.
    MailOpener = [this](const std::string& address) {
        auto* window = new frmEmail;
        OpenMessageWindow(window);
        window->WriteNewMessage(address);
    };

    txtMessage->viewport()->installEventFilter(new EventHook(this, [this](QObject*, QEvent* e) {
        if (e->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(e);
            txtMessage_MouseUp(me->button(), me->modifiers(), me->position().toPoint());
        }
        return false;
    }));
    // The header and footer keep what was drawn on them: a wider pane draws them again, or their
    // lines would stay cut at the width they were first drawn at.
    picMailHeader->installEventFilter(new EventHook(this, [this](QObject*, QEvent* e) {
        if (e->type() == QEvent::Resize && cPreviewMessage && !headerLines_.empty())
            QTimer::singleShot(0, this, [this] {
                if (!cPreviewMessage || headerLines_.empty()) return;
                picMailHeader->Cls();
                picMailFooter->Cls();
                headerLines_.clear();
                DrawPreviewHeader(*cPreviewMessage);
                DrawPreviewFooter(*cPreviewMessage);
                PlaceAttachmentsButton();
            });
        return false;
    }));
}

void frmMailer::PlaceAttachmentsButton() {
    Toolbar2->adjustSize();
    const int width = Toolbar2->sizeHint().width() + 35 / std::max(1, int(Tpp()));
    Toolbar2->setGeometry(picMailHeader->width() - width, Toolbar2->y(), width, Toolbar2->sizeHint().height());
}

// The pane shows nothing: its header, text, tags line and attachments button. The last message's
// record stays for the commands that act on it.
void frmMailer::ClearPreview() {
    picMailHeader->Cls();
    picMailFooter->Cls();
    picMailHeader->setToolTip(QString());
    picMailFooter->setToolTip(QString());
    // The header is drawn again from the kept record when the pane changes size: with no lines
    // printed there is nothing to draw again.
    headerLines_.clear();
    footerLine_.clear();
    previewedRow_ = QPersistentModelIndex();
    txtHider->clear();
    txtMessage->clear();
    Toolbar2->hide();
}

void frmMailer::MessagePreview() {
    auto log = [](const std::string& step) {
        SharedLog().AddAction("Failed to " + step, "MessagePreview", "frmMailer");
    };
    ClearPreview();
    const QModelIndex cur = ListView1->currentIndex();
    if (listModel_->Count() == 0 || !cur.isValid() || cur.row() >= listModel_->Count() ||
        !ListView1->selectionModel()->isSelected(cur))
        return;
    const MessageListModel::Row& row = listModel_->RowAt(cur.row());
    std::string path = row.key;
    if (row.msg && !row.msg->Filename().empty()) path = OwnFile(*row.msg);
    if (path.empty()) return;
    const QPersistentModelIndex shown = listModel_->index(cur.row(), 0);
    previewedRow_ = shown;
    if (QFileInfo(QFile::decodeName(path.c_str())).size() > kLargeMessage) {
        body_box::SetText(txtMessage, QStringLiteral("Reading message ..."));
        SharedDelay().RegularDoEvents();
        // The list moved on meanwhile (a key, a click) and the pane followed it: that stays.
        if (!shown.isValid() || previewedRow_ != shown) return;
    }
    Toolbar2->hide();
    cPreviewMessage = modLoadSaveMsg::ReadFullMessage(path);
    if (!cPreviewMessage) cPreviewMessage = std::make_shared<clsMessage>();
    if (cPreviewMessage->Filename().empty()) log("read " + path);
    PreviewFrom = cPreviewMessage->From();
    PreviewSender = cPreviewMessage->Sender();
    if (PreviewSender.empty()) PreviewSender = PreviewFrom;
    for (QAction* a : mnuAttach) a->setVisible(false);

    DrawPreviewHeader(*cPreviewMessage);
    DrawPreviewFooter(*cPreviewMessage);
    txtHider->raise();
    txtHider->show();
    WritePreviewBody(*cPreviewMessage);
    txtHider->hide();

    if (cPreviewMessage->HasAttachment()) {
        size_t named = 0;
        for (int part = 1; part <= cPreviewMessage->MimePartCount(); ++part) {
            const clsMimeType& mime = cPreviewMessage->MimePart(part);
            if (mime.Filename.empty()) continue;
            ++named;
            Toolbar2->show();
            if (named > mnuAttach.size()) {
                QAction* a = new QAction(mnuAttachments);
                a->setObjectName(QStringLiteral("mnuAttach"));
                mnuAttachments->insertAction(mnuAttachments->findChild<QAction*>(QStringLiteral("mnupbaratt")), a);
                const int index = int(mnuAttach.size());
                connect(a, &QAction::triggered, this, [this, index] { mnuAttach_Click(index); });
                mnuAttach.push_back(a);
            }
            QAction* entry = mnuAttach[named - 1];
            // What the file will hold, not the size of its encoded text in the message.
            entry->setText(Q(mime.Filename + " (" + KiloBytes(modAttachments::DecodedSize(mime.Content, mime.Encoding)) + "kb)"));
            entry->setData(QString::number(part));
            entry->setVisible(true);
        }
    }
    PlaceAttachmentsButton();
    SharedDelay().RegularDoEvents();
}

void frmMailer::PreviewCurrentRow() {
    const QModelIndex cur = ListView1->currentIndex();
    if (cur.isValid() && previewedRow_.isValid() && previewedRow_.row() == cur.row() &&
        ListView1->selectionModel()->isSelected(cur))
        return;
    MessagePreview();
}

void frmMailer::DrawPreviewHeader(const clsMessage& m) {
    const double unit = 1.0 / std::max(1.0, Tpp());
    HeaderPrinter p(picMailHeader, 50 * unit, 50 * unit);
    const std::string from = m.From().empty() ? m.ReturnPath() : m.From();
    p.Print("From: ", true);
    p.Print(from, false);
    std::string tip = "From: " + from;
    const std::string to = m.To_Email().empty() ? m.XEnvelopeTo() : m.To_Email();
    p.Print(" To: ", true);
    p.Print(modSubs::ExtractEmail(to), false);
    tip += " To: " + to;
    if (!m.CC().empty()) {
        p.Print(" CC: ", true);
        p.Print(m.CC(), false);
        tip += " Cc: " + m.CC();
    }
    headerLines_.push_back(p.EndLine(10 * unit));
    p.Print("Subject: ", true);
    p.Print(m.Subject(), false);
    headerLines_.push_back(p.EndLine());
    picMailHeader->setToolTip(Q(tip));
    picMailHeader->Refresh();
}

void frmMailer::DrawPreviewFooter(const clsMessage& m) {
    const double unit = 1.0 / std::max(1.0, Tpp());
    HeaderPrinter p(picMailFooter, 50 * unit, 50 * unit);
    p.Print("Tags: ", true);
    p.Print(m.Tags().empty() ? "None" : m.Tags(), false);
    footerLine_ = p.EndLine();
    picMailFooter->setToolTip(m.Tags().empty() ? QStringLiteral("No tags") : Q("Tags: " + m.Tags()));
    picMailFooter->Refresh();
}

void frmMailer::WritePreviewBody(const clsMessage& m) {
    // Mail text is always shown as plain text: markup in a message never reaches the renderer.
    QString text = BodyText(modMime::ExtractPlainMessage(m));
    // Lines keep their own indentation: a blank put before every line but the first shifts the
    // text against its first line and breaks the sender's alignment.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.size() > 2) {
        for (;;) {
            if (text.startsWith(QLatin1Char('\n'))) {
                text.remove(0, 1);
                continue;
            }
            qsizetype blanks = 0;
            while (blanks < text.size() && text[blanks] == QLatin1Char(' ')) ++blanks;
            text.remove(0, blanks);
            if (!text.startsWith(QLatin1Char('\n'))) break;
        }
    }
    modLinks::SetTextMarked(txtMessage, text);
}

void frmMailer::txtMessage_MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint At) {
    if (Button != Qt::LeftButton || (Shift & Qt::ShiftModifier) || linkClickRunning_) return;
    // A drag that selected text is no click on a link.
    if (txtMessage->textCursor().hasSelection()) return;
    const int position = txtMessage->cursorForPosition(At).position();
    // The opener may pump (a browser starting, a message window loading): a second click meanwhile
    // waits for this one.
    linkClickRunning_ = true;
    cSHAREDSubs subs;
    subs.BusyMouse();
    const QTextCursor kept = txtMessage->textCursor();
    if (OpenLinkAt(position)) {
        txtMessage->setUpdatesEnabled(false);
        modLinks::UnderlineLinks(txtMessage);
        txtMessage->setTextCursor(kept);
        txtMessage->setUpdatesEnabled(true);
    }
    subs.NormalMouse();
    linkClickRunning_ = false;
}

bool frmMailer::OpenLinkAt(int position) {
    const QString link = modLinks::LinkAt(txtMessage->document(), position);
    if (link.isEmpty()) return false;
    OpenLink(link.toStdString());
    return true;
}

std::string frmMailer::OpenLink(const std::string& Link) {
    std::string link;
    for (char c : Link)
        if (c != '\r' && c != '\n' && c != '\t' && c != ' ') link += c;
    // A sentence's full stop or comma after a mail address is part of the marked run, not of it.
    if (link.find('@') != std::string::npos)
        while (!link.empty() && (link.back() == '.' || link.back() == ',')) link.pop_back();
    if (StartsWithNoCase(link, "mailto:")) {
        const std::string address = systext::Fold(modSubs::ExtractEmail(link.substr(7)));
        if (!address.empty() && address.find('@') != std::string::npos) {
            MailOpener(address);
            return "mail";
        }
    } else if (StartsWithNoCase(link, "http://") || StartsWithNoCase(link, "https://") ||
               StartsWithNoCase(link, "ftp://")) {
        WebOpener(link);
        return "web";
    } else if (StartsWithNoCase(link, "www.")) {
        WebOpener("http://" + link);
        return "web";
    } else if (link.find(':') == std::string::npos && link.find('/') == std::string::npos &&
               link.find('@') != std::string::npos) {
        MailOpener(systext::Fold(modSubs::ExtractEmail(link)));
        return "mail";
    }
    SharedLog().AddAction("Refused to open the link \"" + Link + "\"", "OpenLink", "frmMailer");
    return "refused";
}

void frmMailer::mnuAttach_Click(int Index) {
    if (!cPreviewMessage || Index < 0 || size_t(Index) >= mnuAttach.size()) return;
    QApplication::processEvents();
    modAttachments::OpenAttachment(*cPreviewMessage, mnuAttach[size_t(Index)]->data().toString().toInt(), this);
}

void frmMailer::mnuSaveAttach_Click() {
    if (!cPreviewMessage) return;
    modAttachments::SaveAllAttachments(*cPreviewMessage, true, std::string());
}
