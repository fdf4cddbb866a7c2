// bench-link: mail_settings mail_model
// The search window's walk over a store of 50,000 messages in ten sub-folders, through the folder
// caches (cache.xml present, as after the mailer has listed the folders once): header criteria only,
// which must read no message file, and with body words, which reads every message whose headers
// matched. Reported in messages examined per second.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "mail/model/clsCache.h"
#include "mail/model/modSubs.h"
#include "mail/settings/frmSearch.h"
#include "platform/ProgramFolder.h"

namespace {

constexpr int kFolders = 10;
constexpr int kPerFolder = 5000;

std::string Message(int i) {
    std::string t = "Received: from relay.example.net by mx.example.org; Tue, 9 Dec 2025 10:00:00 +0000\r\n"
                    "From: Sender " + std::to_string(i) + " <sender" + std::to_string(i % 500) + "@example.com>\r\n"
                    "To: Bob <bob@example.org>\r\nSubject: " + std::string(i % 10 ? "Weekly report " : "Invoice ") +
                    std::to_string(i) + "\r\nDate: Tue, 9 Dec 2025 10:00:00 +0000\r\n"
                    "Content-Type: text/plain; charset=us-ascii\r\nX-Receive-Date: 2025-12-09 10:00:00\r\n"
                    "X-Message-Read: 1\r\n\r\n";
    for (int l = 0; l < 25; ++l) t += "Some ordinary words of a message body, line " + std::to_string(l) + ".\r\n";
    if (i % 7 == 0) t += "The payment is overdue.\r\n";
    return t;
}

// The store, made once, with every folder's cache written.
const std::string& Store() {
    static QTemporaryDir dir;
    static std::string root = [] {
        QFile::copy(QStringLiteral(CORVEX_BIN_DIR "/libGlint2.so"), dir.filePath("libGlint2.so"));
        platform::SetProgramFolder(QFile::encodeName(dir.path()).toStdString());
        const std::string store = QFile::encodeName(dir.path()).toStdString() + "/Messages";
        modSubs::MessageStorePath = store;
        int n = 0;
        for (int f = 0; f < kFolders; ++f) {
            const QString path = dir.path() + "/Messages/Work/F" + QString::number(f);
            QDir().mkpath(path);
            for (int i = 0; i < kPerFolder; ++i, ++n) {
                QFile file(path + QString("/message %1 (100000-251209).eml").arg(n));
                file.open(QIODevice::WriteOnly);
                const std::string text = Message(n);
                file.write(text.data(), qint64(text.size()));
            }
            clsCache cache;
            cache.FillCache(nullptr, "Temp", QFile::encodeName(path).toStdString());
            cache.WriteCache(true);
        }
        return store + "/Work";
    }();
    return root;
}

void Search(benchmark::State& state, const char* subject, const char* words) {
    const std::string& root = Store();
    long found = 0, examined = 0;
    for (auto _ : state) {
        mail_search::Searcher s;
        s.criteria = mail_search::Criteria::Read("", "", subject, words, "");
        s.Subfolders = true;
        found = 0;
        s.OnMatch = [&](const clsMessage&) { ++found; };
        s.SearchFolder(root);
        examined += s.Examined;
    }
    state.counters["found"] = double(found);
    state.counters["messages_per_s"] = benchmark::Counter(double(examined), benchmark::Counter::kIsRate);
}

void HeadersOnly(benchmark::State& state) { Search(state, "invoice", ""); }
void WithBodyWords(benchmark::State& state) { Search(state, "", "payment;overdue"); }

BENCHMARK(HeadersOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(WithBodyWords)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
