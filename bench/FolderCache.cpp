// bench-link: mail_model
// The folder cache on big folders: filling from cache.xml, reconciling a filled cache with the
// folder's files, filling from the files alone and writing cache.xml, in messages per second, with
// the process's peak memory. BareStat is the floor a cached listing is held against: the folder
// read and every file's stat, nothing else (the cached listings aim at three times that or less).
// Filling from the files is also run on a folder where every tenth message has a header of about
// 20 KB (hosted-mail tenants), which a header read reads whole.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchStore.h"
#include "mail/model/clsCache.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modSubs.h"
#include "platform/ProgramFolder.h"

namespace {

QTemporaryDir& Root() {
    static QTemporaryDir dir;
    static bool done = [] {
        QFile::copy(QStringLiteral(CORVEX_BIN_DIR "/libGlint2.so"), dir.filePath("libGlint2.so"));
        platform::SetProgramFolder(QFile::encodeName(dir.path()).toStdString());
        modSubs::MessageStorePath = QFile::encodeName(dir.path()).toStdString() + "/Messages";
        return true;
    }();
    (void)done;
    return dir;
}

// A message of about 3 KB: a realistic relay trail, the usual headers, a text body; with
// longHeaders every tenth has a long header before its own fields.
std::string Message(int i, bool longHeaders = false) {
    std::string t = longHeaders && i % 10 == 0 ? bench_store::TenantFields(i) : std::string();
    for (int r = 0; r < 6; ++r)
        t += "Received: from relay" + std::to_string(r) + ".example.net (relay" + std::to_string(r) +
             ".example.net [192.0.2." + std::to_string(r) + "])\r\n\tby mx.example.org with ESMTP id " +
             std::to_string(i * 7 + r) + "\r\n\tfor <bob@example.org>; Tue, 9 Dec 2025 10:00:00 +0000\r\n";
    t += "From: Sender " + std::to_string(i) + " <sender" + std::to_string(i) + "@example.com>\r\n"
         "To: Bob <bob@example.org>\r\nSubject: Weekly report number " + std::to_string(i) + "\r\n"
         "Date: Tue, 9 Dec 2025 10:00:00 +0000\r\nMessage-ID: <" + std::to_string(i) + "@example.com>\r\n"
         "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n"
         "X-Receive-Date: 2025-12-09 10:00:00\r\n" + std::string(i % 3 ? "X-Message-Read: 1\r\n" : "") +
         "X-Message-Tags: work\r\n\r\n";
    for (int l = 0; l < 25; ++l) t += "Some ordinary words of a message body, line " + std::to_string(l) + ".\r\n";
    return t;
}

// One folder per size and kind, made once.
std::string Folder(int n, bool longHeaders = false) {
    static std::map<std::pair<int, bool>, std::string> made;
    if (auto it = made.find({n, longHeaders}); it != made.end()) return it->second;
    const QString path = Root().path() + "/Messages/F" + QString::number(n) + (longHeaders ? "L" : "");
    QDir().mkpath(path);
    for (int i = 0; i < n; ++i) {
        QFile f(path + QString("/WEEKLY REPORT %1 (100000-251209).EML").arg(i));
        f.open(QIODevice::WriteOnly);
        const std::string text = Message(i, longHeaders);
        f.write(text.data(), qint64(text.size()));
    }
    return made[{n, longHeaders}] = QFile::encodeName(path).toStdString() + "/";
}

void RemoveCacheFile(const std::string& folder) { QFile::remove(QFile::decodeName((folder + "cache.xml").c_str())); }

void PeakMemory(benchmark::State& state) {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["peak_MB"] = double(u.ru_maxrss) / 1024.0;
}

// The second argument: 1 for a folder where every tenth message has a long header.
void FillFromFiles(benchmark::State& state) {
    const std::string folder = Folder(int(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        RemoveCacheFile(folder);
        auto cache = std::make_unique<clsCache>();
        state.ResumeTiming();
        cache->FillCache(nullptr, "Bench", folder);
        benchmark::DoNotOptimize(cache->Count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    PeakMemory(state);
}

void WriteCacheFile(benchmark::State& state) {
    const std::string folder = Folder(int(state.range(0)));
    RemoveCacheFile(folder);
    clsCache cache;
    cache.FillCache(nullptr, "Bench", folder);
    for (auto _ : state) cache.WriteCache(true);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    PeakMemory(state);
}

void FillFromCacheFile(benchmark::State& state) {
    const std::string folder = Folder(int(state.range(0)));
    {
        clsCache cache;
        cache.FillCache(nullptr, "Bench", folder);
        cache.WriteCache(true);
    }
    for (auto _ : state) {
        clsCache cache;
        cache.FillCache(nullptr, "Bench", folder);
        benchmark::DoNotOptimize(cache.Count());
        state.PauseTiming();
        {
            clsCache gone = std::move(cache);
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    PeakMemory(state);
}

void ReconcileFilledCache(benchmark::State& state) {
    const std::string folder = Folder(int(state.range(0)));
    clsCache cache;
    cache.FillCache(nullptr, "Bench", folder);
    for (auto _ : state) {
        cache.FillCache(nullptr, "Bench", folder);
        benchmark::DoNotOptimize(cache.Count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    PeakMemory(state);
}

void BareStat(benchmark::State& state) {
    const std::string folder = Folder(int(state.range(0)));
    for (auto _ : state) {
        DIR* dir = ::opendir(folder.c_str());
        const int fd = ::dirfd(dir);
        long files = 0;
        while (dirent* e = ::readdir(dir)) {
            struct stat st;
            if (::fstatat(fd, e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) ++files;
        }
        ::closedir(dir);
        benchmark::DoNotOptimize(files);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Downloaded messages stored one after another into a big folder: a new name, then the file.
void SaveIntoBigFolder(benchmark::State& state) {
    const std::string folder = Folder(int(state.range(0)));
    int i = 0;
    std::vector<std::string> saved;
    for (auto _ : state) {
        clsMessage msg;
        msg.CreateFromText(Message(i++), false);
        msg.setFilename(modSubs::GetUnusedFilename(false, folder, msg.Subject(), ".eml"));
        benchmark::DoNotOptimize(modLoadSaveMsg::SaveMessage(msg));
        saved.push_back(msg.Filename());
    }
    for (const std::string& f : saved) QFile::remove(QFile::decodeName(f.c_str()));
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(SaveIntoBigFolder)->Arg(1000)->Arg(10000)->Arg(50000)->Iterations(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BareStat)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(FillFromCacheFile)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(ReconcileFilledCache)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(FillFromFiles)
    ->Args({1000, 0})->Args({10000, 0})->Args({50000, 0})->Args({10000, 1})->Args({50000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(WriteCacheFile)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
