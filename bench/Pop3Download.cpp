// bench-link: mail_transport testing
// Download speed from Dovecot on loopback, 1,000 messages of everyday sizes (a few kilobytes of
// text, some with an attachment), three ways in one run against the same server:
//   BM_ReferenceLoop  a minimal POP3 loop on a plain socket: USER, PASS, RETR of each message into
//                     a file of its own, QUIT (no parsing, no flush to disk);
//   BM_ClientAlone    the POP3 client, the messages parsed and handed on, nothing judged or stored;
//   BM_ClientAloneTls the same over TLS from the first byte (port 995 of a second server holding the
//                     same mailbox), the certificate verified as always;
//   BM_WholePath      what the scanner window does: the client, both filter sets judging with a
//                     trained classifier, each message stored through the naming routine and
//                     SaveMessage, the folder's tag files updated, everything on disk before QUIT.
// The server lists PIPELINING, so the client asks for the next header and message ahead as it does
// with any server that does; the reference loop never does.
// Each reports messages/s; the whole path also the time its judging and its storing took per
// message (the rest of its lead over the client alone is the flush to disk before QUIT and the
// kernel's work for the files written). The ratios (whole path to client alone, whole path to the
// reference loop) are printed at the end. Needs root, as the test server does.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <sys/resource.h>

#include "mail/filters/SpamSettings.h"
#include "mail/filters/frmBayesFilter.h"
#include "mail/filters/frmFilters.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modMailSubs.h"
#include "mail/model/modSubs.h"
#include "mail/settings/SettingsAccess.h"
#include "mail/transport/Pop3Unconfirmed.h"
#include "mail/transport/frmGetMail.h"
#include "mail/transport/tests/StoreAsScanner.h"
#include "platform/CaseBlindPath.h"
#include "platform/ProgramFolder.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedFileSubs.h"
#include "testing/Pop3Peer.h"
#include "testing/TestCertificates.h"

namespace {

constexpr int kMessages = 1000;
constexpr const char* kAddress = "127.0.119.40";
constexpr const char* kTlsAddress = "127.0.119.41";

std::string MakeMessage(int i, std::mt19937& rng) {
    std::string m;
    for (int r = 0; r < 5; ++r)
        m += "Received: from relay" + std::to_string(r) + ".example.net (relay" + std::to_string(r) +
             ".example.net [192.0.2." + std::to_string(r) + "])\r\n\tby mx.example.org with ESMTPS id " +
             std::to_string(i * 10 + r) + "\r\n";
    m += "From: Sender " + std::to_string(i) + " <sender" + std::to_string(i) + "@example.org>\r\n"
         "To: alice@example.net\r\nSubject: Weekly report number " + std::to_string(i) + "\r\n"
         "Date: Sat, 12 Dec 2026 10:00:00 +0000\r\nMessage-ID: <b" + std::to_string(i) + "@example.org>\r\n"
         "MIME-Version: 1.0\r\n";
    std::uniform_int_distribution<int> lines(20, 300);
    const bool attachment = i % 10 == 0;
    std::string text;
    const int n = lines(rng);
    for (int l = 0; l < n; ++l)
        text += (l % 17 == 0 ? "." : "") + std::string("The quick brown fox jumps over the lazy dog, line ") +
                std::to_string(l) + ".\r\n";
    if (!attachment) return m + "Content-Type: text/plain; charset=us-ascii\r\n\r\n" + text;
    std::string b64;
    for (int l = 0; l < 800; ++l) b64 += std::string(76, char('A' + l % 26)) + "\r\n";
    return m + "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\nContent-Type: text/plain\r\n\r\n" + text +
           "\r\n--b1\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           b64 + "--b1--\r\n";
}

struct Setup {
    QTemporaryDir dir;
    QTemporaryDir serverDir{QStringLiteral("/dev/shm/corvex-bench-XXXXXX")};
    std::unique_ptr<testing_support::Pop3Peer> peer;
    std::unique_ptr<testing_support::Pop3Peer> tlsPeer;
    testing_support::TestCertificates certs;
    bool tlsOk = false;
    std::string tlsError;
    cSHAREDSettings main;
    std::unique_ptr<frmGetMail> client;
    long long bytes = 0;
    bool ok = false;

