/*
 * Runs Dovecot as a child process, using a configuration, password file and maildir that the
 * constructor writes under one folder. Start launches it and probes its POP3 port until a
 * connection succeeds; Stop ends it, thawing it first. Freeze, Thaw and KillMailProcesses act on
 * the process tree under the server's pid, which is read from /proc on each call. Seed and
 * Remaining work on the maildir files directly, not through the protocol.
 */
#include "testing/Pop3Peer.h"
#include "testing/PeerProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QThread>
#include <algorithm>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <csignal>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace testing_support {

namespace {

// Without a certificate TLS is off. With one, the certificate and key are read from the given
// paths, and the DH parameters file is named only when it exists at that path.
std::string TlsSettings(const Pop3PeerOptions& o) {
    if (o.tlsCert.empty()) return "ssl = no\n";
    std::string dh;
    if (QFile::exists("/usr/share/dovecot/dh.pem")) dh = "ssl_dh = </usr/share/dovecot/dh.pem\n";
    return "ssl = yes\n"
           "ssl_cert = <" + o.tlsCert + "\n"
           "ssl_key = <" + o.tlsKey + "\n" + dh;
}

// Every listener is bound to the one address, so the server takes port 110 only there. The pop3s
// listener on 995 is added only with a certificate. Run, state, log and mail paths all sit under
// d, and every user is served as nobody/nogroup.
std::string Config(const std::string& d, const Pop3PeerOptions& o) {
    const std::string& address = o.address;
    const std::string pop3s = o.tlsCert.empty() ? std::string()
                                                : "  inet_listener pop3s {\n    address = " + address +
                                                      "\n    port = 995\n    ssl = yes\n  }\n";
    return "protocols = pop3\n"
           "listen = " + address + "\n"
           "base_dir = " + d + "/run\n"
           "state_dir = " + d + "/state\n"
           "log_path = " + d + "/dovecot.log\n" + TlsSettings(o) +
           "disable_plaintext_auth = no\n"
           "auth_mechanisms = plain login\n"
           "mail_location = maildir:" + d + "/mail/%u\n"
           "default_login_user = dovenull\n"
           "default_internal_user = dovecot\n"
           "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN " + d + "/passwd\n}\n"
           "userdb {\n  driver = static\n  args = uid=nobody gid=nogroup home=" + d + "/mail/%u\n}\n"
           "service pop3-login {\n  chroot =\n  inet_listener pop3 {\n    address = " + address +
           "\n    port = 110\n  }\n" + pop3s + "}\n"
           "service anvil {\n  chroot =\n}\n";
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()) && f.flush();
}

std::string ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

// The mailbox belongs to the user the server runs mail as.
void GiveToNobody(const std::string& path) {
    const passwd* pw = getpwnam("nobody");
    const group* gr = getgrnam("nogroup");
    if (!pw || !gr) return;
    if (::chown(path.c_str(), pw->pw_uid, gr->gr_gid) != 0) return;
}

void GiveTreeToNobody(const QString& root) {
    GiveToNobody(root.toStdString());
    QDir dir(root);
    for (const QFileInfo& fi : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (fi.isDir()) GiveTreeToNobody(fi.filePath());
        else GiveToNobody(fi.filePath().toStdString());
    }
}

// The server's master process and every process below it.
std::vector<pid_t> ProcessTree(pid_t root) {
    std::vector<std::pair<pid_t, pid_t>> all;   // pid, parent
    for (const QString& e : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const pid_t pid = e.toInt(&ok);
        if (!ok) continue;
        std::ifstream stat("/proc/" + e.toStdString() + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The command name in stat is in parentheses and may contain spaces or ')', so parsing
        // starts after the last ')'. Skipping ") " leaves the state letter and then the parent
        // pid. A process that has vanished reads as empty text and is skipped.
        const size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        all.emplace_back(pid, parent);
    }
    // Breadth first: tree grows while it is being scanned, so the children of every pid added are
    // found in turn. The root is always first.
    std::vector<pid_t> tree{root};
    for (size_t i = 0; i < tree.size(); ++i)
        for (auto& [pid, parent] : all)
            if (parent == tree[i]) tree.push_back(pid);
    return tree;
}

}  // namespace

void Pop3Peer::Freeze() {
    // The tree is read at the time of the call, so processes forked since Start are stopped too. A
    // second Freeze does nothing.
    if (!started_ || frozen_) return;
    for (pid_t p : ProcessTree(pid_t(process_.processId()))) ::kill(p, SIGSTOP);
    frozen_ = true;
}

void Pop3Peer::Thaw() {
    if (!frozen_) return;
    for (pid_t p : ProcessTree(pid_t(process_.processId()))) ::kill(p, SIGCONT);
    frozen_ = false;
}

int Pop3Peer::KillMailProcesses() {
    if (!started_) return 0;
    int killed = 0;
    for (pid_t p : ProcessTree(pid_t(process_.processId()))) {
        std::ifstream comm("/proc/" + std::to_string(p) + "/comm");
        std::string name;
        std::getline(comm, name);
        // Only processes whose name is exactly pop3 are killed, and only successful kills are
        // counted. Every other process in the tree keeps running.
        if (name == "pop3" && ::kill(p, SIGKILL) == 0) ++killed;
    }
    return killed;
}

