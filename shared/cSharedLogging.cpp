#include "shared/cSharedLogging.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/ProgramFolder.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedOSInfo.h"

namespace {
// The program log's buffered lines as they will stand in the file, and the file's name, kept
// where a handler of a fatal signal can write them with nothing but write(2). A line too long for
// what is left is not kept here (the buffer is written out well before that in practice).
constexpr size_t kCrashCopySize = 64 * 1024;
char gCrashCopy[kCrashCopySize];
volatile std::sig_atomic_t gCrashLength = 0;
char gCrashPath[4096];
volatile std::sig_atomic_t gCrashPathSet = 0;
volatile std::sig_atomic_t gUtcOffset = 0;   // seconds east of UTC, for the last line's time
volatile std::sig_atomic_t gFileNumber = 1;

void AppendCrashCopy(const std::string& line) {
    const size_t used = size_t(gCrashLength);
    if (line.size() + 2 > kCrashCopySize - used) return;
    std::memcpy(gCrashCopy + used, line.data(), line.size());
    std::memcpy(gCrashCopy + used + line.size(), "\r\n", 2);
    gCrashLength = std::sig_atomic_t(used + line.size() + 2);
}

// Async-signal-safe: digits of n into out, at least `width` of them.
size_t PutNumber(char* out, long n, int width) {
    char digits[24];
    int count = 0;
    if (n < 0) n = -n;
    do {
        digits[count++] = char('0' + n % 10);
        n /= 10;
    } while (n > 0 && count < 20);
    while (count < width) digits[count++] = '0';
    for (int i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
    return size_t(count);
}

void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= size_t(n);
    }
}

void OnFatalSignal(int number) {
    const int saved = errno;
    if (gCrashPathSet) {
        const int fd = ::open(gCrashPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            WriteAll(fd, gCrashCopy, size_t(gCrashLength));
            // "<file number> HH:mm:ss, Ended by signal <n>", as the log's own lines read.
            char line[96];
            size_t at = PutNumber(line, gFileNumber, 1);
            line[at++] = ' ';
            const long day = ((long(::time(nullptr)) + gUtcOffset) % 86400 + 86400) % 86400;
            at += PutNumber(line + at, day / 3600, 2);
            line[at++] = ':';
            at += PutNumber(line + at, day / 60 % 60, 2);
            line[at++] = ':';
            at += PutNumber(line + at, day % 60, 2);
            const char text[] = ", Ended by signal ";
            std::memcpy(line + at, text, sizeof text - 1);
            at += sizeof text - 1;
            at += PutNumber(line + at, number, 1);
            line[at++] = '\r';
            line[at++] = '\n';
            WriteAll(fd, line, at);
            ::close(fd);
        }
    }
    errno = saved;
    // The program still ends by its signal, with its core where the system keeps one.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(number, &fallback, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, number);
    ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(number);
}
}  // namespace

void cSharedLogging::WriteOutOnFatalSignals() {
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) ::sigaction(number, &action, nullptr);
}

void cSharedLogging::setWriteAtOnce(bool on) {
    writeAtOnce_ = on;
    if (on) WriteActionsToLog();
}

void cSharedLogging::SetLogFilename(std::string name) {
    logFilename_ = std::move(name);
    if (!crashCopy_) return;
    gCrashPathSet = 0;
    const size_t n = std::min(logFilename_.size(), sizeof gCrashPath - 1);
    std::memcpy(gCrashPath, logFilename_.data(), n);
    gCrashPath[n] = '\0';
    gCrashPathSet = n == logFilename_.size() ? 1 : 0;
}

void cSharedLogging::Buffer(std::string text) {
    const QDateTime time = platform::NowToTheSecond();
    if (crashCopy_) {
        gUtcOffset = time.offsetFromUtc();
        AppendCrashCopy(LogLineText(lastFileNumber_, text, time));
    }
    texts_.push_back(std::move(text));
    times_.push_back(time);
}

cSharedLogging::cSharedLogging() {
    // Touch what the last flush needs so it is still there when the program's statics go.
    platform::ProgramFolder();
    platform::Now();
}

cSharedLogging::~cSharedLogging() {
    delete flushTimer_.data();   // still there while the application is: it must not call a log that is gone
    WriteActionsToLog();
}