    Setup() {
        static int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        static QApplication app(argc, argv);
        const std::string folder = QFile::encodeName(dir.path()).toStdString();
        QFile::copy(QStringLiteral(CORVEX_BIN_DIR "/libGlint2.so"), dir.filePath("libGlint2.so"));
        platform::SetProgramFolder(folder);
        modSubs::SetMessageFolder(folder + "/Messages");
        // The server keeps its mailbox on a file system of its own where there is one in memory, as a
        // real server does on its own machine: the client's flush to disk then flushes only its files.
        const std::string serverFolder =
            serverDir.isValid() ? QFile::encodeName(serverDir.path()).toStdString() : folder;
        testing_support::Pop3PeerOptions options;
        options.address = kAddress;
        peer = std::make_unique<testing_support::Pop3Peer>(serverFolder, options);
        std::mt19937 rng(42);
        std::vector<std::string> msgs;
        for (int i = 1; i <= kMessages; ++i) {
            msgs.push_back(MakeMessage(i, rng));
            bytes += (long long)msgs.back().size();
        }
        peer->Seed(msgs);
        ok = peer->Start();
        if (testing_support::MakeCertificates(folder + "/certs", {kTlsAddress}, certs, tlsError)) {
            tlsPeer = std::make_unique<testing_support::Pop3Peer>(
                serverFolder, testing_support::Pop3PeerOptions{kTlsAddress, "alice", "secret", certs.certFile,
                                                               certs.keyFile});
            tlsPeer->Seed(msgs);
            tlsOk = tlsPeer->Start();
            if (!tlsOk) tlsError = tlsPeer->StartError();
        }
        keys::Set(main, keys::SERVER(0), kAddress);
        keys::Set(main, keys::UNAME(0), "alice");
        keys::SetPassword(main, keys::PWD(0), "secret");
        keys::Set(main, keys::MailTimeout, 60L);
        client = std::make_unique<frmGetMail>(main);
        client->setSslConfiguration(certs.Trusting());
        QFile::copy(QStringLiteral(CORVEX_BIN_DIR "/libHash.so"), dir.filePath("libHash.so"));
        Train(folder);
    }

    // A classifier taught by junk marking as a user teaches it, and the two filter sets with a few
    // rules and blocked senders, as the scanner window holds them.
    std::unique_ptr<frmBayesFilter> bayes;
    std::unique_ptr<frmFilters> serverSet, localSet;
    void Train(const std::string& folder) {
        modSubs::SpamSettings() = modSubs::SpamSettingValues();
        bayes = std::make_unique<frmBayesFilter>();
        bayes->setFilterFolder(folder);
        bayes->setMessageFolder(modSubs::MessageStorePath);
        std::mt19937 rng(7);
        for (int i = 0; i < 300; ++i) {
            clsMessage m;
            if (i % 2) {
                m.CreateFromText("From: Deals " + std::to_string(i) + " <promo" + std::to_string(i) +
                                     "@cheap.example>\r\nSubject: Cheap pills casino winner " + std::to_string(i) +
                                     "\r\n\r\nvisit http://cheap.example/now\r\n",
                                 false);
                bayes->AddToJunk(m);
            } else {
                m.CreateFromText(MakeMessage(5000 + i, rng), false);
                bayes->RemoveFromJunk(m);
            }
        }
        bayes->RecreateWordHash();
        bayes->ForceRefresh();
        serverSet = std::make_unique<frmFilters>(folder + "/");
        localSet = std::make_unique<frmFilters>(folder + "/");
        serverSet->setClassifier(bayes.get());
        localSet->setClassifier(bayes.get());
        serverSet->ReloadFilters(false);
        for (int i = 0; i < 20; ++i) serverSet->BlockSender("nuisance" + std::to_string(i) + "@blocked.example");
        std::string rules;
        for (int i = 0; i < 10; ++i)
            rules += "Filtername, Rule " + std::to_string(i) + "\r\nFilterField, Subject:\r\nFilterComparison, cnt\r\n"
                     "FilterString, newsletter " + std::to_string(i) + "\r\nFilterAction, 300\r\nFilterDest, \\Lists\\N" +
                     std::to_string(i) + "\r\nFilterStop, -1\r\nFilter_Category, 0\r\n";
        QFile f(dir.filePath("LocalRules.txt"));
        f.open(QIODevice::WriteOnly);
        f.write(rules.data(), qint64(rules.size()));
        f.close();
        localSet->ReloadFilters(true);
    }
};

std::map<std::string, double>& Rates() {
    static std::map<std::string, double> rates;
    return rates;
}

// The processor time this thread has used; beside each rate, the "main thread cpu" counter shows
// how much of a session's time is the client's own work and how much is waiting for the server.
long long ThreadCpuNs() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000000ll + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1000ll;
}

