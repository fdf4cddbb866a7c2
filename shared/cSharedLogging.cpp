#include "shared/cSharedLogging.h"

#include <QDir>
#include <QFile>

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/ProgramFolder.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedOSInfo.h"

cSharedLogging::cSharedLogging() {
    // Touch what the last flush needs so it is still there when the program's statics go.
    platform::ProgramFolder();
    platform::Now();
}

cSharedLogging::~cSharedLogging() { WriteActionsToLog(); }

cSharedFileSubs& cSharedLogging::Files() {
    if (!files_) files_ = std::make_unique<cSharedFileSubs>();
    return *files_;
}

std::string cSharedLogging::LogLineText(int fileNumber, const std::string& text, const QDateTime& time) {
    return std::to_string(fileNumber) + " " + time.toString(QStringLiteral("HH:mm:ss")).toStdString() + ", " + text;
}

void cSharedLogging::SetDefaultLogFilename() {
    std::string folder = platform::ProgramFolder();
    if (folder.empty() || (folder.back() != '/' && folder.back() != '\\')) folder += '/';
    logFilename_ = folder + "log.txt";
}

void cSharedLogging::OverrideLogFilename(const std::string& NewFilename) {
    size_t sep = NewFilename.find_last_of("/\\");
    if (sep != std::string::npos && Files().FolderExists(NewFilename.substr(0, sep + 1))) {
        logFilename_ = NewFilename;
        return;
    }
    std::string name = sep == std::string::npos ? NewFilename : NewFilename.substr(sep + 1);
    std::string folder = platform::ProgramFolder();
    if (folder.empty() || folder.back() != '/') folder += '/';
    logFilename_ = folder + name;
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
        texts_.push_back(LogMessage);
        times_.push_back(platform::NowToTheSecond());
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
    texts_.push_back(std::move(text));
    times_.push_back(platform::NowToTheSecond());
    if (texts_.size() > 20) WriteActionsToLog();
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
        }
    }
    flushing_ = false;
}

std::string cSharedLogging::CurrentAction() const { return texts_.empty() ? std::string() : texts_.back(); }

cSharedLogging& SharedLog() {
    // Created on first use and released at the end of the program, which writes out the buffer.
    static cSharedLogging log;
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
