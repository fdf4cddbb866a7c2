// bench-link: mail_mailer mail_model
// Many messages of one subject (a mailing list, a daily report): storing them into a folder as a
// download does (a name from the naming routine, then the file, all in one durable batch), and moving
// them all to another folder from the mailer window (every row selected, dropped on the folder), at
// two sizes so that the growth with the number of messages shows. Each has a reference in the same
// run: the same work on messages whose subjects all differ, whose names are free at once
// (ms_per_1000 is the time per thousand messages, cpu_ms_per_1000 the processor time of this process
// for them: on a busy machine it says more than the clock whether the work grows with the number).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <chrono>
#include <memory>
#include <string>

#include "bench/WindowsMain.h"
#include "mail/mailer/MessageListModel.h"
#include "mail/mailer/frmMailer.h"
#include "bench/BenchStore.h"
#include "bench/Measure.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modSubs.h"

namespace {

// A message of about 2 KB; with `oneSubject` every message has the same subject.
std::string Message(int i, bool oneSubject) {
    std::string t = "From: Reports <reports@example.com>\r\nTo: Bob <bob@example.org>\r\nSubject: " +
                    (oneSubject ? std::string("Daily report") : "Daily report " + std::to_string(i)) +
                    "\r\nDate: Tue, 9 Dec 2025 10:00:00 +0000\r\nMessage-ID: <" + std::to_string(i) +
                    "@example.com>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n";
    for (int l = 0; l < 30; ++l) t += "Some ordinary words of a report, line " + std::to_string(l) + ".\r\n";
    return t;
}

// An empty folder of the store, made anew.
std::string FreshFolder(const std::string& name) {
    bench_store::UseTemporaryProgramFolder();
    const std::string path = modSubs::MessageStorePath + "/" + name;
    QDir(QFile::decodeName(path.c_str())).removeRecursively();
    QDir().mkpath(QFile::decodeName(path.c_str()));
    return path;
}

// What the download does for each message it keeps: a new name, then the file; one flush at the end.
void Store(const std::string& folder, int n, bool oneSubject) {
    modLoadSaveMsg::BeginDurableBatch();
    for (int i = 0; i < n; ++i) {
        clsMessage msg;
        msg.CreateFromText(Message(i, oneSubject), false);
        msg.setFilename(modSubs::GetUnusedFilename(false, folder, msg.Subject(), ".eml"));
        if (!modLoadSaveMsg::SaveMessage(msg)) return;
    }
    (void)modLoadSaveMsg::SyncPending();
}

// Times `work` once as the iteration's time; `check` runs after it, untimed, and says what went wrong.
struct Totals {
    double ms = 0, cpuMs = 0;
};
template <class Work, class Check>
void Round(benchmark::State& state, Totals& totals, Work work, Check check) {
    const double c0 = bench_measure::OwnCpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
    totals.cpuMs += bench_measure::OwnCpuMs() - c0;
    state.SetIterationTime(took.count());
    totals.ms += took.count() * 1000.0;
    if (const char* wrong = check()) state.SkipWithError(wrong);
}

void Report(benchmark::State& state, const Totals& totals) {
    const double per1000 = 1000.0 / double(state.iterations()) / double(state.range(0));
    state.counters["ms_per_1000"] = totals.ms * per1000;
    state.counters["cpu_ms_per_1000"] = totals.cpuMs * per1000;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void StoreMessages(benchmark::State& state) {
    const int n = int(state.range(0));
    const bool oneSubject = state.range(1) != 0;
    Totals total;
    for (auto _ : state) {
        const std::string folder = FreshFolder("Stored");
        Round(state, total, [&] { Store(folder, n, oneSubject); }, [&]() -> const char* {
            const bool all = QDir(QFile::decodeName(folder.c_str())).entryList(QDir::Files).size() == n;
            return all ? nullptr : "not every message was stored";
        });
    }
    Report(state, total);
}

void MoveMessages(benchmark::State& state) {
    const int n = int(state.range(0));
    const bool oneSubject = state.range(1) != 0;
    Totals total;
    for (auto _ : state) {
        const std::string from = FreshFolder("From");
        const std::string to = FreshFolder("To");
        Store(from, n, oneSubject);
        // The folder list files are made again, so both folders are in the tree.
        QFile::remove(QFile::decodeName(modSubs::FolderNamesFile.c_str()));
        QFile::remove(QFile::decodeName(modSubs::FolderListFile.c_str()));
        auto w = std::make_unique<frmMailer>();
        w->ShowMailer();
        w->NodeClick(w->GetNodeIndexFromFolder(from));
        w->MessageList()->selectAll();
        const int target = w->GetNodeIndexFromFolder(to);
        int moved = 0;
        Round(state, total, [&] { moved = w->MoveSelectedToFolder(target); },
              [&]() -> const char* { return moved == n ? nullptr : "not every message was moved"; });
        w->UnloadNowPlease();
    }
    Report(state, total);
}

}  // namespace

// {messages, one subject (1) or all different (0)}
BENCHMARK(StoreMessages)
    ->Args({2000, 1})->Args({6000, 1})->Args({2000, 0})->Args({6000, 0})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(MoveMessages)
    ->Args({2000, 1})->Args({6000, 1})->Args({2000, 0})->Args({6000, 0})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

CORVEX_WINDOWS_BENCHMARK_MAIN()
