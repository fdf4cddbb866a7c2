// bench-link: mail_shell
// Start-up to the scanner window: a child run of this program starts as the program does (its own
// data folder with one account, the libraries beside the program, the reminder component
// registered) and ends as soon as the scanner window is shown and painted. It is set against a
// child run of the same program that shows a bare Qt window and ends the same way
// (scanner_ms / bare_ms = ratio, medians of the rounds; both are whole processes, timed from the
// outside). On a busy machine the processor times of the two (cpu_ratio) say more than the clock.
// It runs with an empty message store and with a big one (the argument: messages stored); the time
// to the first window must not depend on the store's size, so the big store's run also gives its
// medians against the empty store's (vs_empty, cpu_vs_empty).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/Measure.h"
#include "mail/shell/frmMain.h"
#include "platform/ComponentRegistry.h"
#include "platform/ProgramFolder.h"
#include "shared/ui/WindowPlacement.h"

namespace {

using namespace bench_measure;

std::string self;

// A message of the store, a few hundred bytes.
std::string StoredMessage(int i) {
    return "From: Ann <ann@example.org>\r\nTo: me@example.test\r\nSubject: Stored message " + std::to_string(i) +
           "\r\nDate: Tue, 9 Dec 2025 10:00:00 +0000\r\nX-Message-Read: 1\r\n\r\nA few words.\r\n";
}

// `messages` files in the store: most in the inbox, a fifth in the archive, the rest in twenty
// folders of the user's.
void FillStore(const QDir& store, int messages) {
    auto put = [&store](const QString& folder, int i) {
        QFile f(store.filePath(folder + QStringLiteral("/stored %1.eml").arg(i)));
        if (f.open(QIODevice::WriteOnly)) f.write(QByteArray::fromStdString(StoredMessage(i)));
    };
    const int archive = messages / 5, own = messages / 5, inbox = messages - archive - own;
    for (const char* folder : {"Inbox", "Archive"}) store.mkpath(QString::fromLatin1(folder));
    int i = 0;
    for (int n = 0; n < inbox; ++n) put(QStringLiteral("Inbox"), i++);
    for (int n = 0; n < archive; ++n) put(QStringLiteral("Archive"), i++);
    for (int n = 0; n < own; ++n) {
        const QString folder = QStringLiteral("Projects/Folder %1").arg(n % 20);
        store.mkpath(folder);
        put(folder, i++);
    }
}

// The data folder of the child runs, with one account so no wizard runs, the component registered
// there as an installed program has it, and a store of `messages` messages.
const QTemporaryDir& DataHome(int messages) {
    static std::map<int, std::unique_ptr<QTemporaryDir>> homes;
    std::unique_ptr<QTemporaryDir>& dir = homes[messages];
    if (dir) return *dir;
    dir = std::make_unique<QTemporaryDir>();
    const QDir home(dir->path());
    home.mkpath(QStringLiteral("corvex"));
    home.mkpath(QStringLiteral("runtime"));
    QFile ini(home.filePath(QStringLiteral("corvex/Corvex.ini")));
    if (ini.open(QIODevice::WriteOnly))
        ini.write("SERVER0,pop.example.test\r\nUNAME0,me\r\nTITLE0,Home\r\nREPLYADDRESS0,me@example.test\r\n");
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                          QFileDevice::ExeOwner);
    home.mkpath(QStringLiteral("corvex/Messages"));
    FillStore(QDir(home.filePath(QStringLiteral("corvex/Messages"))), messages);
    platform::SetProgramFolder(QFile::encodeName(home.filePath(QStringLiteral("corvex"))).toStdString());
    platform::SetLibraryFolder(CORVEX_BIN_DIR);
    platform::RegisterComponentLibrary("ZorbelLib");
    return *dir;
}

std::string ChildCommand(int messages, const char* mode) {
    const std::string home = QFile::encodeName(DataHome(messages).path()).toStdString();
    return "XDG_DATA_HOME='" + home + "' XDG_RUNTIME_DIR='" + home + "/runtime' QT_QPA_PLATFORM=offscreen '" + self +
           "' " + mode + " >/dev/null 2>&1";
}

struct Run {
    double ms = 0, cpuMs = 0;
};

Run TimedRun(benchmark::State& state, const std::string& command) {
    const double c0 = ChildrenCpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
    return {Millis(std::chrono::steady_clock::now() - t0), ChildrenCpuMs() - c0};
}

// The empty store's medians (time, processor time), for the big store's run that follows it.
double emptyMs = 0, emptyCpuMs = 0;

void StartupToScannerWindow(benchmark::State& state) {
    const int messages = int(state.range(0));
    const std::string scanner = ChildCommand(messages, "--scanner"), bare = ChildCommand(messages, "--bare");
    // The first start makes the rest of the store and the word tables; every later one finds them.
    TimedRun(state, scanner);
    std::vector<double> ours, theirs, oursCpu, theirsCpu;
    for (auto _ : state) {
        const Run a = TimedRun(state, scanner), b = TimedRun(state, bare);
        ours.push_back(a.ms);
        oursCpu.push_back(a.cpuMs);
        theirs.push_back(b.ms);
        theirsCpu.push_back(b.cpuMs);
        state.SetIterationTime(a.ms / 1000.0);
    }
    state.counters["scanner_ms"] = Median(ours);
    state.counters["bare_ms"] = Median(theirs);
    state.counters["ratio"] = Ratio(Median(ours), Median(theirs));
    state.counters["scanner_cpu_ms"] = Median(oursCpu);
    state.counters["bare_cpu_ms"] = Median(theirsCpu);
    state.counters["cpu_ratio"] = Ratio(Median(oursCpu), Median(theirsCpu));
    if (messages == 0) {
        emptyMs = Median(ours);
        emptyCpuMs = Median(oursCpu);
    } else if (emptyMs > 0) {
        state.counters["vs_empty"] = Ratio(Median(ours), emptyMs);
        state.counters["cpu_vs_empty"] = Ratio(Median(oursCpu), emptyCpuMs);
    }
}

// The program's own start, as its main() runs it, up to the scanner window on the screen.
int RunScanner(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Corvex");
    QApplication::setQuitOnLastWindowClosed(false);
    window_placement::KeepWindowsOnScreen();
    platform::SetLibraryFolder(CORVEX_BIN_DIR);
    auto* scanner = new frmMain;
    if (scanner->Form_Initialize({})) return 1;
    scanner->Form_Load();
    if (!scanner->isVisible()) return 2;
    QCoreApplication::processEvents();
    std::fflush(nullptr);
    std::_Exit(0);
}

int RunBare(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Corvex"));
    window.resize(511, 487);
    window.show();
    QCoreApplication::processEvents();
    std::fflush(nullptr);
    std::_Exit(window.isVisible() ? 0 : 2);
}

}  // namespace

BENCHMARK(StartupToScannerWindow)->Arg(0)->Arg(50000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

int main(int argc, char** argv) {
    self = argv[0];
    if (argc == 2 && std::strcmp(argv[1], "--scanner") == 0) return RunScanner(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "--bare") == 0) return RunBare(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
