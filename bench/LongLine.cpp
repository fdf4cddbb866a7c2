// bench-link: mail_mailer mail_editor mail_model
// A message whose body is one long line, shown in the mailer's preview pane and in a message window,
// an answer to it pasted into, and printed to PDF. A line without a blank (a pasted data dump, an undelimited log) against the
// same length with blanks, and a line of nothing but links (about 30,000 in a megabyte); each should
// grow in step with the length (the complexity line), never with its square. Sizes are in kilobytes. Beside them, what looking for such runs costs text that
// has none.
//
// Near 1 MB Qt's layout buffers for one paragraph grow past the 32 MB above which glibc maps memory
// afresh for each request and hands it back when freed, so every layout of the pane faults its
// pages in again: a step between 512 KB and 1 MB, for lines with and without blanks alike, that
// costs the most where page faults are dear (a virtual machine). Run with
// GLIBC_TUNABLES=glibc.malloc.mmap_max=0 to see the program's own growth without it.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeView>
#include <map>
#include <memory>
#include <string>

#include "bench/WindowsMain.h"
#include "bench/BenchStore.h"
#include "bench/LinksLine.h"
#include "mail/editor/BodyBox.h"
#include "mail/editor/frmEmail.h"
#include "mail/editor/modPrintEmail.h"
#include "mail/mailer/MessageListModel.h"
#include "mail/mailer/frmMailer.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modSubs.h"
#include "shared/ui/mSHAREDPrinters.h"

namespace {

QTemporaryDir& Root() {
    static QTemporaryDir dir;
    static bool ready = [] {
        bench_store::UseProgramFolder(dir.path());
        mSHAREDPrinters::SetPrintersForTests(std::vector<std::string>{});
        mSHAREDPrinters::Current().OutputFile = QFile::encodeName(dir.filePath("out.pdf")).toStdString();
        return true;
    }();
    (void)ready;
    return dir;
}

// One line of `kb` kilobytes: letters and digits only, or words of seven with a blank after each.
std::string Line(int kb, bool blanks) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string line(size_t(kb) * 1024, ' ');
    for (size_t i = 0; i < line.size(); ++i)
        if (!blanks || i % 8 != 7) line[i] = alphabet[i % 36];
    return line;
}

enum class Shape { Unbroken, Words, Links };
std::string Line(int kb, Shape shape) {
    return shape == Shape::Links ? bench_text::LinksLine(kb) : Line(kb, shape == Shape::Words);
}

// The message file with that line as its body, written once; returns its subject.
std::string Stored(int kb, Shape shape) {
    Root();
    static std::map<std::pair<int, Shape>, std::string> made;
    const auto key = std::make_pair(kb, shape);
    if (auto it = made.find(key); it != made.end()) return it->second;
    static const char* const names[] = {" unbroken", " words", " links"};
    const std::string subject = "line " + std::to_string(kb) + names[int(shape)];
    const std::string text = "From: Ann <ann@example.org>\r\nTo: bob@example.net\r\nSubject: " + subject +
                             "\r\nDate: Tue, 9 Dec 2025 10:00:00 +0000\r\nX-Message-Read: 1\r\n"
                             "Content-Type: text/plain; charset=us-ascii\r\n\r\n" +
                             Line(kb, shape) + "\r\n";
    QFile f(QFile::decodeName((modSubs::InboxPath + "/" + subject + ".eml").c_str()));
    f.open(QIODevice::WriteOnly);
    f.write(text.data(), qint64(text.size()));
    return made[key] = subject;
}

std::shared_ptr<clsMessage> Record(int kb, Shape shape) {
    return modLoadSaveMsg::ReadFullMessage(modSubs::InboxPath + "/" + Stored(kb, shape) + ".eml");
}

// Selecting the message's row in the inbox: the preview reads the file and writes the pane.
void Preview(benchmark::State& state, Shape shape) {
    const int kb = int(state.range(0));
    const std::string subject = Stored(kb, shape);
    auto w = std::make_unique<frmMailer>();
    w->resize(1200, 900);
    w->ShowMailer();
    w->NodeClick(w->GetNodeIndexFromFolder(modSubs::InboxPath));
    MessageListModel& list = *w->ListModel();
    int row = -1;
    for (int r = 0; r < list.Count(); ++r)
        if (list.CellText(r, MessageListModel::ColSubject) == subject) row = r;
    if (row < 0) {
        state.SkipWithError("the message is not listed");
        return;
    }
    for (auto _ : state) {
        w->MessageList()->setCurrentIndex(list.index(row, 0));
        w->MessagePreview();
        benchmark::DoNotOptimize(w->PreviewText()->document()->size());
        state.PauseTiming();
        w->ClearPreview();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kb) * 1024);
    state.SetComplexityN(kb);
    w->UnloadNowPlease();
}

// Opening the stored message in a message window to read it.
void MessageWindow(benchmark::State& state, Shape shape) {
    const int kb = int(state.range(0));
    const std::shared_ptr<clsMessage> m = Record(kb, shape);
    for (auto _ : state) {
        auto* window = new frmEmail;
        window->resize(900, 700);
        window->ReadMessage(m);
        benchmark::DoNotOptimize(window->findChild<QTextEdit*>(QStringLiteral("TB1"))->document()->size());
        state.PauseTiming();
        delete window;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kb) * 1024);
    state.SetComplexityN(kb);
}

