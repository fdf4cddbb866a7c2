// bench-link: mail_model
// Parsing one large multipart message whose lines end in CR LF (read as it is), in LF alone, in CR
// alone and in CR LF and LF mixed (each read as its CR LF form on the way in), whole and for the
// header alone: what reading line ends as they come costs.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "bench/BenchStore.h"
#include "mail/model/clsMessage.h"

namespace {

void UseTempProgramFolder() {
    static QTemporaryDir dir;
    static const bool done = (bench_store::UseProgramFolder(dir.path()), true);
    (void)done;
}

// About 700 kB: a folded header, a text part of short lines and a Base64 attachment.
std::string CrLfMessage() {
    std::string m;
    for (int i = 0; i < 6; ++i) m += "Received: from relay" + std::to_string(i) + ".example.net\r\n\tby mx.example.org; 10:00\r\n";
    m += "From: Ann <ann@example.org>\r\nSubject: Meeting moved to\r\n 10:30 tomorrow\r\n"
         "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n";
    while (m.size() < 200000) m += "The quick brown fox jumps over the lazy dog, again and again.\r\n";
    m += "--b\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    const std::string line = std::string(76, 'A') + "\r\n";
    while (m.size() < 700000) m += line;
    return m + "--b--\r\n";
}

// The CR LF text with each of its line ends written as `ends` gives them in turn.
std::string Rewritten(const std::string& crlf, const std::vector<std::string>& ends) {
    std::string out;
    out.reserve(crlf.size());
    size_t from = 0, k = 0;
    for (size_t at = crlf.find("\r\n"); at != std::string::npos; at = crlf.find("\r\n", from)) {
        out.append(crlf, from, at - from);
        out += ends[k++ % ends.size()];
        from = at + 2;
    }
    return out + crlf.substr(from);
}

void Run(benchmark::State& state, const std::vector<std::string>& ends, bool headerOnly) {
    UseTempProgramFolder();
    if (!QFile::exists(QStringLiteral(CORVEX_BIN_DIR "/libGlint2.so"))) {
        state.SkipWithError("libGlint2.so is not built beside the benchmark");
        return;
    }
    const std::string text = Rewritten(CrLfMessage(), ends);
    for (auto _ : state) {
        clsMessage m;
        m.CreateFromText(text, headerOnly);
        benchmark::DoNotOptimize(m.Subject());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_CrLf(benchmark::State& s) { Run(s, {"\r\n"}, false); }
void BM_Lf(benchmark::State& s) { Run(s, {"\n"}, false); }
void BM_CrAlone(benchmark::State& s) { Run(s, {"\r"}, false); }
void BM_CrLfAndLf(benchmark::State& s) { Run(s, {"\r\n", "\n", "\n"}, false); }
void BM_CrLfHeaderOnly(benchmark::State& s) { Run(s, {"\r\n"}, true); }
void BM_LfHeaderOnly(benchmark::State& s) { Run(s, {"\n"}, true); }

}  // namespace

BENCHMARK(BM_CrLf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrLfAndLf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrLfHeaderOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LfHeaderOnly)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