// The folder name carries the address, so peers on different addresses can share one work folder.
// Mode 755 on both folders lets the server's unprivileged processes reach the mailbox.
Pop3Peer::Pop3Peer(const std::string& workFolder, Pop3PeerOptions options)
    : folder_(workFolder + "/pop3-peer-" + options.address), options_(std::move(options)) {
    ::chmod(workFolder.c_str(), 0755);
    for (const char* sub : {"", "/run", "/state", "/mail"}) QDir().mkpath(QString::fromStdString(folder_ + sub));
    ::chmod(folder_.c_str(), 0755);
    const std::string box = folder_ + "/mail/" + options_.user;
    for (const char* sub : {"/new", "/cur", "/tmp"}) QDir().mkpath(QString::fromStdString(box + sub));
    WriteFile(folder_ + "/passwd", options_.user + ":{PLAIN}" + options_.password + "\n");
    WriteFile(folder_ + "/dovecot.conf", Config(folder_, options_));
    GiveTreeToNobody(QString::fromStdString(folder_ + "/mail"));
}

Pop3Peer::~Pop3Peer() { Stop(); }

void Pop3Peer::Seed(const std::vector<std::string>& messages) {
    const std::string box = folder_ + "/mail/" + options_.user;
    for (const std::string& m : messages) {
        ++seeded_;
        // Maildir names whose time part orders them as seeded.
        char name[64];
        // Example: the first message seeded on this peer is named 1000000001.M1P1…, the second
        // 1000000002.M2P1…. seeded_ keeps counting across calls, so later Seed calls stay in order
        // too.
        std::snprintf(name, sizeof name, "%010d.M%dP1.corvex-test", 1000000000 + seeded_, seeded_);
        // The message is written into tmp and then renamed into new, so the server never finds a
        // half-written message.
        const std::string tmp = box + "/tmp/" + name;
        WriteFile(tmp, m);
        GiveToNobody(tmp);
        ::rename(tmp.c_str(), (box + "/new/" + name).c_str());
    }
}

std::vector<std::string> Pop3Peer::Remaining() const {
    const QString box = QString::fromStdString(folder_ + "/mail/" + options_.user);
    std::vector<std::pair<QString, std::string>> found;
    for (const char* sub : {"/new", "/cur"}) {
        QDir dir(box + sub);
        for (const QString& f : dir.entryList(QDir::Files)) found.emplace_back(f, ReadFile(dir.filePath(f)));
    }
    // Files from new and cur are sorted together by name. The ten-digit time part set by Seed
    // restores seeding order even after the server has moved some files into cur.
    std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
}

std::string Pop3Peer::Log() const { return ReadFile(QString::fromStdString(folder_ + "/dovecot.log")); }

bool Pop3Peer::SawUser(int connections) const {
    // The login process logs the end of every connection (rip=...), naming the user once the client
    // gave one. The probe that saw the server start is one of them.
    QElapsedTimer guard;
    guard.start();
    std::string log = Log();
    auto ends = [&] {
        int n = 0;
        for (size_t p = log.find("rip="); p != std::string::npos; p = log.find("rip=", p + 1)) ++n;
        return n;
    };
    // Connection ends are counted by occurrences of rip=, rereading the log every 50 ms for at
    // most 5 s. After that, the user is looked for in whatever log exists, so a timeout still
    // gives an answer.
    while (ends() < connections && guard.elapsed() < 5000) {
        QThread::msleep(50);
        log = Log();
    }
    return log.find("user=<" + options_.user + ">") != std::string::npos;
}

bool Pop3Peer::Start() {
    if (started_) return true;
    process_.setProcessChannelMode(QProcess::MergedChannels);
    testing_peers::EndWithTestProgram(process_);
    process_.start("dovecot", {"-c", QString::fromStdString(folder_ + "/dovecot.conf"), "-F"});
    if (!process_.waitForStarted(10000)) {
        startError_ = "dovecot did not start: " + process_.errorString().toStdString();
        return false;
    }
    QElapsedTimer guard;
    guard.start();
    // For up to 20 s, a fresh probe is made about every 250 ms. If the server has already exited,
    // Start fails at once with its output and log. A probe that connects within 200 ms marks the
    // server started.
    while (guard.elapsed() < 20000) {
        if (process_.state() != QProcess::Running) {
            startError_ = "dovecot ended: " + process_.readAll().toStdString() + Log();
            return false;
        }
        QTcpSocket probe;
        probe.connectToHost(QString::fromStdString(options_.address), Port());
        if (probe.waitForConnected(200)) {
            probe.abort();
            started_ = true;
            return true;
        }
        QThread::msleep(50);
    }
    startError_ = "dovecot never accepted a connection: " + Log();
    Stop();
    return false;
}

void Pop3Peer::Stop() {
    if (process_.state() == QProcess::NotRunning) return;
    // Thaw comes first because stopped processes do not act on the termination signal until they
    // are continued. Kill follows if they have not ended within 10 s.
    Thaw();
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
    started_ = false;
}

}  // namespace testing_support
