// bench-link: mail_settings mail_model
// The search window's walk over a store of 50,000 messages in ten sub-folders, through the folder
// caches (cache.xml present, as after the mailer has listed the folders once): header criteria only,
// which must read no message file, and with body words, which reads every message whose headers
// matched. Reported in messages examined per second. The body-word search is also set against
// `grep -rli` over the same message files in the same run (search_ms / grep_ms = ratio, medians of
// the rounds). The same search through the window shows what the window adds. Runs on the offscreen
// platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "bench/Measure.h"
#include "mail/model/clsCache.h"
#include "mail/model/modSubs.h"
#include "mail/settings/frmSearch.h"
#include "platform/ProgramFolder.h"

namespace {

using namespace bench_measure;

constexpr int kFolders = 10;
constexpr int kPerFolder = 5000;

// Mostly plain text; one message in ten is HTML sent quoted-printable, one in twenty a Base64 text
// and one in twenty a Base64 page with a picture inside a multipart, as a real store holds them
// (those are always decoded to be searched).
std::string Message(int i) {
    std::string t = "Received: from relay.example.net by mx.example.org; Tue, 9 Dec 2025 10:00:00 +0000\r\n"
                    "From: Sender " + std::to_string(i) + " <sender" + std::to_string(i % 500) + "@example.com>\r\n"
                    "To: Bob <bob@example.org>\r\nSubject: " + std::string(i % 10 ? "Weekly report " : "Invoice ") +
                    std::to_string(i) + "\r\nDate: Tue, 9 Dec 2025 10:00:00 +0000\r\n";
    std::string body;
    for (int l = 0; l < 25; ++l) body += "Some ordinary words of a message body, line " + std::to_string(l) + ".\r\n";
    if (i % 7 == 0) body += "The payment is overdue.\r\n";
    if (i % 10 == 3) {
        t += "Content-Type: text/html; charset=iso-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n";
        body = "<html><body style=3D\"font-family: Arial\"><p>" + body + "</p></body></html>\r\n";
    } else if (i % 20 == 17) {
        // A page alone inside a multipart, in Base64, with its picture: its words are the page's text.
        t += "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"r\"\r\n";
        const QByteArray page = QByteArray::fromStdString("<html><body><p>" + body + "</p><img src=\"cid:p\"></body></html>");
        std::string coded;
        const QByteArray b64 = page.toBase64();
        for (qsizetype at = 0; at < b64.size(); at += 76) coded += b64.mid(at, 76).toStdString() + "\r\n";
        body = "--r\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" + coded +
               "--r\r\nContent-Type: image/gif\r\nContent-ID: <p>\r\nContent-Transfer-Encoding: base64\r\n\r\n"
               "R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==\r\n--r--\r\n";
    } else if (i % 20 == 7) {
        t += "Content-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: base64\r\n";
        const QByteArray b64 = QByteArray::fromStdString(body).toBase64();
        body.clear();
        for (qsizetype at = 0; at < b64.size(); at += 76) body += b64.mid(at, 76).toStdString() + "\r\n";
    } else {
        t += "Content-Type: text/plain; charset=us-ascii\r\n";
    }
    return t + "X-Receive-Date: 2025-12-09 10:00:00\r\nX-Message-Read: 1\r\n\r\n" + body;
}

// Mail as most senders write it today: a quoted-printable plain part and the same text as HTML,
// UTF-8, lines wrapped with soft breaks, the odd entity.
std::string AlternativeMessage(int i) {
    std::string t = "Received: from relay.example.net by mx.example.org; Tue, 9 Dec 2025 10:00:00 +0000\r\n"
                    "From: Sender " + std::to_string(i) + " <sender" + std::to_string(i % 500) + "@example.com>\r\n"
                    "To: Bob <bob@example.org>\r\nSubject: " + std::string(i % 10 ? "Weekly report " : "Invoice ") +
                    std::to_string(i) + "\r\nDate: Tue, 9 Dec 2025 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
                    "Content-Type: multipart/alternative; boundary=\"b" + std::to_string(i) + "\"\r\n"
                    "X-Receive-Date: 2025-12-09 10:00:00\r\nX-Message-Read: 1\r\n\r\n";
    std::string plain, html = "<html><head><style>p { font-family: Arial; }</style></head><body>\r\n";
    for (int l = 0; l < 25; ++l) {
        const std::string line = "Some ordinary words of a message body, line " + std::to_string(l) + " =E2=80=93 caf=C3=A9.";
        plain += line + "=\r\n\r\n";
        html += "<p style=3D\"margin: 0\">" + line + " &nbsp;</p>=\r\n";
    }
    if (i % 7 == 0) {
        plain += "The payment is overdue.\r\n";
        html += "<p>The payment is <b>overdue</b>.</p>\r\n";
    }
    html += "</body></html>\r\n";
    const std::string b = "--b" + std::to_string(i);
    return t + b + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
           plain + b + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
           html + b + "--\r\n";
}

// A store, made once, with every folder's cache written: the mixed one, or one of mail as it is
// written today.
std::string MakeStore(QTemporaryDir& dir, std::string (*message)(int)) {
    QFile::copy(QStringLiteral(CORVEX_BIN_DIR "/libGlint2.so"), dir.filePath("libGlint2.so"));
    platform::SetProgramFolder(QFile::encodeName(dir.path()).toStdString());
    const std::string store = QFile::encodeName(dir.path()).toStdString() + "/Messages";
    modSubs::MessageStorePath = store;
    int n = 0;
    for (int f = 0; f < kFolders; ++f) {
        const QString path = dir.path() + "/Messages/Work/F" + QString::number(f);
        QDir().mkpath(path);
        for (int i = 0; i < kPerFolder; ++i, ++n) {
            QFile file(path + QString("/message %1 (100000-251209).eml").arg(n));
            file.open(QIODevice::WriteOnly);
            const std::string text = message(n);
            file.write(text.data(), qint64(text.size()));
        }
        clsCache cache;
        cache.FillCache(nullptr, "Temp", QFile::encodeName(path).toStdString());
        cache.WriteCache(true);
    }
    return store + "/Work";
}

// The store's folders become the program's and the store the program's own, as when the user
// works in it.
const std::string& Use(const std::string& root) {
    const std::string store = root.substr(0, root.rfind('/'));
    modSubs::MessageStorePath = store;
    platform::SetProgramFolder(store.substr(0, store.rfind('/')));
    return root;
}

const std::string& Store() {
    static QTemporaryDir dir;
    static const std::string root = MakeStore(dir, Message);
    return Use(root);
}

const std::string& AlternativeStore() {
    static QTemporaryDir dir;
    static const std::string root = MakeStore(dir, AlternativeMessage);
    return Use(root);
}

void Search(benchmark::State& state, const char* subject, const char* words) {
    const std::string& root = Store();
    long found = 0, examined = 0;
    for (auto _ : state) {
        mail_search::Searcher s;
        s.criteria = mail_search::Criteria::Read("", "", subject, words, "");
        s.Subfolders = true;
        found = 0;
        s.OnMatch = [&](const clsMessage&) { ++found; };
        s.SearchFolder(root);
        examined += s.Examined;
    }
    state.counters["found"] = double(found);
    state.counters["messages_per_s"] = benchmark::Counter(double(examined), benchmark::Counter::kIsRate);
}

void HeadersOnly(benchmark::State& state) { Search(state, "invoice", ""); }
void WithBodyWords(benchmark::State& state) { Search(state, "", "payment;overdue"); }

// One body word, searched by the window's walk and by grep over the same message files, one after
// the other in every round.
void BodyWordAgainstGrep(benchmark::State& state) {
    const std::string& root = state.range(0) ? AlternativeStore() : Store();
    const std::string grep = "grep -rli --include='*.eml' overdue '" + root + "' > /dev/null";
    SideBySide rounds;
    long found = 0;
    for (auto _ : state) {
        rounds.Round(
            state,
            [&] {
                mail_search::Searcher s;
                s.criteria = mail_search::Criteria::Read("", "", "", "overdue", "");
                s.Subfolders = true;
                found = 0;
                s.OnMatch = [&](const clsMessage&) { ++found; };
                s.SearchFolder(root);
            },
            [] {}, grep);
    }
    state.counters["found"] = double(found);
    rounds.Report(state, "search", "grep");
}

BENCHMARK(HeadersOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(WithBodyWords)->Unit(benchmark::kMillisecond)->Iterations(2);
// The same word through the search window as a user runs it: the rows listed, the window kept up
// to date while it searches.
void BodyWordThroughTheWindow(benchmark::State& state) {
    const std::string& root = state.range(0) ? AlternativeStore() : Store();
    const std::string store = root.substr(0, root.rfind('/'));
    long found = 0;
    for (auto _ : state) {
        auto* w = new frmSearch;
        w->DoSearch({store, root}, root);
        w->chkSubfolders->setChecked(true);
        w->txtMessage->setText("overdue");
        w->cmdSearch->click();
        found = w->listResults->topLevelItemCount();
        state.PauseTiming();
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["found"] = double(found);
}

// 0: the mixed store; 1: every message a quoted-printable plain and HTML pair.
BENCHMARK(BodyWordAgainstGrep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BodyWordThroughTheWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
