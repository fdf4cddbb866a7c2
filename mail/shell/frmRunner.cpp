#include "mail/shell/frmRunner.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include "mail/shell/ShellText.h"
#include "mail/shell/modInstance.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSharedLogging.h"

namespace {

// The peer of a local connection is the same user, as the kernel reports it.
bool SameUser(QLocalSocket* socket) {
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0) return false;
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == ::getuid();
}

}  // namespace

frmRunner::frmRunner(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("frmRunner");
    setWindowTitle("CorvexRunner");
    setAttribute(Qt::WA_DontShowOnScreen);
    picRunner = new QWidget(this);
    picRunner->setObjectName("picRunner");
    txtRunner = new QLineEdit(picRunner);
    txtRunner->setObjectName("txtRunner");
    txtRunner->setText(kIdle);
    Label1 = new QLabel("This form is used to display an email", this);
    Label1->setObjectName("Label1");
    TimerRunner = new QTimer(this);
    TimerRunner->setObjectName("TimerRunner");
    TimerRunner->setInterval(1000);
    connect(TimerRunner, &QTimer::timeout, this, &frmRunner::TimerRunner_Timer);
    TimerRunner->start();
}

frmRunner::~frmRunner() {
    if (server_) server_->close();
}

bool frmRunner::Listen() {
    const std::string name = modInstance::RelaySocketName();
    if (name.empty()) {
        (void)SharedLog().LogEvent("No private runtime folder: other copies cannot hand commands over");
        return false;
    }
    if (!server_) {
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, &frmRunner::NewConnection);
    }
    const QString path = QFile::decodeName(name.c_str());
    // A socket left by a copy that died is stale once this process holds the instance lock; without
    // the lock it may be a live copy's, and the lock alone decides which copy that is. (Listening
    // puts a new socket in place of one of that name, so it is not even tried.)
    if (modInstance::HoldsInstanceLock()) {
        QLocalServer::removeServer(path);
    } else if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
        (void)SharedLog().LogEvent("Another copy's relay is in place; this copy does not open one");
        return false;
    }
    if (!server_->listen(path)) {
        (void)SharedLog().LogEvent("Unable to open the relay: " + server_->errorString().toStdString());
        return false;
    }
    // A copy started with another runtime folder looks for it where the lock's holder says.
    if (modInstance::HoldsInstanceLock()) modInstance::NoteRelay(name);
    return true;
}

bool frmRunner::Listening() const { return server_ && server_->isListening(); }

void frmRunner::NewConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!SameUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadCommand(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A peer that never finishes its line is dropped.
        QTimer::singleShot(3000, socket, [socket] { socket->abort(); });
        if (socket->bytesAvailable() > 0) ReadCommand(socket);
    }
}

void frmRunner::ReadCommand(QLocalSocket* socket) {
    QByteArray buffer = socket->property("relayBuffer").toByteArray() + socket->readAll();
    const qsizetype limit = qsizetype(std::char_traits<char>::length(modInstance::kRelayTag)) + modInstance::kMaxCommand + 1;
    const qsizetype end = buffer.indexOf('\n');
    if (end < 0) {
        if (buffer.size() > limit) socket->abort();
        else socket->setProperty("relayBuffer", buffer);
        return;
    }
    QByteArray line = buffer.left(end);
    const QByteArray tag(modInstance::kRelayTag);
    if (!line.startsWith(tag) || line.size() > limit || line.contains('\0') || line.contains('\r')) {
        socket->abort();   // not one of ours: ignored
        return;
    }
    const std::string command = line.mid(tag.size()).toStdString();
    const bool taken = Deliver(command);
    socket->write(taken ? "OK\n" : "BUSY\n");
    socket->flush();
    socket->disconnectFromServer();
    if (taken) {
        // The copy that handed over expects this program to come to the front.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle().startsWith("Corvex") && w != this) {
                w->activateWindow();
                w->raise();
                break;
            }
    }
}

bool frmRunner::Deliver(const std::string& command) {
    if (MailboxText() != kIdle) return false;
    SetMailbox(command);
    return true;
}

std::string frmRunner::MailboxText() const { return mailbox_; }

void frmRunner::SetMailbox(const std::string& text) {
    // The command keeps its bytes (a path is the file system's own); the box only shows it.
    mailbox_ = text;
    txtRunner->setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

void frmRunner::TimerRunner_Timer() {
    const std::string text = MailboxText();
    if (text == kIdle) return;
    TimerRunner->stop();
    cSHAREDDelay pump;
    pump.DoEventss();
    (void)SharedLog().LogEvent("Command passed in: " + text);
    pump.DoEventss();
    try {
        const std::string trimmed = shell_text::TrimBlanks(text);
        if (!trimmed.empty() && trimmed != "SHOW")
            emit ShowMail(text);
        else
            emit ShowWindow();
    } catch (...) {
        // A failing command must not stop the relay.
    }
    SharedDelay().RegularDoEvents();
    SetMailbox(kIdle);
    pump.DoEventss();
    TimerRunner->start();
}
