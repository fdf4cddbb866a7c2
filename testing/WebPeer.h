#pragma once
// Real HTTP and FTP servers for tests, run by the system's Python on a loopback address: the
// standard library's http.server or pyftpdlib serving a folder, or a small script of the test's own
// (a proxy, a server that never answers). Stopped when the object goes.
#include <QProcess>
#include <string>

namespace testing_support {

class WebPeer {
public:
    enum Kind { Http, Ftp, Script };
    // Http / Ftp: serve `folder`. Script: run `script` (Python source) with the address and the port
    // as its two arguments; it must start listening on them.
    WebPeer(Kind kind, const std::string& address, int port, const std::string& folder, const std::string& script = {});
    ~WebPeer();
    WebPeer(const WebPeer&) = delete;
    WebPeer& operator=(const WebPeer&) = delete;

    bool Started() const { return started_; }
    std::string Url(const std::string& path) const;   // "http://127.0.31.1:8080/" + path (ftp:// for Ftp)
    const std::string& Output() const { return output_; }

private:
    QProcess process_;
    Kind kind_;
    std::string address_;
    int port_;
    bool started_ = false;
    std::string output_;
};

}  // namespace testing_support
