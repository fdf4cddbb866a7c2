// bench-link: mail_editor mail_model
// A paste into the text of a new message, from the paste key to the window painted again: text of
// ordinary lines and one line without a blank (a data dump), sizes in kilobytes. The clipboard's
// copy counts how often its text is read: a paste reads it once ("readings"), as fetching it from
// another program under X takes as long as the copy is big. The window should answer within a second
// for 5 MB, and the time grow in step with the size.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTextEdit>
#include <memory>

#include "bench/WindowsMain.h"
#include "bench/BenchStore.h"
#include "mail/editor/frmEmail.h"

namespace {

// Another program's copy: its text is handed over afresh at every reading, and counted.
class OthersCopy : public QMimeData {
public:
    explicit OthersCopy(QString text) : text_(std::move(text)) {}
    mutable int readings = 0;
    QStringList formats() const override { return {QStringLiteral("text/plain")}; }

protected:
    QVariant retrieveData(const QString& format, QMetaType) const override {
        if (format != QLatin1String("text/plain")) return {};
        ++readings;
        return QString(text_.constData(), text_.size());   // a fresh copy, as a fetch makes
    }

private:
    QString text_;
};

QString Lines(qsizetype size) {
    QString text;
    text.reserve(size + 80);
    while (text.size() < size) text += QStringLiteral("A line of an ordinary message, as mail carries it, %1.\n").arg(text.size());
    return text;
}

QString Unbroken(qsizetype size) {
    static const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
    QString text(size, QLatin1Char(' '));
    for (qsizetype i = 0; i < size; ++i) text[i] = alphabet[i % alphabet.size()];
    return text;
}

void PasteIntoNewMessage(benchmark::State& state, const QString& text) {
    bench_store::UseTemporaryProgramFolder();
    int readings = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::unique_ptr<frmEmail>(modEmail::NewMessage());
        window->resize(900, 700);
        auto* body = window->findChild<QTextEdit*>(QStringLiteral("TB1"));
        auto* copy = new OthersCopy(text);
        QGuiApplication::clipboard()->setMimeData(copy);
        body->setFocus();
        QCoreApplication::processEvents();
        state.ResumeTiming();

        body->paste();
        window->repaint();
        QCoreApplication::processEvents();

        state.PauseTiming();
        readings = copy->readings;
        benchmark::DoNotOptimize(body->document()->characterCount());
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window.reset();
        QGuiApplication::clipboard()->clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["readings"] = readings;
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
    state.SetComplexityN(state.range(0));
}

void BM_PasteLines(benchmark::State& state) { PasteIntoNewMessage(state, Lines(state.range(0) * 1024)); }
void BM_PasteUnbroken(benchmark::State& state) { PasteIntoNewMessage(state, Unbroken(state.range(0) * 1024)); }

}  // namespace

BENCHMARK(BM_PasteLines)->Arg(1024)->Arg(2560)->Arg(5120)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteUnbroken)->Arg(1024)->Arg(2560)->Arg(5120)->Complexity()->Unit(benchmark::kMillisecond);

CORVEX_WINDOWS_BENCHMARK_MAIN()
