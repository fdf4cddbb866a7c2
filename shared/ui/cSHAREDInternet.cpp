/*
 * Turns the owned download window's signal-driven download into a blocking call. The window's
 * signals set three flags, `finished_`, `failed_` and `cancelled_`, and relay status and progress
 * text. `GetFile` clears the flags, starts the download, then polls them while it pumps events
 * every 150 ms. It stops at a flag, at the window reporting done and disconnected, or at the
 * overall deadline. It returns true only on a clean finish and erases the target file otherwise.
 */
#include "shared/ui/cSHAREDInternet.h"

#include <QElapsedTimer>

#include "shared/cSHAREDDelay.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/ui/InetControl.h"
#include "shared/ui/fSHAREDInternet.h"

cSHAREDInternet::cSHAREDInternet(cSHAREDSettings* settings, QObject* parent)
    : QObject(parent), fInet_(std::make_unique<fSHAREDInternet>(settings)) {
    fSHAREDInternet* w = fInet_.get();
    // The text of the latest status or progress report is kept for `LastMessage()`.
    connect(w, &fSHAREDInternet::Status, this, [this](const std::string& m) {
        lastMessage_ = m;
        emit Status(m);
    });
    connect(w, &fSHAREDInternet::Progress, this, [this](float pct, const std::string& m) {
        lastMessage_ = m;
        emit Progress(pct, m);
    });
    // These flags are what `GetFile`'s wait loop polls: each handler hides the window and sets the
    // flag that ends the wait.
    connect(w, &fSHAREDInternet::DownloadFinished, this, [this] {
        fInet_->hide();
        finished_ = true;
    });
    // Download and upload errors share one handler, and the message is not kept, so `LastMessage`
    // still holds the last status or progress text.
    auto failed = [this](const std::string&) {
        fInet_->hide();
        failed_ = true;
    };
    connect(w, &fSHAREDInternet::DownloadError, this, failed);
    connect(w, &fSHAREDInternet::UploadError, this, failed);
    connect(w, &fSHAREDInternet::DownloadCancelled, this, [this] {
        cancelled_ = true;
        emit DownloadCancelled();
        fInet_->hide();
    });
    connect(w, &fSHAREDInternet::Receiving, this, [this] { emit Receiving(); });
}

cSHAREDInternet::~cSHAREDInternet() {
    // Any transfer still running is cancelled before the owned window goes with this object.
    if (fInet_) fInet_->Inet1().Cancel();
}

void cSHAREDInternet::setSuppressAllButDLAndErrors(bool NewVal) { fInet_->SuppressAllButDLAndErrors = NewVal; }
void cSHAREDInternet::setSuppressAllButErrors(bool NewVal) { fInet_->SuppressAllButErrors = NewVal; }
void cSHAREDInternet::ApplyProxy() { fInet_->ApplyProxy(); }
std::int32_t cSHAREDInternet::ExpectedFilesize() const { return fInet_->ExpectedFilesize(); }
bool cSHAREDInternet::Connected() const { return fInet_->Connected(); }

void cSHAREDInternet::Cancel() {
    fInet_->Cancel();
    // Setting the flag here lets a running `GetFile` end its wait at the next check without
    // relying on a signal.
    cancelled_ = true;
}

std::string cSHAREDInternet::OpenURL(const std::string& Url, bool ShowStatus) {
    // Only the cancel flag is cleared; `OpenURL`'s result comes straight from the window.
    cancelled_ = false;
    return fInet_->OpenURL(Url, ShowStatus);
}

bool cSHAREDInternet::GetFile(const std::string& strUrl, const std::string& Filename, bool GetSize,
                              bool SuppressAllButDLAndErrors, bool SuppressAllButErrors, bool WithProgressForm) {
    fInet_->SuppressAllButDLAndErrors = SuppressAllButDLAndErrors;
    fInet_->SuppressAllButErrors = SuppressAllButErrors;
    // An earlier transfer still running is stopped first, and only then are the flags cleared: its
    // own cancellation must not end this download before it starts.
    if (fInet_->Connected()) fInet_->Cancel();
    cancelled_ = failed_ = finished_ = false;
    fInet_->DownloadFile(strUrl, Filename, GetSize);
    // `DownloadFile` may already have reported its end before returning; then the window is not
    // shown.
    if (WithProgressForm && !failed_ && !finished_) {
        fInet_->setWindowState(Qt::WindowNoState);
        fInet_->show();
    }
    cSHAREDDelay& delay = SharedDelay();
    QElapsedTimer since;
    since.start();
    // A transfer told to report nothing but errors ends without a finished report: its end ends the
    // wait too, so no wait lasts for ever.
    while (!failed_ && !finished_ && !cancelled_ && !(fInet_->Done() && !fInet_->Connected())) {
        delay.Sleep(150);
        delay.RegularDoEvents();
        // `OverallDeadline` is in seconds, so the default 35*60 = 2100 s is 2,100,000 ms of
        // elapsed time.
        if (since.elapsed() > OverallDeadline * 1000) {
            SharedLog().AddAction("Download gave up after " + std::to_string(OverallDeadline) + " s: " + strUrl);
            fInet_->Cancel();
        }
    }
    fInet_->hide();
    // Only a finish with neither failure nor cancel counts; any other end, the
    // done-and-disconnected exit included, erases `Filename`.
    if (failed_ || cancelled_ || !finished_) {
        SharedFiles().EraseFile(Filename);
        return false;
    }
    return true;
}
