// bench-link: mail_transport testing
// Download speed of the POP3 client from Dovecot on loopback: 1,000 messages of everyday sizes
// (a few kilobytes of text, some with an attachment), reported as messages and bytes per second.
// Needs root, as the test server does.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <random>
#include <string>

#include "mail/model/clsMessage.h"
#include "mail/model/modSubs.h"
#include "mail/settings/SettingsAccess.h"
#include "mail/transport/frmGetMail.h"
#include "platform/ProgramFolder.h"
#include "shared/cSHAREDSettings.h"
#include "testing/Pop3Peer.h"

namespace {

constexpr int kMessages = 1000;
constexpr const char* kAddress = "127.0.0.40";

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
    std::unique_ptr<testing_support::Pop3Peer> peer;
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
        peer = std::make_unique<testing_support::Pop3Peer>(folder, testing_support::Pop3PeerOptions{kAddress});
        std::mt19937 rng(42);
        std::vector<std::string> msgs;
        for (int i = 1; i <= kMessages; ++i) {
            msgs.push_back(MakeMessage(i, rng));
            bytes += (long long)msgs.back().size();
        }
        peer->Seed(msgs);
        ok = peer->Start();
        keys::Set(main, keys::SERVER(0), kAddress);
        keys::Set(main, keys::UNAME(0), "alice");
        keys::SetPassword(main, keys::PWD(0), "secret");
        keys::Set(main, keys::MailTimeout, 60L);
        client = std::make_unique<frmGetMail>(main);
    }
};

void BM_Pop3Download(benchmark::State& state) {
    static Setup setup;
    if (!setup.ok) {
        state.SkipWithError(("Dovecot did not start: " + setup.peer->StartError()).c_str());
        return;
    }
    long long received = 0;
    long downloads = 0;
    for (auto _ : state) {
        bool finished = false;
        auto c1 = QObject::connect(setup.client.get(), &frmGetMail::Finished,
                                   [&](const std::string&, long) { finished = true; });
        auto c2 = QObject::connect(setup.client.get(), &frmGetMail::MessageReceived,
                                   [&](std::shared_ptr<clsMessage> m, bool& stored) {
                                       ++received;
                                       stored = false;
                                       benchmark::DoNotOptimize(m->Subject());
                                   });
        setup.client->GetMessages(0, false, false, true);
        while (!finished) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QObject::disconnect(c1);
        QObject::disconnect(c2);
        ++downloads;
    }
    if (received != downloads * kMessages) state.SkipWithError("not every message arrived");
    state.SetItemsProcessed(received);
    state.SetBytesProcessed(setup.bytes * downloads);
    state.counters["messages/s"] = benchmark::Counter(double(received), benchmark::Counter::kIsRate);
    state.counters["MB/s"] = benchmark::Counter(double(setup.bytes * downloads) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Pop3Download)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
