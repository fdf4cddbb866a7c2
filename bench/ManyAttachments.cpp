// bench-link: mail_editor mail_model
// Opening a stored message in a message window, from the file to the window painted: a message of
// many small named parts (a build's log files, a camera's pictures) against a plain one. Each name
// once, and one name for every part (each gets a number of its own). The time should grow in step
// with the number of parts (the complexity line) and 20,000 parts take less than a second more
// than the plain message. Saving all the parts of a message whose long names shorten to one name
// should grow in step with the parts as well.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <map>
#include <string>

#include "bench/WindowsMain.h"
#include "bench/BenchStore.h"
#include "mail/editor/frmEmail.h"
#include "mail/editor/modAttachmentFiles.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modSubs.h"
#include "platform/Dialogs.h"

namespace {

// The message file, written once for each shape; returns its path.
std::string Stored(int parts, bool oneName) {
    bench_store::UseTemporaryProgramFolder();
    static std::map<std::pair<int, bool>, std::string> made;
    const auto key = std::make_pair(parts, oneName);
    if (auto it = made.find(key); it != made.end()) return it->second;
    std::string text =
        "From: Ann <ann@example.org>\r\nTo: bob@example.net\r\nSubject: parts\r\n"
        "Date: Tue, 9 Dec 2025 10:00:00 +0000\r\nX-Message-Read: 1\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b0\"\r\n\r\n"
        "--b0\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nThe logs of last night's build.\r\n";
    for (int i = 0; i < parts; ++i) {
        const std::string name = oneName ? "build.log" : "step" + std::to_string(i) + ".log";
        text += "--b0\r\nContent-Type: text/plain; name=\"" + name +
                "\"\r\nContent-Disposition: attachment; filename=\"" + name + "\"\r\n\r\nok " + std::to_string(i) +
                "\r\n";
    }
    text += "--b0--\r\n";
    const std::string path =
        modSubs::InboxPath + "/parts " + std::to_string(parts) + (oneName ? " one name" : "") + ".eml";
    QFile f(QFile::decodeName(path.c_str()));
    f.open(QIODevice::WriteOnly);
    f.write(text.data(), qint64(text.size()));
    return made[key] = path;
}

void Open(benchmark::State& state, int parts, bool oneName) {
    const std::string path = Stored(parts, oneName);
    size_t rows = 0;
    for (auto _ : state) {
        frmEmail* w = modEmail::OpenMessageFile(path);
        if (!w) {
            state.SkipWithError("the message did not open");
            return;
        }
        // The window as the user first sees it: shown, its list laid out and everything painted.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(w->grab());
        state.PauseTiming();
        rows = size_t(w->findChild<QTreeWidget*>(QStringLiteral("lstAttach"))->topLevelItemCount());
        delete w;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    if (rows != size_t(parts)) state.SkipWithError("the list does not hold every part");
    state.counters["parts"] = double(parts);
    state.SetComplexityN(std::max(parts, 1));
}

void BM_OpenPlainMessage(benchmark::State& state) { Open(state, 0, false); }
void BM_OpenManyParts(benchmark::State& state) { Open(state, int(state.range(0)), false); }
void BM_OpenManyPartsOneName(benchmark::State& state) { Open(state, int(state.range(0)), true); }

// Parts named by a camera or a web form with 250 characters before a running number: cut to the
// longest name a disk takes, they all read alike and are told apart by numbers.
void BM_SaveAllNamesShortenedAlike(benchmark::State& state) {
    bench_store::UseTemporaryProgramFolder();
    const int parts = int(state.range(0));
    std::string text =
        "From: Ann <ann@example.org>\r\nTo: bob@example.net\r\nSubject: scans\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b0\"\r\n\r\n--b0\r\nContent-Type: text/plain\r\n\r\nScans.\r\n";
    for (int i = 0; i < parts; ++i)
        text += "--b0\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"" +
                std::string(250, 's') + std::to_string(i) + ".pdf\"\r\n\r\nx\r\n";
    text += "--b0--\r\n";
    const std::string path = modSubs::InboxPath + "/scans " + std::to_string(parts) + ".eml";
    QFile f(QFile::decodeName(path.c_str()));
    f.open(QIODevice::WriteOnly);
    f.write(text.data(), qint64(text.size()));
    f.close();
    const auto message = modLoadSaveMsg::ReadFullMessage(path);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        platform::dialogs::Script(platform::kMsgBox, {});   // "All attachments saved to:"
        state.ResumeTiming();
        modAttachments::SaveAllAttachments(*message, false, QFile::encodeName(folder.path()).toStdString());
        state.PauseTiming();
        if (QDir(folder.path()).entryList(QDir::Files).size() != parts) state.SkipWithError("a part was not saved");
        folder.remove();
        state.ResumeTiming();
    }
    state.SetComplexityN(parts);
}

}  // namespace

BENCHMARK(BM_SaveAllNamesShortenedAlike)->Arg(1000)->Arg(2000)->Arg(4000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPlainMessage)->Unit(benchmark::kMillisecond);
#define PART_COUNTS ->Arg(2500)->Arg(5000)->Arg(10000)->Arg(20000)->Complexity()->Unit(benchmark::kMillisecond)
BENCHMARK(BM_OpenManyParts) PART_COUNTS;
BENCHMARK(BM_OpenManyPartsOneName) PART_COUNTS;

CORVEX_WINDOWS_BENCHMARK_MAIN()
