/*
 * Fetches an address through the InetControl, either into memory as text or into a file, and its
 * state changes drive the whole transfer. OpenURL and DownloadFile reset the shared transfer state
 * and call Start. Inet1_StateChanged then sends the response-received, error and completed states
 * on to SizeStep, ErrorStep and ReceiveStep. Timer1 counts idle seconds in ticks_, and every state
 * change, activity signal and chunk resets that count. Each ending path sets done_, stops the
 * timer, and either discards or commits the file being written.
 */
#include "shared/ui/fSHAREDInternet.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>
#include <cmath>

#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedDecrypt.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/ui/InetControl.h"

namespace {

const char* kModule = "fSHAREDInternet";

// Only the space character counts as a blank, so tabs are kept. An empty or all-blank text gives
// an empty string.
std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// A number as the system writes it: no leading blank, the locale's decimal separator, no trailing
// zeros ("10", "9.77").
std::string NumText(double value, int decimals) {
    // Example: NumText(10006 / 1024.0, 2) rounds 9.7714 to 9.77 and gives "9.77". NumText(10.0, 2)
    // gives "10.00", then "10.", then "10". The group separator is removed, so 12345 becomes
    // "12345" rather than "12,345".
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::nearbyint(value * scale) / scale;
    QString t = QLocale::system().toString(rounded, 'f', decimals);
    const QString point = QLocale::system().decimalPoint();
    if (decimals > 0 && t.contains(point)) {
        while (t.endsWith('0')) t.chop(1);
        if (t.endsWith(point)) t.chop(point.size());
    }
    t.remove(QLocale::system().groupSeparator());
    return t.toStdString();
}

// The leading number of a text, blanks ignored ("1234 bytes" -> 1234); 0 without one.
long LeadingNumber(const std::string& s) {
    // Blanks are skipped only before the first digit; any later non-digit, a blank included, ends
    // the number. Examples: "  42x" gives 42 and "x42" gives 0. Digits stop accumulating once n
    // reaches 100000000000, so the result keeps at most twelve digits and cannot overflow.
    long n = 0;
    bool any = false;
    for (char c : s) {
        if (c == ' ' && !any) continue;
        if (c < '0' || c > '9') break;
        any = true;
        if (n < 100000000000L) n = n * 10 + (c - '0');
    }
    return n;
}

// The bytes of a chunk up to its first zero byte, one character each, without outer blanks.
std::string ChunkText(const QByteArray& chunk) {
    // Only the text copy stops at the first zero byte. ReceiveStep still writes the whole chunk to
    // the file.
    const int nul = chunk.indexOf('\0');
    return Trim(std::string(chunk.constData(), nul < 0 ? chunk.size() : nul));
}

// The prefix must be written in upper case, because only the text's characters are upper-cased
// before the comparison.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i)
        if (i >= s.size() || std::toupper(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

}  // namespace

fSHAREDInternet::fSHAREDInternet(cSHAREDSettings* settings, QWidget* parent)
    : QWidget(parent), settings_(settings), inet_(std::make_unique<InetControl>()) {
    setObjectName("fSHAREDInternet");
    setWindowTitle("Internet");
    inet_->setObjectName("Inet1");
    Timer1.setObjectName("Timer1");
    // With a one-second interval, ticks_ counts whole seconds without any sign of life.
    Timer1.setInterval(1000);
    auto* lay = new QVBoxLayout(this);
    Frame1 = new QFrame(this);
    Frame1->setObjectName("Frame1");
    Frame1->setFrameShape(QFrame::StyledPanel);
    auto* inner = new QVBoxLayout(Frame1);
    lblFile = new QLabel(Frame1);
    lblFile->setObjectName("lblFile");
    lblProgress = new QLabel(Frame1);
    lblProgress->setObjectName("lblProgress");
    inner->addWidget(lblFile);
    inner->addWidget(lblProgress);
    lay->addWidget(Frame1);
    cmdStop = new QPushButton("Stop", this);
    cmdStop->setObjectName("cmdStop");
    lay->addWidget(cmdStop, 0, Qt::AlignRight);
    setWindowState(Qt::WindowMinimized);
    connect(cmdStop, &QPushButton::clicked, this, [this] { Cancel(); });
    connect(&Timer1, &QTimer::timeout, this, &fSHAREDInternet::Timer1_Timer);
    connect(inet_.get(), &InetControl::StateChanged, this, &fSHAREDInternet::Inet1_StateChanged);
    // Activity restarts the idle count, so a slow but steady transfer never times out; only
    // silence does.
    connect(inet_.get(), &InetControl::Activity, this, [this] { ticks_ = 0; });
}

// The timer is stopped first so that no time-out fires during teardown. An unfinished file is
// discarded, not committed.
fSHAREDInternet::~fSHAREDInternet() {
    Timer1.stop();
    inet_->Cancel();
    CloseFile(false);
}

bool fSHAREDInternet::Connected() const { return inet_->StillExecuting(); }

// A negative fallback means the key defaults to an empty text; otherwise it defaults to the number
// as text. Without a settings store, the default is returned directly: Text("ProxyType", 1) gives
// "1".
std::string fSHAREDInternet::Text(const char* key, long fallback) {
    if (!settings_) return fallback < 0 ? std::string() : std::to_string(fallback);
    return settings_->sGet(key, fallback < 0 ? Variant(std::string()) : Variant(fallback)).toString();
}

std::string fSHAREDInternet::ProxyUser() { return Text("ProxyUser", -1); }

std::string fSHAREDInternet::ProxyPassword() {
    const std::string stored = Text("ProxyPwd", -1);
    // An empty stored value is returned as is, without being decrypted.
    return stored.empty() ? stored : cSharedDecrypt().Decrypt(stored);
}

void fSHAREDInternet::ApplyProxy() {
    // The stored number is passed unchanged as the access type. A missing key gives 1, and a
    // non-numeric value gives 0.
    const long type = LeadingNumber(Text("ProxyType", 1));
    inet_->AccessType = int(type);
    // The credentials are cleared first, so they are set only for a named proxy. Types other than
    // named or direct leave Proxy as it was.
    inet_->UserName.clear();
    inet_->Password.clear();
    if (type == InetControl::icNamedProxy) {
        const std::string server = Text("ProxyServer", -1), port = Text("ProxyPort", -1);
        // The server and port are joined as "server:port" only when both are set; otherwise the
        // proxy is cleared.
        inet_->Proxy = (!server.empty() && !port.empty()) ? server + ":" + port : std::string();
    } else if (type == InetControl::icDirect) {
        inet_->Proxy.clear();
    }
    SharedLog().AddAction("Proxy set to: " + std::to_string(type) + " " + inet_->Proxy);
    if (type == InetControl::icNamedProxy) {
        inet_->UserName = ProxyUser();
        inet_->Password = ProxyPassword();
        SharedLog().AddDebug("Proxy username/password set");
    }
}

void fSHAREDInternet::Start(const std::string& url) {
    // If the control refuses to start, the transfer ends at once. done_ releases OpenURL's wait
    // loop, and any open file is discarded.
    if (auto r = inet_->Execute(Trim(url), "GET"); !r.ok()) {
        // The control refused the address (not http, https or ftp) or could not start.
        done_ = true;
        Timer1.stop();
        CloseFile(false);
        emit Status(r.error().description);
        emit DownloadError(r.error().description);
    }
}

// Blocks the caller. It polls every 100 ms, processing events, until done_ is set or the timer
// stops, then returns whatever ReceiveStep has gathered in data_. After an error or a time-out,
// that can be partial or empty.
std::string fSHAREDInternet::OpenURL(const std::string& sUrl, bool ShowStatus) {
    address_ = sUrl;
    if (controlMissing_) {
        done_ = true;
        emit NoInternet();
        return {};
    }
    quiet_ = !ShowStatus;
    ticks_ = 0;
    Timer1.start();
    expectedSize_ = 0;
    data_.clear();
    // Because getSize_ is false, SizeStep marks the size as unknown without reading
    // Content-Length, so text fetches report only the amount downloaded.
    done_ = toFile_ = getSize_ = false;
    Start(sUrl);
    cSHAREDDelay& delay = SharedDelay();
    while (Timer1.isActive() && !done_) {
        delay.RegularDoEvents();
        delay.Sleep(100);
    }
    return data_;
}

void fSHAREDInternet::DownloadFile(const std::string& sUrl, const std::string& Filename, bool bGetSize) {
    address_ = sUrl;
    getSize_ = bGetSize;
    cSharedFileSubs& files = SharedFiles();
    // Without the control, the target file is removed and DownloadFinished and NoInternet are
    // emitted, in that order.
    if (controlMissing_) {
        files.EraseFile(Filename);
        done_ = true;
        emit DownloadFinished();
        emit NoInternet();
        return;
    }
    lblFile->setText(QFile::decodeName(QByteArray::fromStdString(Filename)));
    expectedSize_ = 0;
    toFile_ = true;
    // The access type stays as ApplyProxy set it: the user's proxy choice holds for downloads too.
    if (files.FileExists(Filename)) files.EraseFile(Filename);
    localFile_ = Filename;
    inet_->RequestTimeout = 60;
    ticks_ = 0;
    Timer1.start();
    done_ = false;

    std::string url = Trim(sUrl);
    if (StartsWithNoCase(url, "FTP")) {
        for (char& c : url)
            if (c == '\\') c = '/';
        std::string host, path;
        if (StartsWithNoCase(url, "FTP.")) {
            const size_t slash = url.find('/');
            host = url.substr(0, slash);
            path = slash == std::string::npos ? std::string("/") : url.substr(slash);
        } else {
            const size_t first = url.find('/');
            const size_t start = first == std::string::npos ? url.size() : first + 2;
            const size_t next = start < url.size() ? url.find('/', start) : std::string::npos;
            host = start < url.size() ? url.substr(start, next == std::string::npos ? std::string::npos : next - start) : "";
            path = next == std::string::npos ? std::string("/") : url.substr(next);
        }
        if (host.empty()) {
            done_ = true;
            Timer1.stop();
            emit DownloadError("No address specified");
            return;
        }
        // One GET of the whole path, so the end and the outcome are the transfer's real ones.
        url = "ftp://" + host + cSharedFileSubs::PathOnly(path) + cSharedFileSubs::FileOnly(path);
    }
    Start(url);
}

void fSHAREDInternet::Cancel() {
    inet_->Cancel();
    CloseFile(false);
    done_ = true;
    Timer1.stop();
    emit Progress(0, "Download cancelled");
    emit DownloadCancelled();
}

// Unlike Cancel, this also erases the target file and reports through DownloadError instead of
// DownloadCancelled.
void fSHAREDInternet::CancelDownload() {
    Timer1.stop();
    inet_->Cancel();
    CloseFile(false);
    if (!localFile_.empty() && SharedFiles().FileExists(localFile_)) SharedFiles().EraseFile(localFile_);
    emit DownloadError("Download cancelled");
}

void fSHAREDInternet::Timer1_Timer() {
    ++ticks_;
    // With TimeoutSeconds at 60, the 61st silent tick gives up, because the test is strictly
    // greater.
    if (ticks_ > TimeoutSeconds) {
        // Give the transfer up for good: nothing of it may arrive or be written afterwards.
        inet_->Cancel();
        CloseFile(false);
        Timer1.stop();
        done_ = true;
        SharedLog().AddAction("Transfer timed out: " + address_);
        emit DownloadError("Transfer timed out");
    }
}

void fSHAREDInternet::Inet1_StateChanged(int state) {
    static const char* const kLabels[] = {"Other response", "Resolving Host", "Host Resolved", "Connecting",
                                          "Connected", "Requesting", "Request Sent", "Receiving Response",
                                          "Response Received", "Disconnecting", "Disconnected", "Error",
                                          "Response Completed"};
    // Any state outside 1 to 12 shows "Other response".
    lblProgress->setText(kLabels[(state >= 1 && state <= 12) ? state : 0]);
    ticks_ = 0;
    switch (state) {
    case InetControl::icResolvingHost: if (!quiet_) emit Status("Resolving host"); break;
    case InetControl::icHostResolved: if (!quiet_) emit Status("Resolved host"); break;
    case InetControl::icConnecting: if (!quiet_) emit Status("Connecting"); break;
    case InetControl::icConnected: if (!quiet_) emit Status("Connected"); break;
    case InetControl::icRequesting:
    case InetControl::icRequestSent:
    case InetControl::icDisconnecting:
    case InetControl::icDisconnected: break;
    case InetControl::icReceivingResponse: emit Receiving(); break;
    case InetControl::icResponseReceived: SizeStep(); break;
    case InetControl::icError: ErrorStep(); break;
    case InetControl::icResponseCompleted: ReceiveStep(); break;
    default:
        if (!SuppressAllButErrors && !quiet_ && !SuppressAllButDLAndErrors) {
            if (expectedSize_ < 1)
                emit Status("Downloaded 0kb");
            else
                emit Status("File Size: " + NumText(expectedSize_ / 1024.0, 2) + " kb.  Downloaded 0 kb (0%)");
        }
        break;
    }
    // Processing events here keeps the labels and listeners up to date between states.
    SharedDelay().newDoEvents();
}

void fSHAREDInternet::SizeStep() {
    // Runs once per transfer: setting expectedSize_ to -1 turns later response-received states
    // into no-ops. Without getSize_ or a Content-Length header, the size stays -1, which
    // ReceiveStep reads as unknown. A length beyond INT32_MAX is clamped to it.
    if (SuppressAllButErrors || expectedSize_ != 0) return;
    expectedSize_ = -1;
    if (!getSize_) return;
    const std::string length = inet_->GetHeader("Content-Length");
    if (length.empty()) return;
    const long n = LeadingNumber(length);
    expectedSize_ = n > INT32_MAX ? INT32_MAX : std::int32_t(n);
    lblProgress->setText(QString("File size: %1").arg(expectedSize_));
}

void fSHAREDInternet::ErrorStep() {
    CloseFile(false);
    done_ = true;
    const std::string message = inet_->ResponseInfo();
    emit Status(message);
    emit DownloadError(message);
    Timer1.stop();
    SharedDelay().RegularDoEvents();
}

// Drains the control in reads of up to 1024 bytes until an empty chunk arrives. Each chunk goes to
// the file when writing, and its text goes to data_ in both modes. With SuppressAllButErrors set,
// nothing is written and no final signal is emitted; only done_ is set.
void fSHAREDInternet::ReceiveStep() {
    const ErrorTrap trap("Inet1_StateChanged", kModule);
    const bool writing = toFile_ && !SuppressAllButErrors;
    if (!SuppressAllButErrors) {
        if (!quiet_) emit Status("Downloading");
        if (writing) {
            // The file appears only whole: written beside its place and renamed when complete.
            file_ = std::make_unique<QSaveFile>(QFile::decodeName(QByteArray::fromStdString(localFile_)));
            // If the file cannot be opened, the trap receives the error and file_ is cleared. No
            // chunk is then written, and the missing file_ makes the end report "Could not write
            // the file".
            if (!file_->open(QIODevice::WriteOnly)) {
                trap(MakeError(errs::PathFileAccess));
                file_.reset();
            }
        }
    }
    long received = 0;
    for (;;) {
        const QByteArray chunk = inet_->GetChunk(1024);
        ticks_ = 0;
        if (writing && file_) file_->write(chunk);
        if (!chunk.isEmpty()) {
            received += 1024;
            data_ += ChunkText(chunk);
        }
        if (!SuppressAllButErrors) {
            if (expectedSize_ >= 1) {
                if (!data_.empty()) {
                    // Example: 5120 received of 10240 expected gives 50, reported as "5 kb of 10
                    // kb (50%)".
                    const float pct = float(std::nearbyint(double(received) / expectedSize_ * 100.0));
                    if (!quiet_ && !SuppressAllButDLAndErrors) {
                        if (getSize_)
                            ReportProgress(NumText(received / 1024.0, 0) + " kb of " + NumText(expectedSize_ / 1024.0, 0) +
                                               " kb (" + NumText(pct, 0) + "%)",
                                           pct);
                        else
                            ReportProgress(NumText(received / 1024.0, 0) + " kb downloaded", 0);
                    }
                }
            } else if (!quiet_ && !SuppressAllButDLAndErrors) {
                // When the size is unknown, each report passes 100 as the percentage.
                ReportProgress("Downloaded " + NumText(received / 1024.0, 2) + "kb", 100);
            }
        }
        if (chunk.isEmpty()) break;
    }
    done_ = true;
    Timer1.stop();
    if (SuppressAllButErrors) return;
    if (writing) {
        // Commit moves the finished file into place, and only a successful commit leads to
        // DownloadFinished.
        const bool saved = file_ && file_->commit();
        file_.reset();
        if (!saved) {
            const std::string message = "Could not write the file " + localFile_;
            SharedLog().AddAction(message);
            emit Status(message);
            emit DownloadError(message);
            return;
        }
    }
    emit Status("Downloaded " + NumText(received / 1024.0, 2) + " kb (100%)");
    emit DownloadFinished();
}

void fSHAREDInternet::ReportProgress(const std::string& text, float percent) {
    // Reports at most once per 250 ms. Reports inside that window are dropped, not delayed. The
    // first report always passes, because lastReport_ starts out invalid.
    if (lastReport_.isValid() && lastReport_.elapsed() <= 250) return;
    lastReport_.start();
    emit Status(text);
    emit Progress(percent, text);
}

void fSHAREDInternet::CloseFile(bool keep) {
    if (!file_) return;
    // Discarding a QSaveFile leaves the target path untouched.
    if (keep) file_->commit();
    else file_->cancelWriting();
    file_.reset();
}
