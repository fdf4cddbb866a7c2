// bench-link: mail_editor testing
// Marking the links of a long message in a text box, as the preview pane and the message window do:
// a digest full of web and mail addresses, a text of "@"s without a full stop, and one line of nothing
// but links (1 MB holds about 30,000). All should grow in step with the text (the complexity line),
// never with its square.
#include <benchmark/benchmark.h>

#include <QTextEdit>

#include "bench/LinksLine.h"
#include "mail/editor/modLinks.h"
#include "testing/QtApp.h"

namespace {

QString Digest(int lines) {
    QString text;
    for (int i = 0; i < lines; ++i) text += QStringLiteral("see http://example.org/p%1 or mail a%1@example.org\n").arg(i);
    return text;
}

void Mark(benchmark::State& state, const QString& text) {
    testing_support::App();
    for (auto _ : state) {
        QTextEdit box;
        box.setPlainText(text);
        modLinks::UnderlineLinks(&box);
        benchmark::DoNotOptimize(box.document());
    }
    state.SetComplexityN(state.range(0));
}

void BM_MarkDigest(benchmark::State& state) { Mark(state, Digest(int(state.range(0)))); }
void BM_MarkAtSigns(benchmark::State& state) { Mark(state, QStringLiteral("a@").repeated(int(state.range(0)))); }
// Names and hosts without a full stop, parted by commas (where a mail address starts, not where it ends).
void BM_MarkAtSignsCommas(benchmark::State& state) {
    Mark(state, QStringLiteral("ann@host,").repeated(int(state.range(0))));
}
// Sizes in kilobytes.
void BM_MarkLinksLine(benchmark::State& state) {
    Mark(state, QString::fromStdString(bench_text::LinksLine(int(state.range(0)))));
}

}  // namespace

BENCHMARK(BM_MarkDigest)->Arg(1000)->Arg(4000)->Arg(16000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkAtSigns)->Arg(10000)->Arg(40000)->Arg(160000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkAtSignsCommas)->Arg(2500)->Arg(5000)->Arg(10000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkLinksLine)->Arg(512)->Arg(1024)->Arg(2048)->Complexity()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
