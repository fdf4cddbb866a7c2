#include "mail/shell/modInstance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <cerrno>
#include <vector>

#include "platform/CaseBlindPath.h"
#include "platform/ProgramFolder.h"
#include "shared/cSharedLogging.h"

namespace modInstance {
namespace {

int& Patience() {
    static int ms = 10000;
    return ms;
}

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
    if (!dir.empty()) return PrivateFolder(dir) ? dir : std::string();
    dir = QFile::encodeName(QDir::tempPath()).toStdString() + "/corvex-" + std::to_string(::getuid());
    if (PrivateFolder(dir)) return dir;
    // Anyone may create that name first; refusing theirs must not leave this user without one copy.
    const std::string own = platform::ProgramFolder() + "/relay";
    return PrivateFolder(own) ? own : std::string();
}

std::string RelaySocketName() {
    std::string dir = RelayFolder();
    return dir.empty() ? std::string() : dir + "/relay";
}

std::string LockFileName() { return platform::ProgramFolder() + "/instance.lock"; }

namespace {
std::string RelayNoteFile() { return platform::ProgramFolder() + "/instance.relay"; }

// Where the copy holding the lock listens, as it noted; empty when it noted nothing.
std::string NotedRelay() {
    auto opened = platform::FileHandle::Open(RelayNoteFile(), platform::FileHandle::Mode::Read);
    Result<std::string> text = opened.ok() ? opened.value().ReadAll() : Result<std::string>(opened.error());
    if (!text.ok() || text.value().size() > 4096) return {};
    std::string path = text.value();
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    return path;
}
}  // namespace

void NoteRelay(const std::string& socketPath) {
    if (NotedRelay() == socketPath) return;
    if (auto written = platform::ReplaceFileContents(RelayNoteFile(), socketPath + "\n", 0600); !written.ok())
        Log("Could not note where the relay listens: " + written.error().description);
}

void SetHandoverPatience(int milliseconds) { Patience() = milliseconds; }

bool HoldsInstanceLock() { return Lock() && Lock()->isLocked(); }

void ReleaseInstanceLock() {
    if (!Lock()) return;
    Lock()->unlock();
    delete Lock();
    Lock() = nullptr;
}

namespace {

enum class Offer { Taken, Busy, Failed };

// One offer of the line to the running copy.
Offer OfferCommand(const QString& name, const std::string& wire) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(500)) return Offer::Failed;
    socket.write(wire.data(), qint64(wire.size()));
    socket.waitForBytesWritten(2000);
    QByteArray reply;
    QElapsedTimer answer;
    answer.start();
    while (!reply.contains('\n') && answer.elapsed() < 3000) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(3000 - int(answer.elapsed()))) break;
        reply += socket.readAll();
    }
    if (reply.startsWith("OK\n")) return Offer::Taken;
    if (reply.startsWith("BUSY\n")) return Offer::Busy;
    return Offer::Failed;
}

}  // namespace

Handover PassToPreviousInstance(const std::string& commandLine) {
    const std::string lockName = LockFileName();
    if (!Lock()) {
        Lock() = new QLockFile(QFile::decodeName(lockName.c_str()));
        Lock()->setStaleLockTime(0);   // only a live holder counts
    }
    if (Lock()->tryLock(0)) return Handover::RunHere;   // no other copy runs: this one does the work
    if (Lock()->error() != QLockFile::LockFailedError) return Handover::RunHere;

    std::string command = commandLine.empty() ? std::string("SHOW") : commandLine;
    for (char& c : command)
        if (c == '\n' || c == '\r' || c == '\0') c = ' ';
    if (command.size() > size_t(kMaxCommand)) command.resize(size_t(kMaxCommand));
    const std::string wire = std::string(kRelayTag) + command + "\n";

    // Another copy holds the lock. It opens its relay early in its start-up, and takes one command
    // at a time; while it gets there or works on the last one, keep offering for a few seconds. It
    // listens where it noted, which is this copy's own runtime folder unless it was started with
    // another one.
    QElapsedTimer waited;
    waited.start();
    bool reached = false;
    for (;;) {
        bool busy = false;
        std::vector<std::string> names{NotedRelay()};
        if (const std::string own = RelaySocketName(); own != names.front()) names.push_back(own);
        for (const std::string& name : names) {
            if (name.empty()) continue;
            const Offer offer = OfferCommand(QFile::decodeName(name.c_str()), wire);
            if (offer == Offer::Taken) return Handover::HandedOver;
            busy = busy || offer == Offer::Busy;
        }
        reached = reached || busy;
        if (waited.elapsed() > Patience()) break;
        QThread::msleep(busy ? 250 : 100);
    }
    Log(reached ? "Corvex is running, but I couldn't set the msg name" : "Unable to find instance of Corvex");
    return Handover::Unreachable;
}

}  // namespace modInstance
