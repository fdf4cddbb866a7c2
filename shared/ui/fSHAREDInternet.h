#pragma once
// The download window: fetches a web or FTP address as text (OpenURL, which waits) or downloads it
// into a file (DownloadFile, which returns at once and reports by events), with the proxy settings of
// the main settings store, an idle time-out and progress texts. It is normally never shown.
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

class QFrame;
class QLabel;
class QPushButton;
class QSaveFile;
class cSHAREDSettings;
class InetControl;

class fSHAREDInternet : public QWidget {
    Q_OBJECT
public:
    // `settings` is the main settings store the proxy keys are read from (none: the defaults).
    explicit fSHAREDInternet(cSHAREDSettings* settings = nullptr, QWidget* parent = nullptr);
    ~fSHAREDInternet() override;

    bool SuppressAllButDLAndErrors = false;
    bool SuppressAllButErrors = false;

    std::int32_t ExpectedFilesize() const { return expectedSize_; }
    void Cancel();
    std::string OpenURL(const std::string& sUrl, bool ShowStatus = false);
    void CancelDownload();
    void DownloadFile(const std::string& sUrl, const std::string& Filename, bool bGetSize);
    bool Connected() const;
    void ApplyProxy();
    std::string ProxyUser();
    std::string ProxyPassword();

    // Seconds without any sign of life before a transfer is given up ("Transfer timed out").
    int TimeoutSeconds = 60;
    InetControl& Inet1() { return *inet_; }
    bool Done() const { return done_; }

signals:
    void Status(const std::string& StatusString);
    void Progress(float Progresspercent, const std::string& StatusString);
    void DownloadFinished();
    void DownloadCancelled();
    void DownloadError(const std::string& Message);
    void UploadError(const std::string& Message);
    void Receiving();
    void NoInternet();

private slots:
    void Inet1_StateChanged(int state);
    void Timer1_Timer();

private:
    void Start(const std::string& url);
    void SizeStep();
    void ErrorStep();
    void ReceiveStep();
    void ReportProgress(const std::string& text, float percent);
    void CloseFile(bool keep);
    std::string Text(const char* key, long fallback);

    cSHAREDSettings* settings_;
    std::unique_ptr<InetControl> inet_;
    QTimer Timer1;
    QPushButton* cmdStop;
    QLabel* lblFile;
    QLabel* lblProgress;
    QFrame* Frame1;

    std::string address_;
    bool quiet_ = false;
    std::int32_t expectedSize_ = 0;
    std::string data_;
    bool done_ = false;
    bool toFile_ = false;
    bool getSize_ = false;
    std::string localFile_;
    int ticks_ = 0;
    bool controlMissing_ = false;
    QElapsedTimer lastReport_;
    std::unique_ptr<QSaveFile> file_;
};
