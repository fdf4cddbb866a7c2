#pragma once
// The download object: owns one hidden download window, passes settings and requests to it and
// turns its event-driven download into one call that waits (GetFile), answers whether the file
// arrived whole, and leaves no partial file behind.
#include <QObject>
#include <cstdint>
#include <memory>
#include <string>

class cSHAREDSettings;
class fSHAREDInternet;

class cSHAREDInternet : public QObject {
    Q_OBJECT
public:
    explicit cSHAREDInternet(cSHAREDSettings* settings = nullptr, QObject* parent = nullptr);
    ~cSHAREDInternet() override;

    void setSuppressAllButDLAndErrors(bool NewVal);
    void setSuppressAllButErrors(bool NewVal);
    void ApplyProxy();
    void Cancel();
    bool GetFile(const std::string& strUrl, const std::string& Filename, bool GetSize, bool SuppressAllButDLAndErrors,
                 bool SuppressAllButErrors, bool WithProgressForm);
    std::int32_t ExpectedFilesize() const;
    std::string OpenURL(const std::string& Url, bool ShowStatus = false);
    bool Connected() const;

    fSHAREDInternet& fInet() { return *fInet_; }
    const std::string& LastMessage() const { return lastMessage_; }
    // Longest wait of GetFile from start to end, in seconds (beyond it the download is cancelled).
    long OverallDeadline = 35 * 60;

signals:
    void Status(const std::string& Message);
    void DownloadFinished();
    void DownloadError(const std::string& Message);
    void UploadError(const std::string& Message);
    void Progress(float Progresspercent, const std::string& Message);
    void NoInternet();
    void Receiving();
    void DownloadCancelled();

private:
    std::unique_ptr<fSHAREDInternet> fInet_;
    std::string lastMessage_;
    bool cancelled_ = false;
    bool finished_ = false;
    bool failed_ = false;
};
