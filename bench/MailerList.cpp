// bench-link: mail_mailer mail_model
// The mailer window's message list on big folders: listing a folder from its cache.xml the first
// time it is clicked (reading the cache file and filling the list), and sorting the listed folder by
// date and by sender, with the process's peak memory. The listing is set against a bare `stat` of
// the same message files in the same run (`find -printf` of each file's size and time: one stat
// call a file and nothing else; list_ms / stat_ms = ratio, medians of the rounds). The listing is
// run on a folder of ordinary mail and on one where every tenth message carries a header of about
// 20 KB (hosted-mail tenants), whose sender and subject the list shows from beyond its first 10 KB.
//
// The folders are made by a child run of this program, so their making does not count in the peak
// memory; the peak is the whole process's, so for a size's own figure run that size alone
// (--benchmark_filter=ListFromCacheFile/50000/0).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mail/mailer/MessageListModel.h"
#include "mail/mailer/frmMailer.h"
#include "mail/model/StoreSettings.h"
#include "bench/BenchStore.h"
#include "bench/Measure.h"
#include "mail/model/clsCache.h"
#include "mail/model/modSubs.h"
#include "platform/ProgramFolder.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"

namespace {

using namespace bench_measure;

std::string self;   // this program, for the child runs that make the folders

// The program folder: a new temporary one, or the parent's in a child run.
QString& RootPath() {
    static QString path = [] {
        if (const char* given = std::getenv("CORVEX_BENCH_ROOT")) return QString::fromLocal8Bit(given);
        static QTemporaryDir dir;
        return dir.path();
    }();
    return path;
}

QString Root() {
    static bool done = [] {
        bench_store::UseProgramFolder(RootPath());
        return true;
    }();
    (void)done;
    return RootPath();
}

// A message of about 3 KB: a relay trail, the usual headers, a text body; senders and dates vary.
// With longHeaders every tenth has a header of about 20 KB, as mail through hosted tenants has,
// its sender and subject after the long part.
std::string Message(int i, bool longHeaders) {
    std::string t = longHeaders && i % 10 == 0 ? bench_store::TenantFields(i) : std::string();
    for (int r = 0; r < 6; ++r)
        t += "Received: from relay" + std::to_string(r) + ".example.net (relay" + std::to_string(r) +
             ".example.net [192.0.2." + std::to_string(r) + "])\r\n\tby mx.example.org with ESMTP id " +
             std::to_string(i * 7 + r) + "\r\n\tfor <bob@example.org>; Tue, 9 Dec 2025 10:00:00 +0000\r\n";
    const int day = 1 + (i * 7919) % 28, hour = (i * 31) % 24, minute = (i * 17) % 60;
    char received[32];
    std::snprintf(received, sizeof received, "2025-11-%02d %02d:%02d:00", day, hour, minute);
    t += "From: Sender " + std::to_string((i * 104729) % 5000) + " <sender" + std::to_string(i) + "@example.com>\r\n"
         "To: Bob <bob@example.org>\r\nSubject: Weekly report number " + std::to_string(i) + "\r\n"
         "Date: Tue, 9 Dec 2025 10:00:00 +0000\r\nMessage-ID: <" + std::to_string(i) + "@example.com>\r\n"
         "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n"
         "X-Receive-Date: " + received + "\r\n" + std::string(i % 3 ? "X-Message-Read: 1\r\n" : "") +
         "X-Message-Tags: work\r\n\r\n";
    for (int l = 0; l < 25; ++l) t += "Some ordinary words of a message body, line " + std::to_string(l) + ".\r\n";
    return t;
}

std::string FolderPath(int n, bool longHeaders) {
    Root();
    return modSubs::MessageStorePath + "/F" + std::to_string(n) + (longHeaders ? "L" : "");
}

// A folder of n messages with its cache.xml (in a child run).
void MakeFolder(int n, bool longHeaders) {
    const std::string path = FolderPath(n, longHeaders);
    const QString qpath = QFile::decodeName(path.c_str());
    QDir().mkpath(qpath);
    for (int i = 0; i < n; ++i) {
        QFile f(qpath + QString("/WEEKLY REPORT %1 (100000-251209).EML").arg(i));
        f.open(QIODevice::WriteOnly);
        const std::string text = Message(i, longHeaders);
        f.write(text.data(), qint64(text.size()));
    }
    clsCache cache;
    cache.FillCache(nullptr, cSharedFileSubs::FileOnly(path), path + "/");
    cache.WriteCache(true);
}

// One folder per size and kind, made once by a child run; returns the folder's path.
std::string Folder(int n, bool longHeaders = false) {
    static std::map<std::pair<int, bool>, std::string> made;
    if (auto it = made.find({n, longHeaders}); it != made.end()) return it->second;
    const std::string path = FolderPath(n, longHeaders);
    const std::string command = "CORVEX_BENCH_ROOT='" + QFile::encodeName(Root()).toStdString() + "' '" + self +
                                "' --make-folder " + std::to_string(n) + (longHeaders ? " long" : "");
    if (std::system(command.c_str()) != 0) return {};
    // The folder list files are made again, so the new folder is in the tree.
    QFile::remove(QFile::decodeName(modSubs::FolderNamesFile.c_str()));
    return made[{n, longHeaders}] = path;
}



void PeakMemory(benchmark::State& state) {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["peak_MB"] = double(u.ru_maxrss) / 1024.0;
}

std::unique_ptr<frmMailer> OpenWindow() {
    auto w = std::make_unique<frmMailer>();
    w->ShowMailer();
    return w;
}

// The second argument: 1 for a folder where every tenth message has a long header.
void ListFromCacheFile(benchmark::State& state) {
    const std::string folder = Folder(int(state.range(0)), state.range(1) != 0);
    if (folder.empty()) {
        state.SkipWithError("the folder could not be made");
        return;
    }
    // One stat call a file, as the listing itself needs to tell changed files.
    const std::string stat = "find '" + folder + "' -name '*.EML' -printf '%s %T@\\n' > /dev/null";
    SideBySide rounds;
    for (auto _ : state) {
        auto w = OpenWindow();
        const int node = w->GetNodeIndexFromFolder(folder);
        rounds.Round(
            state,
            [&] {
                w->NodeClick(node);
                benchmark::DoNotOptimize(w->ListModel()->Count());
            },
            [&] {
                if (w->ListModel()->Count() != state.range(0)) state.SkipWithError("not every message was listed");
                w->UnloadNowPlease();
                w.reset();
            },
            stat);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    rounds.Report(state, "list", "stat");
    PeakMemory(state);
}

void SortListed(benchmark::State& state, int column) {
    const std::string folder = Folder(int(state.range(0)));
    auto w = OpenWindow();
    w->NodeClick(w->GetNodeIndexFromFolder(folder));
    for (auto _ : state) {
        w->ListView1_ColumnClick(column);
        benchmark::DoNotOptimize(w->ListModel()->Count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    PeakMemory(state);
    w->UnloadNowPlease();
}

void SortByDate(benchmark::State& state) { SortListed(state, MessageListModel::ColReceived); }
void SortBySender(benchmark::State& state) { SortListed(state, MessageListModel::ColFrom); }
// The size column looks at every file for its bytes.
void SortBySize(benchmark::State& state) { SortListed(state, MessageListModel::ColSize); }

}  // namespace

BENCHMARK(ListFromCacheFile)
    ->Args({1000, 0})->Args({10000, 0})->Args({50000, 0})->Args({50000, 1})
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(SortByDate)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(SortBySender)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(SortBySize)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    self = argv[0];
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--make-folder") == 0) {
        QCoreApplication app(argc, argv);
        MakeFolder(std::atoi(argv[2]), argc == 4);
        return 0;
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
