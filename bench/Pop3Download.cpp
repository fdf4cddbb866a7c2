// bench-link: mail_transport testing
// Download speed from Dovecot on loopback, set against a plain loop of Python's poplib over the
// same server and messages in the same run. Two mailboxes of 2,000 messages each, each on a server
// of its own:
//   corpus  the corpus of the parsing benchmark (bench/Corpus.h: every shape of a mailbox with its
//           spam, text, pages, forms, files; a few to tens of kilobytes each);
//   small   small messages (a dozen header lines and a few lines of text), where what the program
//           does once per message weighs most.
// Three ways against each:
//   BM_ClientAlone/<box>    the POP3 client, the messages parsed and handed on, nothing judged or stored;
//   BM_WholePath/<box>      what the scanner window does: the client, both filter sets judging with a
//                           trained classifier, each message stored through the naming routine and
//                           SaveMessage, the folder's tag files updated, the download's journal kept,
//                           everything on disk before QUIT;
//   BM_ClientAloneTls       the client alone over TLS from the first byte (port 995 of a second server
//                           holding the corpus), the certificate verified as always.
// Each round of the first two is followed by the reference: /usr/bin/python3 with poplib, USER,
// PASS, RETR of each message written to a file of its own, QUIT (no parsing, no flush to disk); its
// time is that of its loop, without the interpreter's start. The ratio is the program's rate to
// the reference's (medians of the rounds): "0.5" downloads half as fast as the poplib loop. The
// same in processor time (the loop's own, and that of the thread the whole path runs in) stands
// beside it: on a busy machine the clock also counts the waits for a core, which the poplib loop,
// waiting for each answer before it asks again, has more of.
// The server lists PIPELINING, so the client asks for the next header and message ahead as it does
// with any server that does; poplib never does. The whole path also reports the time its judging
// and its storing took per message (the rest of its lead over the client alone is the flush to disk
// before QUIT and the kernel's work for the files written); every session stores into a folder of
// its own, so each finds the same empty store. The ratios are printed at the end. Needs root, as
// the test server does.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "bench/Corpus.h"
#include "bench/Measure.h"
#include "mail/filters/SpamSettings.h"
#include "mail/filters/frmBayesFilter.h"
#include "mail/filters/frmFilters.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modSubs.h"
#include "mail/settings/SettingsAccess.h"
#include "mail/transport/Pop3Unconfirmed.h"
#include "mail/transport/frmGetMail.h"
#include "mail/transport/tests/StoreAsScanner.h"
#include "platform/CaseBlindPath.h"
#include "platform/ProgramFolder.h"
#include "shared/cSHAREDSettings.h"
#include "testing/Pop3Peer.h"
#include "testing/TestCertificates.h"

namespace {

using namespace bench_measure;

constexpr int kMessages = 2000;
constexpr const char* kTlsAddress = "127.0.119.41";

// Mail's own line ends, as a server hands every message out.
std::string InCrLf(const std::string& m) {
    std::string out;
    out.reserve(m.size() + m.size() / 32);
    for (size_t i = 0; i < m.size(); ++i) {
        if (m[i] == '\n' && (i == 0 || m[i - 1] != '\r')) out += '\r';
        out += m[i];
    }
    return out;
}

std::vector<std::string> CorpusMessages() {
    const std::vector<std::string>& corpus = bench_corpus::TheCorpus().messages;
    std::vector<std::string> out;
    for (int i = 0; i < kMessages && !corpus.empty(); ++i) out.push_back(InCrLf(corpus[size_t(i) % corpus.size()]));
    return out;
}

std::string SmallMessage(int i) {
    std::string m = "Received: from relay.example.net (relay.example.net [192.0.2.7])\r\n\tby mx.example.org with ESMTPS id " +
                    std::to_string(i) + "\r\nFrom: Sender " + std::to_string(i % 200) + " <sender" +
                    std::to_string(i % 200) + "@example.org>\r\nTo: alice@example.net\r\nSubject: Short note " +
                    std::to_string(i) + "\r\nDate: Sat, 12 Dec 2026 10:00:00 +0000\r\nMessage-ID: <s" +
                    std::to_string(i) + "@example.org>\r\nMIME-Version: 1.0\r\n"
                    "Content-Type: text/plain; charset=us-ascii\r\n\r\n";
    for (int l = 0; l < 3 + i % 6; ++l) m += "A few words of a short note, line " + std::to_string(l) + ".\r\n";
    return m;
}

std::vector<std::string> SmallMessages() {
    std::vector<std::string> out;
    for (int i = 1; i <= kMessages; ++i) out.push_back(SmallMessage(i));
    return out;
}

// The reference: Python's poplib, as plain as a loop gets. Prints the loop's seconds, the count and
// the loop's processor seconds.
constexpr const char* kPoplibLoop = R"(import os, poplib, sys, time
host, user, password, out = sys.argv[1:5]
start, cpu = time.perf_counter(), time.process_time()
box = poplib.POP3(host, 110)
box.user(user)
box.pass_(password)
count = box.stat()[0]
for i in range(1, count + 1):
    lines = box.retr(i)[1]
    with open(os.path.join(out, "%d.eml" % i), "wb") as f:
        f.write(b"\r\n".join(lines) + b"\r\n")
box.quit()
print(time.perf_counter() - start, count, time.process_time() - cpu)
)";

