// bench-link: platform
// The sweep of a folder full of temporary files a stopped program left (a program folder where a
// copy was stopped at every save, or a mail folder after many cut-off downloads): each cut off,
// of a file that is missing, so each leftover is looked for among the folder's names. The time per
// leftover must not grow with their number (the Big-O line reports it).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/CaseBlindPath.h"

namespace {

const std::vector<std::string> kOwnFiles = {"Corvex.ini", "Pop3Unconfirmed*.txt", "folderlist.ini"};

void Fill(const QString& folder, int leftovers) {
    for (int i = 0; i < leftovers; ++i) {
        char name[80];
        std::snprintf(name, sizeof name, "/.Pop3Unconfirmed%d.txt.corvex-new-%06d", i % 9, i);
        QFile f(folder + QString::fromLatin1(name));
        if (f.open(QIODevice::WriteOnly)) f.write("cut off");
    }
}

void BM_SweepOfCutOffLeftovers(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        Fill(dir.path(), n);
        const std::string folder = QFile::encodeName(dir.path()).toStdString();
        state.ResumeTiming();
        auto swept = platform::ClearStaleReplacementsOf(folder, kOwnFiles, true);
        benchmark::DoNotOptimize(swept);
        state.PauseTiming();
        if (!swept || swept.value().removed != n) state.SkipWithError("not every leftover went");
        dir.remove();
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SweepOfCutOffLeftovers)->RangeMultiplier(2)->Range(2500, 20000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
