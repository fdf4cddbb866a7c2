// Downloads against real HTTP and FTP servers on loopback: text and files, a missing file, a refused
// address, a server that never answers, cancellation, and the proxy settings reaching the transfer.
#include <QTimer>
#include <gtest/gtest.h>

#include "shared/cSHAREDSettings.h"
#include "shared/cSharedEncrypt.h"
#include "shared/ui/InetControl.h"
#include "shared/ui/cSHAREDInternet.h"
#include "shared/ui/fSHAREDInternet.h"
#include "shared/ui/tests/UiTestApp.h"
#include "testing/TempFolder.h"
#include "testing/WebPeer.h"

using testing_support::TempFolder;
using testing_support::WebPeer;

namespace {

// Letter index is (i*7 + i/13) mod 26: i=0 gives 'a', i=1 gives 'h', and i=13 gives (91+1)%26 =
// 14, 'o'. Chunks joined in the wrong order or dropped would change the text.
std::string Pattern(size_t n) {
    std::string s;
    s.reserve(n);
    for (size_t i = 0; i < n; ++i) s += char('a' + (i * 7 + i / 13) % 26);
    return s;
}

// Answers every proxy request itself and notes the request line, so a test sees the transfer went
// through it.
const char* kProxyScript = R"(
import sys, socketserver
class H(socketserver.StreamRequestHandler):
    def handle(self):
        line = self.rfile.readline().decode('latin-1').strip()
        while self.rfile.readline() not in (b'\r\n', b'\n', b''):
            pass
        body = ('via proxy: ' + line).encode()
        self.wfile.write(b'HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n' % len(body) + body)
socketserver.TCPServer.allow_reuse_address = True
socketserver.TCPServer((sys.argv[1], int(sys.argv[2])), H).serve_forever()
)";

// Accepts connections and never says a word.
const char* kSilentScript = R"(
import sys, socket, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind((sys.argv[1], int(sys.argv[2]))); s.listen(5)
held = []
while True:
    c, _ = s.accept(); held.append(c)
)";

// Each test gets a fresh download folder and a separate folder that the WebPeer servers serve
// from. settings supplies the proxy values to the transfer objects built on it.
class Internet : public ::testing::Test {
protected:
    TempFolder dir{true};
    TempFolder served;
    cSHAREDSettings settings;
};

TEST_F(Internet, OpenUrlReturnsTheWholeTextJoinedFromChunks) {
    const std::string text = Pattern(3000);
    served.write("version.txt", text);
    // Each server uses its own loopback address and port, so servers from different tests do not
    // collide.
    WebPeer web(WebPeer::Http, "127.0.31.1", 8080, served.path());
    ASSERT_TRUE(web.Started()) << web.Output();
    fSHAREDInternet w(&settings);
    std::vector<std::string> statuses;
    QObject::connect(&w, &fSHAREDInternet::Status, [&](const std::string& s) { statuses.push_back(s); });
    EXPECT_EQ(w.OpenURL(web.Url("version.txt")), text);
    EXPECT_TRUE(w.Done());
    // A quiet fetch reports no steps, only its end.
    EXPECT_EQ(statuses, std::vector<std::string>{"Downloaded 3 kb (100%)"});
    EXPECT_EQ(w.OpenURL(web.Url("version.txt"), true), text);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Downloading"), statuses.end());
}

TEST_F(Internet, GetFileWritesTheWholeFileAndReportsItsSize) {
    const std::string bytes = Pattern(10240);
    served.write("CorvexUpd.exe", bytes);
    WebPeer web(WebPeer::Http, "127.0.31.1", 8081, served.path());
    ASSERT_TRUE(web.Started()) << web.Output();
    cSHAREDInternet net(&settings);
    std::vector<std::string> statuses;
    QObject::connect(&net, &cSHAREDInternet::Status, [&](const std::string& s) { statuses.push_back(s); });
    const std::string target = dir.file("CorvexUpd.exe");
    ASSERT_TRUE(net.GetFile(web.Url("CorvexUpd.exe"), target, true, false, false, false));
    EXPECT_EQ(TempFolder::read(target), bytes);
    // The expected size must equal the served file's 10240 bytes.
    EXPECT_EQ(net.ExpectedFilesize(), 10240);
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), "Downloaded 10 kb (100%)");

    // Nothing but errors: the transfer runs, but no file is written and it never counts as finished;
    // the wait still ends with the transfer.
    const std::string quiet = dir.file("quiet.bin");
    // The same download with the fifth flag set must return false and leave no file, although the
    // server has the file.
    EXPECT_FALSE(net.GetFile(web.Url("CorvexUpd.exe"), quiet, true, false, true, false));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(quiet)));
}