struct Mailbox {
    std::string name, address;
    std::vector<std::string> messages;
    long long bytes = 0;
    std::unique_ptr<testing_support::Pop3Peer> peer;
    bool ok = false;
};

struct Setup {
    QTemporaryDir dir;
    QTemporaryDir serverDir{QStringLiteral("/dev/shm/corvex-bench-XXXXXX")};
    std::string folder, serverFolder;
    Mailbox boxes[2];
    std::unique_ptr<testing_support::Pop3Peer> tlsPeer;
    testing_support::TestCertificates certs;
    bool tlsOk = false;
    std::string tlsError;
    cSHAREDSettings main;
    std::unique_ptr<frmGetMail> client;
    int sessions = 0;

    Setup() {
        static int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        static QApplication app(argc, argv);
        folder = QFile::encodeName(dir.path()).toStdString();
        QFile::copy(QStringLiteral(CORVEX_BIN_DIR "/libGlint2.so"), dir.filePath("libGlint2.so"));
        platform::SetProgramFolder(folder);
        modSubs::SetMessageFolder(folder + "/Messages");
        // The servers keep their mailboxes on a file system of their own where there is one in
        // memory, as a real server does on its own machine: the client's flush to disk then flushes
        // only its files.
        serverFolder = serverDir.isValid() ? QFile::encodeName(serverDir.path()).toStdString() : folder;
        boxes[0].name = "corpus";
        boxes[0].address = "127.0.119.40";
        boxes[0].messages = CorpusMessages();
        boxes[1].name = "small";
        boxes[1].address = "127.0.119.42";
        boxes[1].messages = SmallMessages();
        for (Mailbox& box : boxes) {
            for (const std::string& m : box.messages) box.bytes += (long long)m.size();
            box.peer = std::make_unique<testing_support::Pop3Peer>(
                serverFolder, testing_support::Pop3PeerOptions{box.address, "alice", "secret"});
            box.peer->Seed(box.messages);
            box.ok = box.peer->Start();
        }
        if (testing_support::MakeCertificates(folder + "/certs", {kTlsAddress}, certs, tlsError)) {
            tlsPeer = std::make_unique<testing_support::Pop3Peer>(
                serverFolder, testing_support::Pop3PeerOptions{kTlsAddress, "alice", "secret", certs.certFile,
                                                               certs.keyFile});
            tlsPeer->Seed(boxes[0].messages);
            tlsOk = tlsPeer->Start();
            if (!tlsOk) tlsError = tlsPeer->StartError();
        }
        keys::Set(main, keys::UNAME(0), "alice");
        keys::SetPassword(main, keys::PWD(0), "secret");
        keys::Set(main, keys::MailTimeout, 60L);
        client = std::make_unique<frmGetMail>(main);
        client->setSslConfiguration(certs.Trusting());
        QFile::copy(QStringLiteral(CORVEX_BIN_DIR "/libHash.so"), dir.filePath("libHash.so"));
        QFile script(dir.filePath("poplib-loop.py"));
        script.open(QIODevice::WriteOnly);
        script.write(kPoplibLoop);
        script.close();
        QDir().mkpath(dir.filePath("poplib"));
        Train();
    }