cSharedFileSubs& cSharedLogging::Files() {
    if (!files_) files_ = std::make_unique<cSharedFileSubs>();
    return *files_;
}

std::string cSharedLogging::LogLineText(int fileNumber, const std::string& text, const QDateTime& time) {
    // "HH:mm:ss" from the time's own fields: formatting through the locale cost more than all the
    // rest of a line, and a download logs a few lines for each message.
    std::string line = std::to_string(fileNumber) + " ";
    if (time.isValid()) {
        const QTime t = time.time();
        const int parts[] = {t.hour(), t.minute(), t.second()};
        for (int i = 0; i < 3; ++i) {
            if (i > 0) line += ':';
            line += char('0' + parts[i] / 10 % 10);
            line += char('0' + parts[i] % 10);
        }
    }
    return line.append(", ").append(text);
}

void cSharedLogging::SetDefaultLogFilename() {
    std::string folder = platform::ProgramFolder();
    if (folder.empty() || (folder.back() != '/' && folder.back() != '\\')) folder += '/';
    SetLogFilename(folder + "log.txt");
}

void cSharedLogging::OverrideLogFilename(const std::string& NewFilename) {
    size_t sep = NewFilename.find_last_of("/\\");
    if (sep != std::string::npos && Files().FolderExists(NewFilename.substr(0, sep + 1))) {
        SetLogFilename(NewFilename);
        return;
    }
    std::string name = sep == std::string::npos ? NewFilename : NewFilename.substr(sep + 1);
    std::string folder = platform::ProgramFolder();
    if (folder.empty() || folder.back() != '/') folder += '/';
    SetLogFilename(folder + name);
}

Result<void> cSharedLogging::LogEvent(const std::string& LogMessage, bool DeleteFirst) {
    if (noLogging_) return {};
    if (logFilename_.empty()) SetDefaultLogFilename();
    return LogToFile(logFilename_, LogMessage, DeleteFirst);
}

Result<void> cSharedLogging::LogToFile(const std::string& LogFilename, const std::string& LogMessage,
                                       bool DeleteFirst) {
    if (noLogging_) return {};
    if (writing_) {
        // The toolkit reports a log file it cannot open through the log itself: keep that report
        // in the buffer rather than try the same file again from inside this write.
        Buffer(LogMessage);
        return {};
    }
    struct Writing {
        bool& flag;
        explicit Writing(bool& f) : flag(f) { flag = true; }
        ~Writing() { flag = false; }
    } writing(writing_);
    cSharedFileSubs& files = Files();
    if (DeleteFirst) {
        files.EraseFile(LogFilename);
        if (files.FileExists(LogFilename)) DeleteFirst = false;  // could not erase: append as usual
    }
    int n = DeleteFirst ? files.CreateOutputFile(LogFilename) : files.OpenAppendFile(LogFilename);
    if (n < 1) return files.LastError().number ? files.LastError() : MakeError(errs::PathFileAccess);
    Result<void> written;
    auto line = [&](const std::string& text) {
        if (written) written = files.PrintLine(n, LogLineText(n, text, platform::Now()));
    };
    if (DeleteFirst) {
        if (!subs_) subs_ = std::make_unique<cSHAREDSubs>();
        if (!osInfo_) osInfo_ = std::make_unique<cSharedOSInfo>();
        line("Log file created ");
        line("Operating System: " + osInfo_->fOSName());
        line("App: " + platform::ExecutableName());
        line("Version: " + subs_->AppVersion());
        line("Curdir: " + QFile::encodeName(QDir::currentPath()).toStdString());
        std::string appPath = platform::ProgramFolder();
        while (appPath.size() > 1 && appPath.back() == '/') appPath.pop_back();
        line("App path: " + appPath);
    }
    line(LogMessage);
    if (!written) {
        files.AbandonFile(n);
        return written;
    }
    return files.CloseFile(n);
}

Result<void> cSharedLogging::LogError(const RunError& oErr, const std::string& vSubname,
                                      const std::string& Modulename) {
    if (noLogging_) return {};
    Result<void> r = LogEvent("Error " + std::to_string(oErr.number) + " (" + oErr.description + ") in " + vSubname +
                              " of " + Modulename);
    WriteActionsToLog();
    return r;
}

