#pragma once
// A real POP3 server for tests: Dovecot on its own loopback address and port 110, with its
// configuration, run folder, log and mailbox inside the test's folder, stopped when the object goes.
// Needs root (the login process drops to dovenull, mail belongs to nobody). Messages are seeded as
// files of the maildir; what is left on the server after a session is the maildir's files.
#include <QProcess>
#include <string>
#include <vector>

namespace testing_support {

struct Pop3PeerOptions {
    std::string address = "127.0.0.20";
    std::string user = "alice";
    std::string password = "secret";
    // With a certificate and its key the server offers STLS on port 110 and speaks TLS from the
    // first byte on port 995; without them it speaks plain POP3 only.
    std::string tlsCert;
    std::string tlsKey;
};

class Pop3Peer {
public:
    // workFolder: the test's temporary folder; it is opened up to others (mode 755) for the
    // server's unprivileged processes.
    Pop3Peer(const std::string& workFolder, Pop3PeerOptions options = {});
    ~Pop3Peer();
    Pop3Peer(const Pop3Peer&) = delete;
    Pop3Peer& operator=(const Pop3Peer&) = delete;

    // Starts the server and waits until it accepts connections. False, with StartError() telling
    // why, when it did not come up.
    bool Start();
    void Stop();
    bool Started() const { return started_; }
    const std::string& StartError() const { return startError_; }
    const std::string& Address() const { return options_.address; }
    static constexpr quint16 Port() { return 110; }
    static constexpr quint16 TlsPort() { return 995; }

    // Stops the server's processes where they stand (it accepts connections and says nothing), and
    // lets them go on again.
    void Freeze();
    void Thaw();
    // Kills the processes that serve logged-in users' mailboxes, as a crash or a restart of the
    // server would: their connections close at once, and nothing they were asked to delete is.
    // The server serves the next login with a new one. Returns how many were killed.
    int KillMailProcesses();

    // Adds messages (CR LF text) to the mailbox, in this order.
    void Seed(const std::vector<std::string>& messages);
    // The texts of the messages still on the server, in seeding order.
    std::vector<std::string> Remaining() const;
    // The server's log, for a failing test to show.
    std::string Log() const;
    // Whether any client gave the server the user's name (USER, or a login). Waits a few seconds
    // at most for the server to log the end of `connections` connections first.
    bool SawUser(int connections) const;

private:
    std::string folder_;
    Pop3PeerOptions options_;
    QProcess process_;
    bool started_ = false;
    std::string startError_;
    int seeded_ = 0;
    bool frozen_ = false;
};

}  // namespace testing_support
