#include "mail/shell/modInstance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <cerrno>

#include "shared/cSharedLogging.h"

namespace modInstance {
namespace {

QLockFile*& Lock() {
    static QLockFile* lock = nullptr;
    return lock;
}

// The folder is ours alone: a real folder (not a link), owned by us, closed to everyone else.
bool PrivateFolder(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return false;
    return true;
}

void Log(const std::string& text) { (void)SharedLog().LogEvent(text); }

}  // namespace

std::string RelayFolder() {
    std::string base = qEnvironmentVariable("XDG_RUNTIME_DIR").toStdString();
    std::string dir;
    if (!base.empty()) {
        struct stat st {};
        if (::stat(base.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) dir = base + "/corvex";
    }
    if (dir.empty()) dir = "/tmp/corvex-" + std::to_string(::getuid());
    return PrivateFolder(dir) ? dir : std::string();
}

std::string RelaySocketName() {
    std::string dir = RelayFolder();
    return dir.empty() ? std::string() : dir + "/relay";
}

std::string LockFileName() {
    std::string dir = RelayFolder();
    return dir.empty() ? std::string() : dir + "/instance.lock";
}

bool HoldsInstanceLock() { return Lock() && Lock()->isLocked(); }

void ReleaseInstanceLock() {
    if (!Lock()) return;
    Lock()->unlock();
    delete Lock();
    Lock() = nullptr;
}

bool PassToPreviousInstance(const std::string& commandLine) {
    const std::string lockName = LockFileName();
    // Without a private runtime folder there is no safe way to talk to another copy: run alone.
    if (lockName.empty()) return false;

    if (!Lock()) {
        Lock() = new QLockFile(QFile::decodeName(lockName.c_str()));
        Lock()->setStaleLockTime(0);   // only a live holder counts
    }
    if (Lock()->tryLock(0)) return false;   // no other copy runs: this one does the work
    if (Lock()->error() != QLockFile::LockFailedError) return false;

    // Another copy holds the lock. It opens its relay early in its start-up; while it gets there,
    // keep trying for a few seconds.
    QLocalSocket socket;
    const QString name = QFile::decodeName(RelaySocketName().c_str());
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        socket.connectToServer(name);
        if (socket.waitForConnected(500)) break;
        socket.abort();
        if (waited.elapsed() > 5000) {
            Log("Unable to find instance of Corvex");
            return false;
        }
        QThread::msleep(100);
    }

    std::string command = commandLine.empty() ? std::string("SHOW") : commandLine;
    for (char& c : command)
        if (c == '\n' || c == '\r' || c == '\0') c = ' ';
    if (command.size() > size_t(kMaxCommand)) command.resize(size_t(kMaxCommand));
    const std::string wire = std::string(kRelayTag) + command + "\n";
    socket.write(wire.data(), qint64(wire.size()));
    socket.waitForBytesWritten(2000);

    QByteArray reply;
    QElapsedTimer answer;
    answer.start();
    while (!reply.contains('\n') && answer.elapsed() < 3000) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(3000 - int(answer.elapsed()))) break;
        reply += socket.readAll();
    }
    if (reply.startsWith("OK\n")) return true;
    Log("Corvex is running, but I couldn't set the msg name");
    return false;
}

}  // namespace modInstance
