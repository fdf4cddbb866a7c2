#pragma once
// The internet-transfer control the download window hosts: one HTTP, HTTPS or FTP GET at a time,
// run by libcurl on the user-interface thread (a short poll timer drives it, so the transfer moves
// whenever the thread lets window messages run). It reports its progress as the numbered state
// changes the download window reacts to, keeps the received body for GetChunk, and reads response
// headers by name.
//
// Only http, https and ftp addresses are fetched (redirects too); certificates are checked for
// https. Every transfer has a connection time-out (RequestTimeout) and an overall deadline.
#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <map>
#include <string>

#include "platform/Result.h"

class InetControl : public QObject {
    Q_OBJECT
public:
    // State codes of StateChanged.
    enum State {
        icResolvingHost = 1, icHostResolved = 2, icConnecting = 3, icConnected = 4, icRequesting = 5,
        icRequestSent = 6, icReceivingResponse = 7, icResponseReceived = 8, icDisconnecting = 9,
        icDisconnected = 10, icError = 11, icResponseCompleted = 12
    };
    // Access types: the system's own proxy settings (the usual proxy environment), direct, a named proxy.
    enum Access { icUseDefault = 0, icDirect = 1, icNamedProxy = 2 };
    // Error numbers its operations raise.
    static constexpr long errRequestPending = 35764;   // "Still executing last request"
    static constexpr long errTimedOut = 35761;
    static constexpr long errBadAddress = 35756;

    explicit InetControl(QObject* parent = nullptr);
    ~InetControl() override;

    int AccessType = icDirect;
    std::string Proxy;          // "host:port", or the host alone
    std::string UserName;       // proxy user (named proxy only)
    std::string Password;
    long RequestTimeout = 60;   // seconds to connect
    // Longest time one transfer may take from start to end, in seconds.
    long OverallDeadline = 30 * 60;

    bool StillExecuting() const { return handle_ != nullptr; }
    // The last error's text ("" when the last transfer went well).
    const std::string& ResponseInfo() const { return responseInfo_; }
    // The HTTP status of the last response (0 for FTP or before one arrived).
    long ResponseCode() const { return responseCode_; }

    // Starts a GET of the address ("GET" is the only command). Refuses an address that is not
    // http, https or ftp, and a second request while one runs.
    Result<void> Execute(const std::string& url, const std::string& command = "GET");
    // Ends the running transfer at once; nothing of it is reported afterwards.
    void Cancel();
    // The next part of the received body, at most maxBytes; empty when everything was read.
    QByteArray GetChunk(int maxBytes);
    // A response header's value ("" when the response has none of that name).
    std::string GetHeader(const std::string& name) const;

    // Drives the transfer one step (the poll timer calls it; waits may call it too).
    void Pump();

signals:
    void StateChanged(int state);
    // Bytes arrived: the transfer is alive even though no state changes.
    void Activity();

private:
    static size_t WriteBody(char* data, size_t size, size_t count, void* self);
    static size_t WriteHeader(char* data, size_t size, size_t count, void* self);
    void Raise(int state);
    void Finish(int result);
    void Release();

    void* multi_ = nullptr;
    void* handle_ = nullptr;
    QTimer poll_;
    QByteArray body_;
    int readPos_ = 0;
    std::map<std::string, std::string> headers_;   // lower-case name -> value
    std::string responseInfo_;
    long responseCode_ = 0;
    int reached_ = 0;             // highest connection state raised for this transfer
    bool headersDone_ = false;
    unsigned generation_ = 0;     // raised on every start and cancel; stale events are dropped
};