TEST_F(Internet, FailedOrRefusedDownloadsLeaveNoFile) {
    WebPeer web(WebPeer::Http, "127.0.31.1", 8082, served.path());
    ASSERT_TRUE(web.Started()) << web.Output();
    struct Case {
        const char* what;
        std::string url;
    } cases[] = {
        {"missing on the server", web.Url("nothing-here.exe")},
        {"a local file", "file:///etc/passwd"},
        {"another scheme", "gopher://127.0.31.1/x"},
        {"no address", ""},
        {"ftp without a host", "ftp:///dir/file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cSHAREDInternet net(&settings);
        const std::string target = dir.file("out.bin");
        served.write("../dummy", "");   // the target's folder exists; the file must not
        EXPECT_FALSE(net.GetFile(c.url, target, true, false, false, false));
        EXPECT_FALSE(QFile::exists(QString::fromStdString(target)));
    }
}

TEST_F(Internet, AStalledServerTimesOutAndNothingArrivesAfterwards) {
    WebPeer silent(WebPeer::Script, "127.0.31.1", 8083, served.path(), kSilentScript);
    ASSERT_TRUE(silent.Started()) << silent.Output();
    cSHAREDInternet net(&settings);
    // The server accepts but never replies. With a 2 second limit, GetFile must fail after exactly
    // one "Transfer timed out" error, with the connection closed and no file created.
    net.fInet().TimeoutSeconds = 2;
    std::vector<std::string> errors;
    QObject::connect(&net.fInet(), &fSHAREDInternet::DownloadError, [&](const std::string& m) { errors.push_back(m); });
    const std::string target = dir.file("stalled.bin");
    EXPECT_FALSE(net.GetFile("http://127.0.31.1:8083/x", target, true, false, false, false));
    EXPECT_EQ(errors, std::vector<std::string>{"Transfer timed out"});
    EXPECT_FALSE(net.Connected()) << "the time-out ends the transfer itself";
    EXPECT_FALSE(QFile::exists(QString::fromStdString(target)));
    // The text fetch gives up the same way and returns what it had: nothing.
    fSHAREDInternet w(&settings);
    w.TimeoutSeconds = 1;
    // The text fetch is given a 1 second limit against the same silent server and must come back
    // empty.
    EXPECT_EQ(w.OpenURL("http://127.0.31.1:8083/y"), "");
}

TEST_F(Internet, CancelEndsTheWaitOnceAndALaterDownloadStillWorks) {
    WebPeer silent(WebPeer::Script, "127.0.31.1", 8084, served.path(), kSilentScript);
    ASSERT_TRUE(silent.Started()) << silent.Output();
    served.write("small.txt", Pattern(2000));
    // Same port as the silent server but a different loopback address, so both can listen at once.
    WebPeer web(WebPeer::Http, "127.0.31.2", 8084, served.path());
    ASSERT_TRUE(web.Started()) << web.Output();
    cSHAREDInternet net(&settings);
    int cancelled = 0;
    QObject::connect(&net, &cSHAREDInternet::DownloadCancelled, [&] { ++cancelled; });
    // Cancel fires 400 ms into a transfer to the silent server. DownloadCancelled must be emitted
    // exactly once, and no file may be left.
    QTimer::singleShot(400, [&] { net.Cancel(); });
    const std::string target = dir.file("cancelled.bin");
    EXPECT_FALSE(net.GetFile("http://127.0.31.1:8084/x", target, true, false, false, false));
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(target)));

    // A check's own cancel (a transfer still running when the download starts) must not end the
    // download it precedes.
    fSHAREDInternet& w = net.fInet();
    // A transfer started straight on the window to the silent server stays running, as Connected
    // shows. The following GetFile must still finish, and so must a text fetch after it.
    w.DownloadFile("http://127.0.31.1:8084/still-running", dir.file("first.bin"), false);
    ASSERT_TRUE(net.Connected());
    EXPECT_TRUE(net.GetFile(web.Url("small.txt"), dir.file("small.txt"), true, false, false, false));
    EXPECT_EQ(TempFolder::read(dir.file("small.txt")), Pattern(2000));
    EXPECT_EQ(net.OpenURL(web.Url("small.txt")), Pattern(2000));
}

