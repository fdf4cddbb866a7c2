#pragma once
// A real SMTP server for tests: aiosmtpd run by the system's Python on a loopback address and a free
// port, in the test's folder, stopped when the object goes. It can demand a login with one user and
// password (by LOGIN or PLAIN, or one of them alone), leave 8BITMIME or SMTPUTF8 out of its EHLO
// reply, and refuse chosen recipients with 550. Every message it accepts is kept with its
// envelope and its bytes exactly as they arrived (dot-stuffing already undone by the server).
#include <QProcess>
#include <string>
#include <vector>

namespace testing_support {

struct ReceivedMail {
    std::string mailFrom;
    std::vector<std::string> rcptTos;
    std::vector<std::string> mailOptions;   // MAIL FROM parameters, upper-cased by the server
    std::string content;                    // the DATA bytes as received
    bool encrypted = false;                 // it came over TLS
    std::string hello;                      // the name the client gave in its last EHLO or HELO
};

struct SmtpPeerOptions {
    std::string address = "127.0.0.3";
    std::string user;        // empty: no authentication asked
    std::string password;
    std::vector<std::string> refuseRecipients;   // answered "550 5.1.1 No such user here"
    int port = 0;                                // 0: a free port; else this one (25 for a client's default)
    // TLS with this certificate and key: offered by STARTTLS, or spoken from the first byte. Either
    // way a login is refused until the connection is encrypted.
    enum class Tls { None, StartTls, Implicit };
    Tls tls = Tls::None;
    std::string tlsCert;
    std::string tlsKey;
    // Login mechanisms the server does not offer (it offers LOGIN and PLAIN otherwise).
    std::vector<std::string> leaveOutAuth;
    // False: the server does not say it takes 8-bit text (no 8BITMIME in its EHLO reply).
    bool offer8BitMime = true;
    // True: the server offers SMTPUTF8 and takes addresses in UTF-8 (aiosmtpd's default). False:
    // it reads commands in ASCII only ("500 Error: strict ASCII mode" for any other byte).
    bool offerSmtpUtf8 = true;
};

class SmtpPeer {
public:
    // workFolder: where the server's script and its records go (the test's temporary folder).
    SmtpPeer(const std::string& workFolder, SmtpPeerOptions options);
    ~SmtpPeer();
    SmtpPeer(const SmtpPeer&) = delete;
    SmtpPeer& operator=(const SmtpPeer&) = delete;

    bool Started() const { return port_ != 0; }
    int Port() const { return port_; }
    const std::string& Address() const { return options_.address; }
    // What went wrong when it did not start (the server's own output).
    const std::string& StartError() const { return startError_; }

    // The messages accepted so far, oldest first.
    std::vector<ReceivedMail> Messages() const;
    // How many AUTH attempts failed.
    int FailedLogins() const;
    // How many AUTH commands arrived, whatever became of them.
    int AuthCommands() const;

private:
    std::string folder_;
    SmtpPeerOptions options_;
    QProcess process_;
    int port_ = 0;
    std::string startError_;
};

}  // namespace testing_support