long long& SessionCpuNs() {
    static long long ns = 0;
    return ns;
}

// Runs one download session of the client; the handler decides what becomes of each message.
long RunSession(Setup& setup, const std::function<bool(clsMessage&)>& store) {
    // Every session is a first download of the mailbox: what an earlier one stored and left on the
    // server would otherwise be recognised and skipped.
    (void)platform::RemoveFile(Pop3Unconfirmed::FileFor(0));
    const long long cpuBefore = ThreadCpuNs();
    long received = 0;
    bool finished = false;
    // The session runs in an event loop that sleeps while the server has not answered, as the
    // program's does. (processEvents with a time limit never sleeps: it would measure a client that
    // keeps a processor busy polling.)
    QEventLoop loop;
    auto c1 = QObject::connect(setup.client.get(), &frmGetMail::Finished, [&](const std::string&, long) {
        finished = true;
        loop.quit();
    });
    auto c2 = QObject::connect(setup.client.get(), &frmGetMail::MessageReceived,
                               [&](std::shared_ptr<clsMessage> m, bool& stored) {
                                   ++received;
                                   stored = store(*m);
                               });
    setup.client->GetMessages(0, false, false, true);
    if (!finished) loop.exec();
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    SessionCpuNs() += ThreadCpuNs() - cpuBefore;
    return received;
}

void Report(benchmark::State& state, Setup& setup, long long received, long downloads, const char* name) {
    if (received != downloads * kMessages) state.SkipWithError("not every message arrived");
    state.SetItemsProcessed(received);
    state.SetBytesProcessed(setup.bytes * downloads);
    state.counters["messages/s"] = benchmark::Counter(double(received), benchmark::Counter::kIsRate);
    state.counters["MB/s"] = benchmark::Counter(double(setup.bytes * downloads) / 1e6, benchmark::Counter::kIsRate);
    Rates()[name] = double(received);   // turned into a rate by the caller's timer
    if (received > 0 && SessionCpuNs() > 0)
        state.counters["main thread cpu us/msg"] = double(SessionCpuNs()) / 1e3 / double(received);
    SessionCpuNs() = 0;
}

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

// Reads from a blocking socket until `text` ends what has come; false on a timeout or a drop.
bool ReadUntil(QTcpSocket& s, QByteArray& buffer, const QByteArray& end) {
    while (!buffer.endsWith(end)) {
        if (!s.waitForReadyRead(30000)) return false;
        buffer += s.readAll();
    }
    return true;
}

bool Command(QTcpSocket& s, const QByteArray& line) {
    s.write(line + "\r\n");
    QByteArray reply;
    return ReadUntil(s, reply, "\r\n") && reply.startsWith("+OK");
}

