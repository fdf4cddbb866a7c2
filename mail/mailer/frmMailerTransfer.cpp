// What the mailer window shows while the scanner window moves mail: the flashing window icon, the
// stop pictures on the transfer buttons and scan pictures, the progress texts, and the refresh of
// the outbox and sent-items folders when an upload ends.
#include <QAction>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QToolBar>

#include "mail/editor/MailPictures.h"
#include "mail/mailer/frmMailer.h"
#include "mail/model/modMailSubs.h"
#include "mail/model/modSubs.h"
#include "platform/CodePage.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSharedText.h"

namespace {
constexpr const char* kModule = "frmMailer";

// Draws a 16x16 icon. "stop" gives the red square; any other name gives the envelope, filled blue
// only for "flash1".
QIcon Picture(const char* picture) {
    // The stop picture: a red square; the flash pictures: a filled and a hollow envelope.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const std::string name = picture;
    if (name == "stop") {
        p.setPen(QColor(120, 0, 0));
        p.setBrush(QColor(210, 30, 30));
        p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 2, 2);
    } else {
        const bool first = name == "flash1";
        p.setPen(QColor(40, 70, 140));
        p.setBrush(first ? QColor(90, 140, 230) : QColor(235, 240, 250));
        p.drawRect(QRectF(1.5, 3.5, 13, 9));
        p.drawLine(QPointF(1.5, 3.5), QPointF(8, 9));
        p.drawLine(QPointF(14.5, 3.5), QPointF(8, 9));
    }
    return QIcon(pm);
}

// Falls back to the "mailer" picture when ScannerIcon holds no icon.
QIcon ScannerIconOr(const QIcon& icon) { return icon.isNull() ? MailPictures::Picture("mailer") : icon; }
}  // namespace

// key is the toolbar action's object name; a missing action is ignored. When picture equals the
// action's designImageKey the saved design icon comes back, otherwise a drawn icon is used. For
// example, SetButtonPicture("upanddown", "sendreceive") restores the original icon if that
// action's design key is "sendreceive".
void frmMailer::SetButtonPicture(const char* key, const char* picture) {
    QAction* a = Toolbar1->findChild<QAction*>(QString::fromLatin1(key));
    if (!a) return;
    // The design picture is kept the first time another one replaces it.
    if (!a->property("designIcon").isValid()) a->setProperty("designIcon", QVariant::fromValue(a->icon()));
    const bool design = a->property("designImageKey").toString() == QLatin1String(picture);
    a->setIcon(design ? a->property("designIcon").value<QIcon>() : Picture(picture));
    a->setProperty("imageKey", QString::fromLatin1(picture));
}

// Returns the imageKey last set on the action, or an empty string when the toolbar has no action
// with that name.
std::string frmMailer::ButtonPicture(const std::string& key) const {
    const QAction* a = Toolbar1->findChild<QAction*>(QString::fromStdString(key));
    return a ? a->property("imageKey").toString().toStdString() : std::string();
}

// Reads the key that ShowStopPicture and NotifyFinishedGettingMail keep in step with each label's
// pixmap.
bool frmMailer::ScanPictureStopped(bool del) const {
    const QLabel* l = del ? imgScanDel : imgScan;
    return l->property("imageKey").toString() == QLatin1String("stop");
}

// Whether the icon is flashing is the same as whether Timer2 is running.
bool frmMailer::IconFlashing() const { return Timer2->isActive(); }

void frmMailer::StartIconFlash() {
    ErrorTrap trap("StartIconFlash", kModule);
    // The first envelope is set at once, so the icon changes before the first one-second tick.
    setWindowIcon(Picture("flash1"));
    Timer2->setInterval(1000);
    Timer2->start();
}

void frmMailer::StopIconFlash() {
    ErrorTrap trap("StopIconFlash", kModule);
    setWindowIcon(ScannerIconOr(ScannerIcon));
    Timer2->stop();
    // The interval is also reset to zero here, unlike the two notifications, which only stop the
    // timer.
    Timer2->setInterval(0);
}