// Edit > Paste of one character into the answer to the message, or Edit > Cut of one character of
// it or of the message read, in its window as the user sees it: the text changes and its links are
// marked again.
enum class Edit { Paste, CutInAnswer, CutInMessage };
void EditBody(benchmark::State& state, Shape shape, Edit edit) {
    const int kb = int(state.range(0));
    const std::shared_ptr<clsMessage> m = Record(kb, shape);
    QApplication::clipboard()->setText(QStringLiteral("x"));
    for (auto _ : state) {
        state.PauseTiming();
        auto* window = new frmEmail;
        window->resize(900, 700);
        if (edit == Edit::CutInMessage) {
            window->ReadMessage(m);
        } else {
            window->ReplyToMessage(m, false, false);
        }
        QCoreApplication::processEvents();
        auto* body = window->findChild<QTextEdit*>(QStringLiteral("TB1"));
        QTextCursor one(body->document());
        one.setPosition(body->document()->characterCount() / 2);
        one.setPosition(body->document()->characterCount() / 2 + 1, QTextCursor::KeepAnchor);
        if (edit != Edit::Paste) body->setTextCursor(one);
        auto* command = window->findChild<QAction*>(edit == Edit::Paste ? QStringLiteral("mnuPaste") : QStringLiteral("mnuCut"));
        command->setEnabled(true);   // as the menu sets it when it opens
        state.ResumeTiming();
        command->trigger();
        QCoreApplication::processEvents();
        state.PauseTiming();
        delete window;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kb) * 1024);
    state.SetComplexityN(kb);
}

// Printing the message to a PDF file.
void Print(benchmark::State& state, Shape shape) {
    const int kb = int(state.range(0));
    const std::shared_ptr<clsMessage> m = Record(kb, shape);
    for (auto _ : state) modPrintEmail::PrintEmail(*m);
    state.SetBytesProcessed(state.iterations() * int64_t(kb) * 1024);
    state.SetComplexityN(kb);
}

// The look for runs the layout cannot break, all that text without one pays for going into a box:
// a text of many short lines, one line of words, one line without a blank.
void BreakPositions(benchmark::State& state, const QString& text) {
    for (auto _ : state) benchmark::DoNotOptimize(body_box::BreakPositions(text));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
void BM_BreakPositionsManyLines(benchmark::State& state) {
    QString text;
    while (text.size() < state.range(0) * 1024) text += QStringLiteral("A line of an ordinary message, as mail carries it.\n");
    BreakPositions(state, text);
}
void BM_BreakPositionsWords(benchmark::State& state) {
    BreakPositions(state, QString::fromStdString(Line(int(state.range(0)), Shape::Words)));
}
void BM_BreakPositionsUnbroken(benchmark::State& state) {
    BreakPositions(state, QString::fromStdString(Line(int(state.range(0)), Shape::Unbroken)));
}

void BM_PreviewUnbroken(benchmark::State& state) { Preview(state, Shape::Unbroken); }
void BM_PreviewWithBlanks(benchmark::State& state) { Preview(state, Shape::Words); }
void BM_PreviewAllLinks(benchmark::State& state) { Preview(state, Shape::Links); }
void BM_MessageWindowUnbroken(benchmark::State& state) { MessageWindow(state, Shape::Unbroken); }
void BM_MessageWindowWithBlanks(benchmark::State& state) { MessageWindow(state, Shape::Words); }
void BM_MessageWindowAllLinks(benchmark::State& state) { MessageWindow(state, Shape::Links); }
void BM_PasteIntoAnswerAllLinks(benchmark::State& state) { EditBody(state, Shape::Links, Edit::Paste); }
void BM_CutInAnswerAllLinks(benchmark::State& state) { EditBody(state, Shape::Links, Edit::CutInAnswer); }
void BM_CutInMessageAllLinks(benchmark::State& state) { EditBody(state, Shape::Links, Edit::CutInMessage); }
void BM_PrintUnbroken(benchmark::State& state) { Print(state, Shape::Unbroken); }
void BM_PrintWithBlanks(benchmark::State& state) { Print(state, Shape::Words); }

}  // namespace

#define LONG_LINE_SIZES ->Arg(256)->Arg(512)->Arg(1024)->Complexity()->Unit(benchmark::kMillisecond)
BENCHMARK(BM_PreviewUnbroken) LONG_LINE_SIZES;
BENCHMARK(BM_PreviewWithBlanks) LONG_LINE_SIZES;
BENCHMARK(BM_MessageWindowUnbroken) LONG_LINE_SIZES;
BENCHMARK(BM_MessageWindowWithBlanks) LONG_LINE_SIZES;
BENCHMARK(BM_PrintUnbroken) LONG_LINE_SIZES;
BENCHMARK(BM_PrintWithBlanks) LONG_LINE_SIZES;
// A line of links: 1 MB holds about 30,000 of them, 2 MB about 60,000; each should be well under 2 s.
#define LINKS_LINE_SIZES ->Arg(512)->Arg(1024)->Arg(2048)->Complexity()->Unit(benchmark::kMillisecond)
BENCHMARK(BM_PreviewAllLinks) LINKS_LINE_SIZES;
BENCHMARK(BM_MessageWindowAllLinks) LINKS_LINE_SIZES;
BENCHMARK(BM_PasteIntoAnswerAllLinks) LINKS_LINE_SIZES;
BENCHMARK(BM_CutInAnswerAllLinks) LINKS_LINE_SIZES;
BENCHMARK(BM_CutInMessageAllLinks) LINKS_LINE_SIZES;
BENCHMARK(BM_BreakPositionsManyLines)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BreakPositionsWords)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BreakPositionsUnbroken)->Arg(1024)->Unit(benchmark::kMillisecond);

CORVEX_WINDOWS_BENCHMARK_MAIN()
