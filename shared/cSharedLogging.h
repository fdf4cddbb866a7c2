#pragma once
// The program log: a plain text file of time-stamped lines. Events and errors are written at once;
// action and debug lines (every handled error, every step of long work) are buffered and written
// twenty-one at a time, and at the latest a second after the first of them was buffered, while the
// event loop runs. A line reads "<file number> HH:mm:ss, <text>" and ends with CR LF.
#include <QDateTime>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "platform/Result.h"

class QTimer;
class cSharedFileSubs;
class cSharedOSInfo;
class cSHAREDSubs;

class cSharedLogging {
public:
    cSharedLogging();
    ~cSharedLogging();   // writes out what is still buffered
    cSharedLogging(const cSharedLogging&) = delete;
    cSharedLogging& operator=(const cSharedLogging&) = delete;

    bool NOLOGGING() const { return noLogging_; }
    void setNOLOGGING(bool NewVal) { noLogging_ = NewVal; }

    std::string CurrentLogFilename() const { return logFilename_; }
    void OverrideLogFilename(const std::string& NewFilename);

    // Write one line now. A file that cannot be opened or written is the caller's failure.
    Result<void> LogEvent(const std::string& LogMessage, bool DeleteFirst = false);
    Result<void> LogToFile(const std::string& LogFilename, const std::string& LogMessage, bool DeleteFirst = false);
    // "Error <number> (<description>) in <sub> of <module>" now, then the buffered lines.
    Result<void> LogError(const RunError& oErr, const std::string& vSubname, const std::string& Modulename);

    void AddDebug(const std::string& DebugString, const std::string& vSubname = {}, const std::string& vModulename = {});
    void AddAction(const std::string& ActionString, const std::string& vSubname = {},
                   const std::string& vModulename = {});
    void WriteActionsToLog();
    std::string CurrentAction() const;

    // From the start of a shut-down on, every action line is written at once: a program ended
    // from outside while it shuts down (the session's grace runs out) keeps every step it made.
    bool WriteAtOnce() const { return writeAtOnce_; }
    void setWriteAtOnce(bool on);

    // SIGSEGV, SIGABRT, SIGBUS, SIGFPE and SIGILL write the program log's buffered lines and a
    // last line naming the signal to the log file, then end the program by that same signal. The
    // lines wait in a form a signal handler can write: kept as they will stand in the file.
    static void WriteOutOnFatalSignals();

    // How many lines wait in the buffer.
    int BufferedCount() const { return int(texts_.size()); }

    // "<file number> HH:mm:ss, <text>" (without the line end).
    static std::string LogLineText(int fileNumber, const std::string& text, const QDateTime& time);

private:
    void SetDefaultLogFilename();
    void SetLogFilename(std::string name);
    void Buffer(std::string text);
    // Has the buffer written out within a second, unless the timer runs already.
    void ArmFlush();
    cSharedFileSubs& Files();
    friend cSharedLogging& SharedLog();

    std::string logFilename_;
    bool noLogging_ = false;
    bool flushing_ = false;
    bool writing_ = false;
    bool writeAtOnce_ = false;
    bool crashCopy_ = false;   // this log's buffer is the one a fatal signal writes out
    int lastFileNumber_ = 1;
    std::vector<std::string> texts_;
    std::vector<QDateTime> times_;
    QPointer<QTimer> flushTimer_;   // the application's child: gone with it
    std::unique_ptr<cSharedFileSubs> files_;
    std::unique_ptr<cSharedOSInfo> osInfo_;
    std::unique_ptr<cSHAREDSubs> subs_;
};

// The program's log, created on first use.
cSharedLogging& SharedLog();

// Shows an unexpected failure to the user with the log, through the error report window.
class cSHAREDShowError {
public:
    void ShowErr(const std::string& ErrorMessage, const std::string& HelpPage = {});
    // "Error <number> - <description> in <sub> of <module>"
    void ShowErrObj(const RunError& oErr, const std::string& vSubname, const std::string& vModule,
                    const std::string& HelpPage = {});

    static std::string ErrObjText(const RunError& oErr, const std::string& vSubname, const std::string& vModule);

    // The window that shows the report; installed by the windows' library at start-up. Without one
    // the message is shown in a plain message box.
    using Presenter = void (*)(const std::string& ErrorMessage, const std::string& HelpPage);
    static void SetPresenter(Presenter presenter);
};

// Dialog kind under which error reports are recorded and can be answered by tests.
inline constexpr const char* kErrorReportDialog = "ErrorReport";