// Alternates the envelope through flashPhase_: phase 0 shows flash1 and moves to 1, and phase 1
// shows flash2 and moves back to 0. When the phase is 0, the first tick after StartIconFlash shows
// flash1 a second time.
void frmMailer::Timer2_Timer() {
    ErrorTrap trap("Timer2_Timer", kModule);
    if (flashPhase_ == 0) {
        setWindowIcon(Picture("flash1"));
        flashPhase_ = 1;
    } else {
        flashPhase_ = 0;
        setWindowIcon(Picture("flash2"));
    }
}

// Ends a fetch: restores the window icon, stops the flash and shows msg. It puts back both scan
// pictures with their "del" and "scan" keys and returns the two transfer buttons to their
// pictures. RegularDoEvents lets the changes paint.
void frmMailer::NotifyFinishedGettingMail(const std::string& msg) {
    EnsureControls();
    ErrorTrap trap("NotifyFinishedGettingMail", kModule);
    setWindowIcon(ScannerIconOr(ScannerIcon));
    Timer2->stop();
    statusPanels_[1]->setText(platform::FromSystemText(msg));
    imgScanDel->setPixmap(imgDelPic->pixmap());
    imgScanDel->setProperty("imageKey", QStringLiteral("del"));
    imgScan->setPixmap(imgScanPic->pixmap());
    imgScan->setProperty("imageKey", QStringLiteral("scan"));
    SetButtonPicture("upanddown", "sendreceive");
    SetButtonPicture("sendrcvdel", "sendrcvdel");
    SharedDelay().RegularDoEvents();
}

// Ends an upload as seen from the folders: both caches are rescanned and both nodes recoloured.
// The selected node is relisted only when it is the outbox or sent items.
void frmMailer::NotifyFinishedSendingMail(const std::string& msg) {
    EnsureControls();
    ErrorTrap trap("NotifyFinishedSendingMail", kModule);
    setWindowIcon(ScannerIconOr(ScannerIcon));
    Timer2->stop();
    statusPanels_[1]->setText(platform::FromSystemText(msg));
    RescanCache(modSubs::OutboxPath, "outbox");
    RescanCache(modSubs::SentItemsPath, "sent items");
    // A missing node leaves the other steps running.
    for (const std::string& path : {modSubs::OutboxPath, modSubs::SentItemsPath})
        if (const int n = GetNodeIndexFromFolder(path); n > 0) SetNodeColour(n);
    if (selectedNode_ > 0) {
        SetNodeColour(selectedNode_);
        const FolderNode& node = Node(selectedNode_);
        const cSharedText& text = SharedText();
        if (text.StringsEqual(node.key, FolderKey(modSubs::OutboxPath)) ||
            text.StringsEqual(node.key, FolderKey(modSubs::SentItemsPath)))
            PopulateListView(node.tag, node.key);
    }
    SharedDelay().RegularDoEvents();
}

// Panel 1 is the same panel the finish notifications write to, so the last message shown replaces
// the earlier ones.
void frmMailer::ShowProgressMsg(const std::string& ProgressMsg) {
    EnsureControls();
    ErrorTrap trap("ShowProgressMsg", kModule);
    statusPanels_[1]->setText(platform::FromSystemText(ProgressMsg));
    SharedDelay().RegularDoEvents();
}

// The list is refreshed only when the selected node's tag matches "outbox". The outbox's unread
// tag is deleted before the rescan, and only the outbox node is recoloured here.
void frmMailer::UploadComplete() {
    ErrorTrap trap("UploadComplete", kModule);
    if (selectedNode_ > 0 && SharedText().StringsEqual(Node(selectedNode_).tag, "outbox"))
        PopulateListView(Node(selectedNode_).tag, Node(selectedNode_).key);
    StopIconFlash();
    modMailSubs::DeleteUnreadTag(modSubs::OutboxPath);
    RescanCache(modSubs::OutboxPath, "Outbox");
    RescanCache(modSubs::SentItemsPath, "Sent items");
    if (const int n = GetNodeIndexFromFolder(modSubs::OutboxPath); n > 0) SetNodeColour(n);
}