TEST_F(Internet, FtpDownloadReportsItsRealEnd) {
    const std::string bytes = Pattern(50000);
    served.write("pub/CorvexUpd.exe", bytes);
    WebPeer ftp(WebPeer::Ftp, "127.0.31.3", 2121, served.path());
    ASSERT_TRUE(ftp.Started()) << ftp.Output();
    cSHAREDInternet net(&settings);
    int finished = 0;
    QObject::connect(&net.fInet(), &fSHAREDInternet::DownloadFinished, [&] { ++finished; });
    const std::string target = dir.file("ftp.bin");
    // Written with backslashes, as an old setting may hold it.
    ASSERT_TRUE(net.GetFile("FTP://127.0.31.3:2121\\pub\\CorvexUpd.exe", target, true, false, false, false));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(TempFolder::read(target), bytes);
    // A file missing on the FTP server fails and leaves no target file.
    EXPECT_FALSE(net.GetFile(ftp.Url("pub/missing.exe"), dir.file("missing.bin"), true, false, false, false));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("missing.bin"))));
}

TEST_F(Internet, TheProxySettingsReachEveryTransfer) {
    served.write("page.txt", "straight from the server");
    WebPeer web(WebPeer::Http, "127.0.31.4", 8085, served.path());
    ASSERT_TRUE(web.Started()) << web.Output();
    WebPeer proxy(WebPeer::Script, "127.0.31.5", 3128, served.path(), kProxyScript);
    ASSERT_TRUE(proxy.Started()) << proxy.Output();

    // Proxy type 2 with server, port, user and an encrypted password. ApplyProxy must join server
    // and port as "host:port" and hand the transfer the decrypted password.
    settings.StoreSetting("ProxyType", Variant(2L));
    settings.StoreSetting("ProxyServer", "127.0.31.5");
    settings.StoreSetting("ProxyPort", "3128");
    settings.StoreSetting("ProxyUser", "me");
    settings.StoreSetting("ProxyPwd", cSharedEncrypt().Encrypt("p&ss"));
    cSHAREDInternet net(&settings);
    net.ApplyProxy();
    EXPECT_EQ(net.fInet().Inet1().Proxy, "127.0.31.5:3128");
    EXPECT_EQ(net.fInet().Inet1().Password, "p&ss");
    // The proxy script answers with the request line it received. So seeing the absolute-URI GET
    // proves the request went through the proxy, for the text fetch and the download alike.
    EXPECT_EQ(net.OpenURL(web.Url("page.txt")), "via proxy: GET " + web.Url("page.txt") + " HTTP/1.1");
    // A download keeps the user's choice too.
    ASSERT_TRUE(net.GetFile(web.Url("page.txt"), dir.file("p.txt"), true, false, false, false));
    EXPECT_EQ(TempFolder::read(dir.file("p.txt")), "via proxy: GET " + web.Url("page.txt") + " HTTP/1.1");

    // A server without a port gives no proxy; direct access ignores the proxy.
    settings.StoreSetting("ProxyPort", "");
    net.ApplyProxy();
    EXPECT_EQ(net.fInet().Inet1().Proxy, "");
    settings.StoreSetting("ProxyType", Variant(1L));
    net.ApplyProxy();
    EXPECT_EQ(net.OpenURL(web.Url("page.txt")), "straight from the server");
}

}  // namespace