void cSharedLogging::AddDebug(const std::string& DebugString, const std::string& vSubname,
                              const std::string& vModulename) {
    AddAction("DBG: " + DebugString, vSubname, vModulename);
}

void cSharedLogging::AddAction(const std::string& ActionString, const std::string& vSubname,
                               const std::string& vModulename) {
    if (noLogging_) return;
    std::string text = ActionString;
    if (!vSubname.empty()) text += " in " + vSubname;
    if (!vModulename.empty()) text += " of module " + vModulename;
    Buffer(std::move(text));
    if (texts_.size() > 20 || writeAtOnce_) WriteActionsToLog();
    else ArmFlush();
}

void cSharedLogging::ArmFlush() {
    // A kill must not take more than the last second's lines with it, and a quiet program must not
    // keep its last steps from the file until it ends. One timer a second at most, not one a line.
    if (flushTimer_) {
        if (!flushTimer_->isActive()) flushTimer_->start();
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return;   // the buffer of twenty only
    flushTimer_ = new QTimer(app);
    flushTimer_->setSingleShot(true);
    flushTimer_->setInterval(1000);
    QObject::connect(flushTimer_.data(), &QTimer::timeout, [this] { WriteActionsToLog(); });
    flushTimer_->start();
}

void cSharedLogging::WriteActionsToLog() {
    // A failure reported from inside a flush (the toolkit logs its own open failures) only joins
    // the buffer; it must not start a second flush.
    if (noLogging_ || texts_.empty() || flushing_ || writing_) return;
    flushing_ = true;
    if (logFilename_.empty()) SetDefaultLogFilename();
    cSharedFileSubs& files = Files();
    int n = files.OpenAppendFile(logFilename_);
    if (n > 0) {
        // The buffered lines go out in one write; when it fails they stay for the next flush.
        std::string lines;
        for (size_t i = 0; i < texts_.size(); ++i) {
            if (i) lines += "\r\n";
            lines += LogLineText(n, texts_[i], times_[i]);
        }
        const bool written = files.PrintLine(n, lines).ok();
        files.CloseFile(n);
        if (written) {
            texts_.clear();
            times_.clear();
            if (crashCopy_) gCrashLength = 0;
        }
        lastFileNumber_ = n;
        if (crashCopy_) gFileNumber = n;
    }
    flushing_ = false;
}

std::string cSharedLogging::CurrentAction() const { return texts_.empty() ? std::string() : texts_.back(); }

cSharedLogging& SharedLog() {
    // Created on first use and released at the end of the program, which writes out the buffer.
    static cSharedLogging log;
    static const bool crashCopy = [] {
        log.crashCopy_ = true;
        if (!log.logFilename_.empty()) log.SetLogFilename(log.logFilename_);
        return true;
    }();
    (void)crashCopy;
    return log;
}

// ---- cSHAREDShowError ----

namespace {
cSHAREDShowError::Presenter& ThePresenter() {
    static cSHAREDShowError::Presenter presenter = nullptr;
    return presenter;
}
}  // namespace

void cSHAREDShowError::SetPresenter(Presenter presenter) { ThePresenter() = presenter; }

std::string cSHAREDShowError::ErrObjText(const RunError& oErr, const std::string& vSubname,
                                         const std::string& vModule) {
    return "Error " + std::to_string(oErr.number) + " - " + oErr.description + " in " + vSubname + " of " + vModule;
}

void cSHAREDShowError::ShowErr(const std::string& ErrorMessage, const std::string& HelpPage) {
    platform::DialogRequest req;
    req.kind = kErrorReportDialog;
    req.prompt = ErrorMessage;
    req.fields["HelpPage"] = HelpPage;
    platform::DialogAnswer answer;
    bool interactive = false;
    if (platform::dialogs::TakeAnswer(req, answer, interactive) || !interactive) return;
    if (ThePresenter())
        ThePresenter()(ErrorMessage, HelpPage);
    else
        platform::MsgBox(ErrorMessage, platform::vbCritical);
}

void cSHAREDShowError::ShowErrObj(const RunError& oErr, const std::string& vSubname, const std::string& vModule,
                                  const std::string& HelpPage) {
    ShowErr(ErrObjText(oErr, vSubname, vModule), HelpPage);
}