void BM_ReferenceLoop(benchmark::State& state) {
    Setup& setup = TheSetup();
    if (!setup.ok) {
        state.SkipWithError(("Dovecot did not start: " + setup.peer->StartError()).c_str());
        return;
    }
    const QString out = setup.dir.filePath("reference");
    QDir().mkpath(out);
    long long received = 0;
    long downloads = 0;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        QTcpSocket s;
        s.connectToHost(QString::fromLatin1(kAddress), testing_support::Pop3Peer::Port());
        QByteArray greeting;
        if (!s.waitForConnected(30000) || !ReadUntil(s, greeting, "\r\n") || !Command(s, "USER alice") ||
            !Command(s, "PASS secret")) {
            state.SkipWithError("the reference loop could not log in");
            return;
        }
        for (int i = 1; i <= kMessages; ++i) {
            s.write("RETR " + QByteArray::number(i) + "\r\n");
            QByteArray reply;
            if (!ReadUntil(s, reply, "\r\n.\r\n")) break;
            const int body = reply.indexOf("\r\n") + 2;
            if (FILE* f = std::fopen(QFile::encodeName(out + "/" + QString::number(i) + ".eml").constData(), "wb")) {
                std::fwrite(reply.constData() + body, 1, size_t(reply.size() - body - 3), f);
                std::fclose(f);
                ++received;
            }
        }
        Command(s, "QUIT");
        ++downloads;
    }
    Report(state, setup, received, downloads, "reference");
    Rates()["reference"] /= double(timer.nsecsElapsed()) / 1e9;
}
BENCHMARK(BM_ReferenceLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The client alone against the server `server` names (as the account's SERVER key).
void ClientAlone(benchmark::State& state, Setup& setup, const std::string& server, const char* name) {
    setup.client->setJudges({}, {});
    keys::Set(setup.main, keys::SERVER(0), server);
    long long received = 0;
    long downloads = 0;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        received += RunSession(setup, [](clsMessage& m) {
            benchmark::DoNotOptimize(m.Subject());
            return false;
        });
        ++downloads;
    }
    keys::Set(setup.main, keys::SERVER(0), kAddress);
    Report(state, setup, received, downloads, name);
    Rates()[name] /= double(timer.nsecsElapsed()) / 1e9;
}

void BM_ClientAlone(benchmark::State& state) {
    Setup& setup = TheSetup();
    if (!setup.ok) {
        state.SkipWithError(("Dovecot did not start: " + setup.peer->StartError()).c_str());
        return;
    }
    ClientAlone(state, setup, kAddress, "client");
}
BENCHMARK(BM_ClientAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ClientAloneTls(benchmark::State& state) {
    Setup& setup = TheSetup();
    if (!setup.tlsOk) {
        state.SkipWithError(("the TLS server did not start: " + setup.tlsError).c_str());
        return;
    }
    ClientAlone(state, setup, std::string(kTlsAddress) + ":995", "client over TLS");
}
BENCHMARK(BM_ClientAloneTls)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_WholePath(benchmark::State& state) {
    Setup& setup = TheSetup();
    if (!setup.ok) {
        state.SkipWithError(("Dovecot did not start: " + setup.peer->StartError()).c_str());
        return;
    }
    // The filter sets as the scanner window hands them to the client, each call timed.
    QElapsedTimer part;
    long long judgeNs = 0, storeNs = 0;
    frmFilters* serverSet = setup.serverSet.get();
    frmFilters* localSet = setup.localSet.get();
    setup.client->setJudges(
        [&](clsMessage& m, bool bayes) {
            part.start();
            serverSet->CheckMessage(m, bayes);
            judgeNs += part.nsecsElapsed();
        },
        [&](clsMessage& m, bool bayes) {
            part.start();
            localSet->CheckMessage(m, bayes);
            judgeNs += part.nsecsElapsed();
        });
    // The scanner window's storing: the folder the filters chose, the shared naming routine, the
    // message file, the folder's tag files.
    auto store = [&](clsMessage& m) {
        part.start();
        const bool stored = !pop3_test::StoreAsScanner(m).empty();
        storeNs += part.nsecsElapsed();
        return stored;
    };
    long long received = 0;
    long downloads = 0;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        received += RunSession(setup, store);
        ++downloads;
    }
    Report(state, setup, received, downloads, "whole");
    if (received > 0) {
        state.counters["judging us/msg"] = double(judgeNs) / 1e3 / double(received);
        state.counters["storing us/msg"] = double(storeNs) / 1e3 / double(received);
    }
    Rates()["whole"] /= double(timer.nsecsElapsed()) / 1e9;
}
BENCHMARK(BM_WholePath)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto& r = Rates();
    if (r.count("whole") && r.count("client") && r.count("reference") && r["client"] > 0 && r["reference"] > 0)
        std::printf("messages/s: reference loop %.0f, client alone %.0f, whole path %.0f\n"
                    "whole path / client alone = %.2f, whole path / reference loop = %.2f\n",
                    r["reference"], r["client"], r["whole"], r["whole"] / r["client"], r["whole"] / r["reference"]);
    if (r.count("client over TLS") && r.count("client") && r["client"] > 0)
        std::printf("messages/s: client alone %.0f in clear, %.0f over TLS (TLS / clear = %.2f)\n", r["client"],
                    r["client over TLS"], r["client over TLS"] / r["client"]);
    return 0;
}
