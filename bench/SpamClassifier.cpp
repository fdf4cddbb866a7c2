// bench-link: mail_filters testing
// Speed of the spam classifier: messages a second for scoring and for training on a few thousand
// generated messages, and the time to load and to rebuild a word table of 200,000 words.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mail/filters/SpamSettings.h"
#include "mail/filters/clsHashTable.h"
#include "mail/filters/frmBayesFilter.h"
#include "mail/model/clsMessage.h"
#include "testing/TempFolder.h"

namespace {

// Made on the first call and kept for the rest of the run, so every benchmark shares one
// application object; Folder calls this before any classifier is built.
QApplication& App() {
    static int argc = 1;
    static char name[] = "bench_spam";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A temporary folder for one benchmark, with the two libraries copied into it from the build's
// binary folder so the classifier finds them beside its files.
struct Folder {
    Folder() : dir(true) {
        App();
        for (const char* lib : {"libHash.so", "libGlint2.so"})
            QFile::copy(QStringLiteral(CORVEX_BIN_DIR "/") + QString::fromLatin1(lib),
                        QString::fromStdString(dir.file(lib)));
    }
    testing_support::TempFolder dir;
};

// Realistic-looking messages: varied senders, subjects, received paths, headers and links.
std::vector<std::string> MakeMessages(int n, unsigned seed) {
    // A fixed seed gives the same messages in every run; BM_Score trains on seed 2 and scores seed
    // 3, so the scored messages are not the ones it learned from.
    std::mt19937 rng(seed);
    const char* words[] = {"cheap", "meeting", "offer", "invoice", "project", "free", "update", "lunch",
                           "report", "winner", "account", "order", "notes", "deal", "friday", "review"};
    const char* hosts[] = {"example.com", "mail.test", "shop.biz", "news.info", "home.net", "corp.org"};
    // The element count comes from sizeof on a C array, so with the 16 words a pick is rng() % 16,
    // and with the 6 hosts it is rng() % 6.
    auto pick = [&](auto& arr) { return arr[rng() % (sizeof(arr) / sizeof(arr[0]))]; };
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        std::string subject = std::string(pick(words)) + " " + pick(words) + " " + std::to_string(rng() % 1000);
        std::string from = "User" + std::to_string(rng() % 300) + " <u" + std::to_string(rng() % 300) + "@" +
                           pick(hosts) + ">";
        std::string m = "Received: from m" + std::to_string(rng() % 50) + "." + pick(hosts) + " HELO relay." +
                        pick(hosts) + " by mx.home.net\r\n";
        m += "From: " + from + "\r\nTo: me@home.net\r\nSubject: " + subject + "\r\n";
        m += "X-Mailer: Mailer " + std::to_string(rng() % 9) + "\r\nContent-Type: text/plain\r\n\r\n";
        for (int l = 0; l < 20; ++l) {
            m += pick(words);
            m += " ";
            m += pick(words);
            if (l % 5 == 0) m += std::string(" http://www.") + pick(hosts) + "/page" + std::to_string(l);
            m += "\r\n";
        }
        out.push_back(std::move(m));
    }
    return out;
}

std::vector<std::unique_ptr<clsMessage>> Parse(const std::vector<std::string>& texts) {
    std::vector<std::unique_ptr<clsMessage>> out;
    for (const auto& t : texts) {
        auto m = std::make_unique<clsMessage>();
        m->CreateFromText(t, false);
        out.push_back(std::move(m));
    }
    return out;
}

// The messages are parsed once outside the timed loop. Each round builds a new classifier and
// trains it from nothing: odd indexes are marked junk and even ones not, 1,500 of each.
void BM_Train(benchmark::State& state) {
    Folder f;
    auto messages = Parse(MakeMessages(3000, 1));
    for (auto _ : state) {
        frmBayesFilter bayes;
        bayes.setFilterFolder(f.dir.path());
        for (size_t i = 0; i < messages.size(); ++i) {
            if (i % 2)
                bayes.AddToJunk(*messages[i]);
            else
                bayes.RemoveFromJunk(*messages[i]);
        }
    }
    // Items are messages trained, 3,000 per round.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(messages.size()));
}
BENCHMARK(BM_Train)->Unit(benchmark::kMillisecond);

void BM_Score(benchmark::State& state) {
    Folder f;
    auto training = Parse(MakeMessages(3000, 2));
    auto scored = Parse(MakeMessages(3000, 3));
    frmBayesFilter bayes;
    bayes.setFilterFolder(f.dir.path());
    for (size_t i = 0; i < training.size(); ++i) {
        if (i % 2)
            bayes.AddToJunk(*training[i]);
        else
            bayes.RemoveFromJunk(*training[i]);
    }
    // The word table is rebuilt from the training counts and then loaded before the timed loop, so
    // scoring reads a finished table and only the Spamminess calls are timed.
    bayes.RecreateWordHash();
    bayes.LoadWordHash();
    for (auto _ : state)
        for (auto& m : scored) benchmark::DoNotOptimize(bayes.Spamminess(*m, false));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scored.size()));
}
BENCHMARK(BM_Score)->Unit(benchmark::kMillisecond);

// A word table of 200,000 words on disk.
std::string WriteBigTable(const std::string& path) {
    clsHashTable t;
    t.InitHuge();
    t.NumberMails = 5000;
    // Values run from 0.01 to 0.99: i = 98 gives 99/100, and i = 99 wraps back to 1/100.
    for (int i = 0; i < 200000; ++i) t.InsertRecord("SUB*word" + std::to_string(i), float(i % 99 + 1) / 100.0f);
    t.WriteHashTable(path);
    return path;
}

// The table is written once before the loop; each round times only a fresh table loading it.
void BM_LoadTable200k(benchmark::State& state) {
    Folder f;
    const std::string path = WriteBigTable(f.dir.file("HashTable.dat"));
    for (auto _ : state) {
        clsHashTable t;
        t.LoadTable(path);
        benchmark::DoNotOptimize(t.HighWater);
    }
}
BENCHMARK(BM_LoadTable200k)->Unit(benchmark::kMillisecond);

void BM_RebuildTable200k(benchmark::State& state) {
    Folder f;
    // Count tables of 200,000 words each, half of them shared.
    for (const char* name : {"HashGood.dat", "HashBad.dat"}) {
        clsHashTable t;
        t.InitHuge();
        t.NumberMails = 5000;
        // Index 4 is 'G' in "HashGood.dat" and 'B' in "HashBad.dat". The good table gets word0 to
        // word199999 and the bad one word100000 to word299999, so words 100000 to 199999 appear in
        // both.
        const int offset = name[4] == 'G' ? 0 : 100000;
        // Counts run from 1 to 7.
        for (int i = 0; i < 200000; ++i) t.InsertRecord("SUB*word" + std::to_string(i + offset), float(i % 7 + 1));
        t.WriteHashTable(f.dir.file(name));
    }
    for (auto _ : state) {
        // No training happens here, so each round times only the rebuild from the two count files
        // written above.
        frmBayesFilter bayes;
        bayes.setFilterFolder(f.dir.path());
        bayes.RecreateWordHash();   // loads both count tables, builds and writes the word table
    }
}
BENCHMARK(BM_RebuildTable200k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