    // A classifier taught by junk marking as a user teaches it, and the two filter sets with a few
    // rules and blocked senders, as the scanner window holds them.
    std::unique_ptr<frmBayesFilter> bayes;
    std::unique_ptr<frmFilters> serverSet, localSet;
    void Train() {
        modSubs::SpamSettings() = modSubs::SpamSettingValues();
        bayes = std::make_unique<frmBayesFilter>();
        bayes->setFilterFolder(folder);
        bayes->setMessageFolder(modSubs::MessageStorePath);
        const std::vector<std::string>& corpus = bench_corpus::TheCorpus().messages;
        for (int i = 0; i < 300; ++i) {
            clsMessage m;
            if (i % 2) {
                m.CreateFromText("From: Deals " + std::to_string(i) + " <promo" + std::to_string(i) +
                                     "@cheap.example>\r\nSubject: Cheap pills casino winner " + std::to_string(i) +
                                     "\r\n\r\nvisit http://cheap.example/now\r\n",
                                 false);
                bayes->AddToJunk(m);
            } else {
                m.CreateFromText(i % 4 ? SmallMessage(5000 + i) : corpus[size_t(corpus.size() - 1 - size_t(i)) % corpus.size()],
                                 false);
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

    // A store of its own for the next session, the last one's removed.
    void FreshStore() {
        const QString last = QString::fromStdString(modSubs::MessageStorePath);
        modSubs::SetMessageFolder(folder + "/Messages" + std::to_string(++sessions));
        QDir(last).removeRecursively();
    }

    // One round of the reference against `box`: the loop's milliseconds, or a negative number
    // when it failed; the loop's processor time into `cpuMs`.
    double PoplibLoop(const Mailbox& box, double& cpuMs) {
        const std::string command = "/usr/bin/python3 '" + folder + "/poplib-loop.py' " + box.address +
                                    " alice secret '" + folder + "/poplib'";
        FILE* p = ::popen(command.c_str(), "r");
        if (!p) return -1;
        double seconds = -1, cpuSeconds = 0;
        int count = 0;
        const int read = std::fscanf(p, "%lf %d %lf", &seconds, &count, &cpuSeconds);
        const int status = ::pclose(p);
        cpuMs = cpuSeconds * 1000.0;
        return read == 3 && status == 0 && count == int(box.messages.size()) ? seconds * 1000.0 : -1;
    }
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

// The processor time this thread has used; beside each rate, the "main thread cpu" counter shows
// how much of a session's time is the client's own work and how much is waiting for the server.
double ThreadCpuMs() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// Runs one download session of the client from `box`; the handler decides what becomes of each
// message. The number of messages handed on.
long RunSession(Setup& setup, const Mailbox& box, const std::function<bool(clsMessage&)>& store) {
    keys::Set(setup.main, keys::SERVER(0), box.address);
    // Every session is a first download of the mailbox: what an earlier one stored and left on the
    // server would otherwise be recognised and skipped.
    (void)platform::RemoveFile(Pop3Unconfirmed::FileFor(0));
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
    return received;
}

std::map<std::string, double>& Ratios() {
    static std::map<std::string, double> ratios;
    return ratios;
}

// Rounds of one way of downloading `box`, each followed by a round of the poplib loop; the
// benchmark's time is the program's.
void AgainstPoplib(benchmark::State& state, const std::string& way, const std::function<bool(clsMessage&)>& store) {
    Setup& setup = TheSetup();
    Mailbox& box = setup.boxes[state.range(0)];
    if (!box.ok) {
        state.SkipWithError(("Dovecot did not start: " + box.peer->StartError()).c_str());
        return;
    }
    state.SetLabel(box.name + ", " + std::to_string(box.messages.size()) + " messages, " +
                   std::to_string(box.bytes / 1000) + " kB");
    std::vector<double> ours, theirs, oursCpu, theirsCpu;
    long long received = 0;
    for (auto _ : state) {
        setup.FreshStore();
        const double c0 = ThreadCpuMs();
        QElapsedTimer timer;
        timer.start();
        const long got = RunSession(setup, box, store);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        oursCpu.push_back(ThreadCpuMs() - c0);
        state.SetIterationTime(ms / 1000.0);
        ours.push_back(ms);
        received += got;
        if (got != long(box.messages.size())) {
            state.SkipWithError("not every message arrived");
            return;
        }
        double cpu = 0;
        const double reference = setup.PoplibLoop(box, cpu);
        if (reference < 0) {
            state.SkipWithError("the poplib loop failed");
            return;
        }
        theirs.push_back(reference);
        theirsCpu.push_back(cpu);
    }
    const double n = double(box.messages.size());
    state.SetItemsProcessed(received);
    state.counters["messages/s"] = benchmark::Counter(double(received), benchmark::Counter::kIsRate);
    state.counters["poplib messages/s"] = n / (Median(theirs) / 1000.0);
    state.counters["ratio to poplib"] = Ratio(Median(theirs), Median(ours));
    state.counters["main thread cpu us/msg"] = Median(oursCpu) * 1000.0 / n;
    state.counters["poplib cpu us/msg"] = Median(theirsCpu) * 1000.0 / n;
    // Processor time alone, which a busy machine does not stretch as it does the clock: the poplib
    // loop's to this thread's (the client's work, the judging and storing all run in it).
    state.counters["cpu ratio to poplib"] = Ratio(Median(theirsCpu), Median(oursCpu));
    Ratios()[way + " / poplib, " + box.name] = Ratio(Median(theirs), Median(ours));
    Ratios()[way + " / poplib in processor time, " + box.name] = Ratio(Median(theirsCpu), Median(oursCpu));
}

void BM_ClientAlone(benchmark::State& state) {
    TheSetup().client->setJudges({}, {});
    AgainstPoplib(state, "client alone", [](clsMessage& m) {
        benchmark::DoNotOptimize(m.Subject());
        return false;
    });
}
BENCHMARK(BM_ClientAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_WholePath(benchmark::State& state) {
    Setup& setup = TheSetup();
    // The filter sets as the scanner window hands them to the client, each call timed.
    QElapsedTimer part;
    long long judgeNs = 0, storeNs = 0, handled = 0;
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
    AgainstPoplib(state, "whole path", [&](clsMessage& m) {
        ++handled;
        part.start();
        const bool stored = !pop3_test::StoreAsScanner(m).empty();
        storeNs += part.nsecsElapsed();
        return stored;
    });
    setup.client->setJudges({}, {});
    if (handled > 0) {
        state.counters["judging us/msg"] = double(judgeNs) / 1e3 / double(handled);
        state.counters["storing us/msg"] = double(storeNs) / 1e3 / double(handled);
    }
}
BENCHMARK(BM_WholePath)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_ClientAloneTls(benchmark::State& state) {
    Setup& setup = TheSetup();
    if (!setup.tlsOk) {
        state.SkipWithError(("the TLS server did not start: " + setup.tlsError).c_str());
        return;
    }
    setup.client->setJudges({}, {});
    Mailbox tls;
    tls.address = std::string(kTlsAddress) + ":995";
    long long received = 0;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state)
        received += RunSession(setup, tls, [](clsMessage& m) {
            benchmark::DoNotOptimize(m.Subject());
            return false;
        });
    if (received != (long long)state.iterations() * kMessages) state.SkipWithError("not every message arrived");
    state.SetItemsProcessed(received);
    state.counters["messages/s"] = benchmark::Counter(double(received), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ClientAloneTls)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [what, ratio] : Ratios()) std::printf("%s = %.2f\n", what.c_str(), ratio);
    return 0;
}
