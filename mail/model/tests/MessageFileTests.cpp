// Message files: unique names, reading whole or headers only, and saving without ever losing mail.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <random>

#include "mail/model/clsMessage.h"
#include "mail/model/modAttachments.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/TextBits.h"
#include "mail/model/modSubs.h"
#include "mail/model/tests/LongHeaderMail.h"
#include "mail/model/tests/StoreTestSupport.h"
#include "platform/FolderReads.h"
#include "testing/FileFaults.h"

using namespace store_testing;
using namespace long_header_mail;
using modLoadSaveMsg::ReadFullMessage;
using modLoadSaveMsg::ReadMessageHeaders;
using modLoadSaveMsg::SaveMessage;
using modSubs::GetUnusedFilename;

namespace {
const QDateTime kStamp(QDate(2024, 1, 31), QTime(15, 30, 45));

struct FixedClock {
    FixedClock() { platform::SetFixedNow(kStamp); }
    ~FixedClock() { platform::SetFixedNow(std::nullopt); }
};
}  // namespace

TEST(UnusedFilename, NameCarriesCleanedSubjectStampCounterAndReadState) {
    FixedClock clock;
    const std::string inbox = ProgramDir() + "/Mail/Inbox";
    WriteFile(inbox + "/keep.txt", "x");
    EXPECT_EQ(GetUnusedFilename(true, inbox, "Re: Hello (was: Hi)", ".eml"), inbox + "/re hello (153045-240131).eml");
    EXPECT_EQ(GetUnusedFilename(false, inbox + "/", "Re: Hello (was: Hi)", ".eml"),
              inbox + "/RE HELLO (153045-240131).EML");
    // Taken in either case: the counter follows the stamp after a space.
    WriteFile(inbox + "/RE HELLO (153045-240131).EML", "x");
    EXPECT_EQ(GetUnusedFilename(true, inbox, "Re: Hello", ".eml"), inbox + "/re hello (153045-240131) 1.eml");
    WriteFile(inbox + "/re hello (153045-240131) 1.eml", "x");
    EXPECT_EQ(GetUnusedFilename(true, inbox, "Re: Hello", "eml"), inbox + "/re hello (153045-240131) 2.eml");
}

// Messages of one subject stored one after another in one second, read and unread mixed: each name
// is the next counter of that second, and finding it takes at most one look through the folder,
// however many names the second already took, even where no look can be kept (the folder's time says
// it may still change). A name held in other capitals is as taken as its own, and a name handed out
// but never written is handed out again.
TEST(UnusedFilename, OneSubjectInOneSecondTakesOneLookPerName) {
    FixedClock clock;
    const std::string box = ProgramDir() + "/Mail/Busy";
    WriteFile(box + "/keep.txt", "x");
    const std::string stem = "weekly report (153045-240131)";
    auto upper = [](std::string s) {
        for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    std::uint64_t most = 0;
    for (int i = 0; i < 60; ++i) {
        const bool read = i % 3 == 0;
        const std::string name = stem + (i ? " " + std::to_string(i) : std::string()) + ".eml";
        const std::uint64_t before = platform::FolderReads();
        ASSERT_EQ(GetUnusedFilename(read, box, "Weekly report", ".eml"), box + "/" + (read ? name : upper(name)));
        most = std::max(most, platform::FolderReads() - before);
        WriteFile(box + "/" + (read ? name : upper(name)), "x");
        // A folder time ahead of the clock: what was seen of its names is never kept.
        const timespec ahead[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, box.c_str(), ahead, 0), 0);
    }
    EXPECT_LE(most, 1u);

    EXPECT_EQ(GetUnusedFilename(true, box, "Weekly report", ".eml"), box + "/" + stem + " 60.eml");
    EXPECT_EQ(GetUnusedFilename(false, box, "Weekly report", ".eml"), box + "/" + upper(stem + " 60.eml"));
    // Another folder, or another subject, starts from the first free counter of its own.
    EXPECT_EQ(GetUnusedFilename(true, box, "Other", ".eml"), box + "/other (153045-240131).eml");
    EXPECT_EQ(GetUnusedFilename(true, ProgramDir(), "Weekly report", ".eml"), ProgramDir() + "/" + stem + ".eml");
}

TEST(UnusedFilename, BaseNamesAndExtensions) {
    FixedClock clock;
    const std::string f = ProgramDir();
    struct Case {
        std::string base, ext, name;
    } cases[] = {
        {"!!! ???", ".eml", "message (153045-240131).eml"},
        {"", ".eml", "message (153045-240131).eml"},
        {"Caf\xE9 au lait", ".eml", "caf au lait (153045-240131).eml"},
        {"Offer", "eml", "offer (153045-240131).eml"},
        {"Offer", "", "offer (153045-240131)"},
        {"../../etc/passwd", ".eml", "etcpasswd (153045-240131).eml"},
    };
    for (const Case& c : cases) EXPECT_EQ(GetUnusedFilename(true, f, c.base, c.ext), f + "/" + c.name) << c.base;
}

TEST(MessageFileRead, MissingAndEmptyFilesGiveAnEmptyRecord) {
    const std::string empty = ProgramDir() + "/EMPTY.EML";
    WriteFile(empty, "");
    for (const std::string& path : {ProgramDir() + "/none.eml", empty}) {
        for (bool headerOnly : {true, false}) {
            auto m = modLoadSaveMsg::ReadMessage(path, headerOnly);
            ASSERT_TRUE(m);
            EXPECT_EQ(m->Filename(), "");
            EXPECT_EQ(m->Headers(), "");
            EXPECT_EQ(m->Subject(), "");
        }
    }
}

TEST(MessageFileRead, HeaderOnlyReadsTheFirstTenThousandBytes) {
    // A long body: headers and their values only.
    const std::string path = ProgramDir() + "/BIG.EML";
    WriteFile(path, MessageText("Big", "X-Receive-Date: 2025-12-09 10:00:00\r\n", std::string(50000, 'b')));
    auto h = ReadMessageHeaders(path);
    EXPECT_EQ(h->Subject(), "Big");
    EXPECT_EQ(h->From(), "Ann <ann@example.org>");
    EXPECT_EQ(h->ReceiveDate(), "2025-12-09 10:00:00");
    EXPECT_EQ(h->MessageBody().find("bbb"), std::string::npos);
    EXPECT_EQ(h->Filename(), path);
    auto full = ReadFullMessage(path);
    EXPECT_NE(full->MessageBody().find(std::string(1000, 'b')), std::string::npos);

    // Headers running past the limit: the parser still gets a header block to work on.
    const std::string longHead = ProgramDir() + "/LONG.EML";
    WriteFile(longHead, "Subject: Long\r\nX-Pad: " + std::string(12000, 'p') + "\r\n\r\nbody");
    EXPECT_EQ(ReadMessageHeaders(longHead)->Subject(), "Long");

    // Line feeds alone: every one becomes CR LF, so the headers are still found.
    const std::string lf = ProgramDir() + "/LF.EML";
    WriteFile(lf, "Subject: Unix\nFrom: u@x.org\n\nbody\n");
    auto u = ReadMessageHeaders(lf);
    EXPECT_EQ(u->Subject(), "Unix");
    EXPECT_EQ(u->From(), "u@x.org");
}

// A header block runs as long as it runs: read for its headers, a message gives the sender and the
// subject that stand after 12 to 900 KB of other fields, as the whole read gives them, in CR LF and
// in LF, a 3 MB body behind it or not; a header block that ends right where a read step ends too.
// Past the bound no real header reaches, the fields within it are read.
TEST(MessageFileRead, HeaderOnlyReadsTheWholeHeaderBlockHoweverLong) {
    const std::string& bigBody = BigBody();
    // A field that makes the blank line after the header begin `at` bytes into the file.
    auto endingAt = [](size_t at) {
        const std::string tail = "From: Ann <ann@example.org>\r\nSubject: Plans for May\r\n";
        return "X-Pad: " + std::string(at - tail.size() - 9, 'p') + "\r\n" + tail;
    };
    const struct {
        const char* name;
        std::string text;
        bool bodyIsBig = false;   // its size, which the file gives, is 3 MB and more
    } cases[] = {
        {"a short header", LongHeaderMessage("", "Hello.\r\n")},
        {"a thread's references, 12 KB", LongHeaderMessage(LongReferences(12 << 10), "Hello.\r\n")},
        {"many relays, 16 KB", LongHeaderMessage(ManyRelays(16 << 10), "Hello.\r\n")},
        {"two hosted tenants, 18 KB, and a 3 MB body", LongHeaderMessage(TwoTenants(18 << 10), bigBody), true},
        {"relays, 40 KB, and a 3 MB body", LongHeaderMessage(ManyRelays(40 << 10), bigBody), true},
        {"900 KB of relays", LongHeaderMessage(ManyRelays(900 << 10), "Hello.\r\n")},
        {"the blank line across the first step", endingAt(modLoadSaveMsg::kHeaderBytes - 1) + "\r\n" + bigBody, true},
        {"the blank line right after the first step", endingAt(modLoadSaveMsg::kHeaderBytes) + "\r\n" + bigBody, true},
        {"the header lines ending in the second step", endingAt(14000) + "\r\nHello.\r\n"},
        {"a stray line, then a long header", "Subject: Plans for May\r\nand June\r\n" + ManyRelays(20 << 10) +
                                                 "From: Ann <ann@example.org>\r\n\r\nHello.\r\n"},
        {"no blank line, a long letter after the fields",
         "From: Ann <ann@example.org>\r\nSubject: Plans for May\r\nHello Bob,\r\n" + bigBody, true},
    };
    const std::string path = ProgramDir() + "/LONGHEAD.EML";
    for (const auto& c : cases)
        for (const bool lf : {false, true}) {
            const std::string label = std::string(c.name) + (lf ? " (LF)" : " (CR LF)");
            const std::string written = lf ? mail_text::ReplaceAll(c.text, "\r\n", "\n") : c.text;
            WriteFile(path, written);
            auto h = ReadMessageHeaders(path);
            EXPECT_EQ(h->From(), "Ann <ann@example.org>") << label;
            EXPECT_TRUE(h->Subject() == "Plans for May" || h->Subject() == "Plans for May and June") << label << ": " << h->Subject();
            EXPECT_EQ(h->Headers().find("A line of the body"), std::string::npos) << label;
            EXPECT_EQ(h->MessageBody().find("A line of the body"), std::string::npos) << label;
            if (c.bodyIsBig) EXPECT_EQ(h->Size(), float(std::nearbyint(double(written.size()) / 1024))) << label;
            auto full = ReadFullMessage(path);
            EXPECT_EQ(full->Subject(), h->Subject()) << label;
            EXPECT_TRUE(full->Headers() == h->Headers()) << label;   // too long to print
        }

    // The program's own lines, which join the end of the header block, are read too: the read state,
    // tags and receive date that the list, the archive and the import go by.
    WriteFile(path, LongHeaderMessage(TwoTenants(18 << 10), bigBody));
    const FixedClock clock;   // the receive date the saved file's own line holds
    auto stored = ReadFullMessage(path);
    stored->setRead(true);
    stored->setTags("work");
    ASSERT_TRUE(SaveMessage(*stored));
    auto own = ReadMessageHeaders(stored->Filename());
    EXPECT_TRUE(own->Read());
    EXPECT_EQ(own->Tags(), "work");
    EXPECT_EQ(own->ReceiveDate(), "2024-01-31 15:30:45");
    EXPECT_EQ(own->Subject(), "Plans for May");

    // Past the bound: the fields within it.
    WriteFile(path, "From: Ann <ann@example.org>\r\n" + ManyRelays(modLoadSaveMsg::kHeaderBound + 4096) +
                        "Subject: Beyond the bound\r\n\r\nHello.\r\n");
    auto beyond = ReadMessageHeaders(path);
    EXPECT_EQ(beyond->From(), "Ann <ann@example.org>");
    EXPECT_EQ(beyond->Subject(), "");
    EXPECT_NE(beyond->Received().find("from relay100.example.test"), std::string::npos);
}

// Read in steps, a header block ends where it ends in the whole text, however the steps cut its
// lines and line ends: random texts of fields, folds, stray lines, boundary and empty lines, in CR
// LF, LF and CR alone, with lines long enough that the steps fall everywhere.
TEST(MessageFileRead, AHeaderReadInStepsEndsWhereTheWholeTextsHeaderEnds) {
    std::mt19937 random(77);
    const std::vector<std::string> lines = {"Subject: x", "X-Field: y", "Received: from a", "Time: 10am", "From: a",
                                            "Subject: again", " folded", "\tfolded", "a stray line", ">From b",
                                            "--boundary", "", "Content-Type: text/plain;", "charset=utf-8"};
    const std::vector<std::string> ends = {"\r\n", "\n", "\r"};
    int past = 0;   // headers that end past the first step
    for (int round = 0; round < 1000; ++round) {
        std::string text;
        const bool oneEnd = round % 2 == 0;
        const std::string& end = ends[random() % ends.size()];
        while (text.size() < 20000 + random() % 60000) {
            const std::string& line = lines[random() % lines.size()];
            // Mostly fields, so that headers run long; a long value makes the steps fall anywhere.
            // Half the texts have short lines, so that a line end falls on a step's edge.
            const bool shortLines = round % 4 < 2;
            const std::string& chosen = random() % (shortLines ? 300 : 12) == 0 ? line : lines[random() % 3];
            text += chosen;
            if (!chosen.empty() && random() % (shortLines ? 40 : 4) == 0) text += " " + std::string(random() % 4000, 'v');
            text += oneEnd ? end : ends[random() % ends.size()];
        }
        const modLoadSaveMsg::HeaderText got = modLoadSaveMsg::ReadHeaderText(
            [&](std::int64_t at, char* into, size_t count) -> Result<size_t> {
                const size_t n = std::min(count, text.size() - size_t(at));
                std::memcpy(into, text.data() + at, n);
                return n;
            },
            std::int64_t(text.size()));
        const std::optional<mail_text::HeaderBlockEnd> whole = mail_text::FindHeaderBlockEnd(text);
        ASSERT_EQ(got.end.has_value(), whole.has_value()) << round;
        if (!whole) continue;
        past += whole->lines > size_t(modLoadSaveMsg::kHeaderBytes);
        EXPECT_EQ(got.end->lines, whole->lines) << round;
        EXPECT_TRUE(got.end->body == whole->body || got.end->body == got.text.size()) << round;
        EXPECT_EQ(got.text, text.substr(0, got.text.size())) << round;
    }
    EXPECT_GT(past, 300);
}

// Files that never end their header block: one line of 3 MB without a line end, and 3 MB of fields.
// A header read stops at the bound with what it read as the header, its fields whole.
TEST(MessageFileRead, HeaderReadOfAHeaderThatNeverEndsStopsAtTheBound) {
    const std::string path = ProgramDir() + "/ENDLESS.EML";
    WriteFile(path, "Subject: One line " + std::string(3u << 20, 'x'));
    auto line = ReadMessageHeaders(path);
    EXPECT_EQ(line->Subject().substr(0, 9), "One line ");
    EXPECT_EQ(line->Subject().size(), size_t(modLoadSaveMsg::kHeaderBound) - 9);

    std::string fields = "Subject: Fields\r\n";
    for (int i = 0; fields.size() < 3u << 20; ++i) fields += "X-Field-" + std::to_string(i) + ": value\r\n";
    WriteFile(path, fields);
    auto many = ReadMessageHeaders(path);
    EXPECT_EQ(many->Subject(), "Fields");
    EXPECT_LE(many->Headers().size(), size_t(modLoadSaveMsg::kHeaderBound));
    EXPECT_EQ(many->Headers().substr(many->Headers().size() - 7), ": value");
}

// A header read reads the header block and no more of the body than it must: the first step of a
// file, its header in steps each as long as all before it, and the start of the body where raw 8-bit
// header text reads in the charset named there.
TEST(MessageFileRead, HeaderOnlyReadsNoMoreThanItsHeaderBlock) {
    std::string body;
    while (body.size() < 3u << 20) body += "<p>A line of the body.</p>\r\n";
    const struct {
        const char* name;
        std::string header;
        size_t most;   // bytes it may read
    } cases[] = {
        {"a short header", "Subject: Short\r\n", size_t(modLoadSaveMsg::kHeaderBytes)},
        {"two hosted tenants", TwoTenants(18 << 10) + "Subject: Tenants\r\n", 2 * (18u << 10) + 4096},
        {"900 KB of relays", ManyRelays(900 << 10) + "Subject: Relays\r\n", size_t(modLoadSaveMsg::kHeaderBound)},
        {"raw 8-bit text", ManyRelays(20 << 10) + "Subject: Caf\xE9\r\nContent-Type: text/html\r\n",
         2 * (20u << 10) + 8192 + 4096},
    };
    for (const auto& c : cases) {
        const std::string text = c.header + "\r\n<html><head><meta charset=\"iso-8859-1\"></head>\r\n" + body;
        size_t read = 0;
        const modLoadSaveMsg::HeaderText got = modLoadSaveMsg::ReadHeaderText(
            [&](std::int64_t at, char* into, size_t count) -> Result<size_t> {
                const size_t n = std::min(count, text.size() - size_t(at));
                std::memcpy(into, text.data() + at, n);
                read += n;
                return n;
            },
            std::int64_t(text.size()));
        EXPECT_FALSE(got.failure) << c.name;
        EXPECT_LE(read, c.most) << c.name;
        ASSERT_TRUE(got.end) << c.name;
        EXPECT_EQ(got.text.substr(0, got.end->lines + 2), c.header) << c.name;
    }
    // Its raw subject reads in the charset the page names, as the whole message does.
    const std::string path = ProgramDir() + "/RAW.EML";
    WriteFile(path, ManyRelays(20 << 10) + "Subject: Caf\xE9\r\nContent-Type: text/html\r\n\r\n"
                    "<html><head><meta charset=\"iso-8859-1\"></head>\r\n" + body);
    EXPECT_EQ(ReadMessageHeaders(path)->Subject(), "Caf\xC3\xA9");
    EXPECT_EQ(ReadFullMessage(path)->Subject(), "Caf\xC3\xA9");
}

// A message saved by a Linux program ends its lines in LF alone: read whole, it shows everything the
// header read already showed, and its attachment keeps its exact bytes. The file itself is left as
// it came until the program writes it again.
TEST(MessageFileRead, FileWithLfLineEndsReadsWholeWithItsAttachment) {
    const std::string source = ReadFile(CORVEX_TEST_DATA "/foreign/lf-multipart-attachment.eml");
    ASSERT_NE(source.find("\n\n"), std::string::npos);
    ASSERT_EQ(source.find('\r'), std::string::npos);
    const std::string path = ProgramDir() + "/Mail/Inbox/PHOTOS.EML";
    WriteFile(path, source);

    auto m = ReadFullMessage(path);
    EXPECT_EQ(m->From(), "Ines Varga <ines.varga@mail.example>");
    EXPECT_EQ(m->Subject(), "Photos from the trip");
    EXPECT_EQ(m->MessageID(), "<trip-0711@mail.example>");
    ASSERT_EQ(m->MimePartCount(), 2);
    EXPECT_EQ(m->MimePart(1).ContentType, "text/plain");
    EXPECT_EQ(m->MimePart(1).Content,
              "Hi Tomas,\r\n\r\nhere is the picture from the harbour. Gr\xC3\xBC\xC3\x9F" "e from the coast!\r\n\r\nInes");
    EXPECT_TRUE(m->HasAttachment());
    EXPECT_EQ(m->AttachmentFilenames(), "harbour.bin * ");
    std::string bytes = "\x89PNG\r\n\x1A\n";
    bytes += std::string("\0\xFF\n\r", 4);
    for (int i = 0; i < 256; ++i) bytes.push_back(char(i));
    modAttachments::WriteFile(ProgramDir() + "/harbour.bin", m->MimePart(2).Content, m->MimePart(2).Encoding);
    EXPECT_EQ(ReadFile(ProgramDir() + "/harbour.bin"), bytes);
    EXPECT_NE(m->StrippedBody.find("picture from the harbour"), std::string::npos);
    EXPECT_EQ(ReadFile(path), source);

    // The header read agrees, and a body that mixes in CR LF lines changes nothing.
    WriteFile(path, source + "trailer written later\r\n");
    auto h = ReadMessageHeaders(path);
    EXPECT_EQ(h->Subject(), "Photos from the trip");
    EXPECT_EQ(h->From(), "Ines Varga <ines.varga@mail.example>");
    EXPECT_EQ(ReadFullMessage(path)->MimePartCount(), 2);

    // Saved again (marked read), the message is stored in mail's CR LF form and reads the same.
    m->setRead(true);
    ASSERT_TRUE(SaveMessage(*m));
    const std::string stored = ReadFile(m->Filename());
    EXPECT_EQ(stored.find("\n\n"), std::string::npos);
    EXPECT_EQ(ReadFullMessage(m->Filename())->MimePart(2).Content, m->MimePart(2).Content);
}

// A message in CR LF keeps every byte of its parts, bare LFs and CRs of a binary part included.
TEST(MessageFileRead, FileWithCrLfLineEndsKeepsBinaryPartBytes) {
    const std::string binary = std::string("a\nb\rc\r\n\n\0z", 10);
    const std::string path = ProgramDir() + "/BIN.EML";
    WriteFile(path, MessageText("Bin", "Content-Type: multipart/mixed; boundary=\"b\"\r\n",
                                "--b\r\nContent-Type: text/plain\r\n\r\nsee\r\n"
                                "--b\r\nContent-Type: application/octet-stream; name=x.bin\r\n"
                                "Content-Transfer-Encoding: binary\r\n\r\n" + binary + "\r\n--b--\r\n"));
    auto m = ReadFullMessage(path);
    ASSERT_EQ(m->MimePartCount(), 2);
    EXPECT_EQ(m->MimePart(2).Content, binary);
}

TEST(MessageFileRead, SizeDateAndFileDateComeFromTheFile) {
    const QDateTime when(QDate(2024, 3, 5), QTime(7, 8, 9));
    struct Case {
        size_t bytes;
        float kb;
    } cases[] = {{1, 1}, {511, 1}, {512, 1}, {1535, 1}, {1536, 2}, {2560, 2}, {2561, 3}};
    for (const Case& c : cases) {
        const std::string path = ProgramDir() + "/S" + std::to_string(c.bytes) + ".EML";
        std::string text = "Subject: s\r\n\r\n";
        text.resize(c.bytes < text.size() ? text.size() : c.bytes, 'x');
        if (c.bytes < 14) text = std::string(c.bytes, 'x');
        WriteFile(path, text);
        SetMtime(path, when);
        auto m = ReadFullMessage(path);
        EXPECT_EQ(m->Size(), c.kb) << c.bytes;
        EXPECT_EQ(m->ReceiveDate(), "2024-03-05 07:08:09") << c.bytes;
        EXPECT_EQ(m->FileDate, when) << c.bytes;
    }
}

TEST(MessageFileSave, DownloadedMessageGetsItsNameAndOwnHeaders) {
    FixedClock clock;
    Store store;
    clsMessage m;
    m.CreateFromText(MessageText("Quarterly report"), false);
    m.setFilename(GetUnusedFilename(false, modSubs::InboxPath, m.Subject(), ".eml"));
    ASSERT_TRUE(SaveMessage(m));
    EXPECT_EQ(Names(modSubs::InboxPath), std::vector<std::string>{"QUARTERLY REPORT (153045-240131).EML"});
    const std::string saved = ReadFile(modSubs::InboxPath + "/QUARTERLY REPORT (153045-240131).EML");
    EXPECT_NE(saved.find("X-Receive-Date: 2024-01-31 15:30:45\r\n"), std::string::npos);
    EXPECT_NE(saved.find("X-Message-Tags: \r\n"), std::string::npos);
    EXPECT_EQ(saved.find("X-Message-Read"), std::string::npos);
    EXPECT_NE(saved.find("\r\n\r\nHello there.\r\n"), std::string::npos);
    EXPECT_EQ(m.FileDate.isValid(), true);

    // Marking it read renames the one file to lower case and records the state inside.
    auto back = ReadFullMessage(m.Filename());
    back->setRead(true);
    ASSERT_TRUE(SaveMessage(*back));
    EXPECT_EQ(Names(modSubs::InboxPath), std::vector<std::string>{"quarterly report (153045-240131).eml"});
    const std::string read = ReadFile(modSubs::InboxPath + "/quarterly report (153045-240131).eml");
    EXPECT_NE(read.find("X-Message-Read: 1\r\n"), std::string::npos);
    EXPECT_EQ(read.find("X-Receive-Date", read.find("X-Receive-Date") + 1), std::string::npos);

    // And back to unread: upper case again, still one file.
    auto again = ReadFullMessage(modSubs::InboxPath + "/quarterly report (153045-240131).eml");
    EXPECT_TRUE(again->Read());
    again->setRead(false);
    ASSERT_TRUE(SaveMessage(*again));
    EXPECT_EQ(Names(modSubs::InboxPath), std::vector<std::string>{"QUARTERLY REPORT (153045-240131).EML"});
}

// A download stores new messages inside a durable batch: each lands whole under its own name (the
// folder spelled in any case), never on a name another file holds, and carries its file's date.
TEST(MessageFileSave, InADownloadBatchNewMessagesGetTheirOwnNamesAndTheirFilesDates) {
    Store store;
    const std::string inbox = modSubs::InboxPath;
    WriteFile(inbox + "/TAKEN.EML", MessageText("Earlier"));
    std::string spelled = inbox;
    spelled.replace(spelled.size() - 5, 5, "INBOX");
    modLoadSaveMsg::BeginDurableBatch();
    struct Case {
        std::string name, stored;
    } cases[] = {
        {spelled + "/NEW.EML", "NEW.EML"},
        {inbox + "/new.eml", "NEW 1.EML"},       // the first one holds it (unread: upper case)
        {spelled + "/taken.eml", "TAKEN 1.EML"},  // a file that was there before
    };
    for (const Case& c : cases) {
        clsMessage m;
        m.CreateFromText(MessageText("Batch " + c.stored), false);
        m.setFilename(c.name);
        ASSERT_TRUE(SaveMessage(m)) << c.name;
        const std::string file = inbox + "/" + c.stored;
        EXPECT_NE(ReadFile(file).find("Subject: Batch " + c.stored), std::string::npos) << c.name;
        ASSERT_TRUE(platform::Stat(file).has_value()) << c.name;
        EXPECT_EQ(m.FileDate, platform::Stat(file)->modified) << c.name;
    }
    ASSERT_TRUE(modLoadSaveMsg::SyncPending().ok());
    EXPECT_EQ(Names(inbox), (std::vector<std::string>{"NEW 1.EML", "NEW.EML", "TAKEN 1.EML", "TAKEN.EML"}));
    EXPECT_NE(ReadFile(inbox + "/TAKEN.EML").find("Subject: Earlier"), std::string::npos);
}

TEST(MessageFileSave, EmptyTextNeverReplacesAStoredMessage) {
    Store store;
    TestLog log;
    // A record without text (as one read back from a cache) over an existing file.
    const std::string path = modSubs::InboxPath + "/OLD (1).EML";
    WriteFile(path, MessageText("Old"));
    clsMessage bare;
    bare.setFilename(path);
    bare.setRead(true);
    EXPECT_FALSE(SaveMessage(bare));
    EXPECT_EQ(ReadFile(path), MessageText("Old"));
    EXPECT_EQ(Names(modSubs::InboxPath), std::vector<std::string>{"OLD (1).EML"});

    clsMessage none;
    none.setFilename(modSubs::InboxPath + "/NEW.EML");
    EXPECT_FALSE(SaveMessage(none));
    EXPECT_FALSE(Exists(modSubs::InboxPath + "/NEW.EML"));
    EXPECT_NE(log.Text().find("Erasing zero-sized email file"), std::string::npos);
}

TEST(MessageFileSave, FailedWriteKeepsTheOldFileAndSaysSo) {
    Store store;
    TestLog log;
    const std::string path = modSubs::InboxPath + "/KEEP.EML";
    WriteFile(path, MessageText("Keep"));
    auto m = ReadFullMessage(path);
    m->setRead(true);
    struct Case {
        platform::FileOp op;
        int err;
    } cases[] = {{platform::FileOp::Open, EACCES}, {platform::FileOp::Write, ENOSPC}, {platform::FileOp::Rename, EIO}};
    for (const Case& c : cases) {
        testing_support::FileFaults faults;
        faults.fail(c.op, modSubs::InboxPath, c.err);
        EXPECT_FALSE(SaveMessage(*m)) << int(c.op);
        faults.clear();
        EXPECT_EQ(ReadFile(path), MessageText("Keep")) << int(c.op);
        EXPECT_EQ(Names(modSubs::InboxPath), std::vector<std::string>{"KEEP.EML"}) << int(c.op);
    }
    EXPECT_NE(log.Text().find("of module modLoadSaveMsg"), std::string::npos);
    // Without faults the same record saves.
    EXPECT_TRUE(SaveMessage(*m));
    EXPECT_EQ(Names(modSubs::InboxPath), std::vector<std::string>{"keep.eml"});
}

TEST(MessageFileSave, HeaderOnlyRecordNeverCutsTheStoredMessageShort) {
    Store store;
    const std::string path = modSubs::InboxPath + "/WHOLE.EML";
    WriteFile(path, MessageText("Whole", {}, "The body that must stay.\r\n"));
    auto h = ReadMessageHeaders(path);
    h->setRead(true);
    EXPECT_FALSE(SaveMessage(*h));
    EXPECT_EQ(ReadFile(path), MessageText("Whole", {}, "The body that must stay.\r\n"));
}

// Two messages whose file names differ only in case, as another program or an older copy leaves
// them: changing one never writes over the other.
TEST(MessageFileSave, NamesThatDifferOnlyInCaseAreTwoMessages) {
    Store store;
    const std::string inbox = modSubs::InboxPath;
    const std::string lower = inbox + "/hello.eml", upper = inbox + "/HELLO.EML";
    WriteFile(lower, MessageText("Lower", "X-Message-Read: 1\r\n"));
    WriteFile(upper, MessageText("Upper"));

    // A save that keeps the read state writes the record's own file only.
    auto up = ReadFullMessage(upper);
    up->setTags("kept");
    ASSERT_TRUE(SaveMessage(*up));
    EXPECT_NE(ReadFile(upper).find("X-Message-Tags: kept"), std::string::npos);
    EXPECT_EQ(ReadFile(lower), MessageText("Lower", "X-Message-Read: 1\r\n"));

    // The read-state rename of one onto the other's name takes an unused name instead.
    auto low = ReadFullMessage(lower);
    low->setRead(false);
    ASSERT_TRUE(SaveMessage(*low));
    EXPECT_EQ(Names(inbox), (std::vector<std::string>{"HELLO 1.EML", "HELLO.EML"}));
    EXPECT_EQ(low->Filename(), inbox + "/HELLO 1.EML");
    EXPECT_NE(ReadFile(inbox + "/HELLO 1.EML").find("Subject: Lower"), std::string::npos);
    EXPECT_NE(ReadFile(upper).find("Subject: Upper"), std::string::npos);
    // Saved again, the record still reaches its own new file.
    low->setTags("again");
    ASSERT_TRUE(SaveMessage(*low));
    EXPECT_NE(ReadFile(inbox + "/HELLO 1.EML").find("X-Message-Tags: again"), std::string::npos);
    EXPECT_EQ(ReadFile(upper).find("again"), std::string::npos);

    // A new record never lands on a file that holds its name in another case.
    clsMessage fresh;
    fresh.CreateFromText(MessageText("Fresh"), false);
    fresh.setFilename(inbox + "/hello.EML");
    ASSERT_TRUE(SaveMessage(fresh));
    EXPECT_EQ(Names(inbox), (std::vector<std::string>{"HELLO 1.EML", "HELLO 2.EML", "HELLO.EML"}));
    EXPECT_NE(ReadFile(upper).find("Subject: Upper"), std::string::npos);

    // Case-blind lookup still finds a record's own file when no file has its exact name.
    WriteFile(inbox + "/Other.eml", MessageText("Other"));
    auto other = ReadFullMessage(inbox + "/OTHER.EML");
    ASSERT_EQ(other->Subject(), "Other");
    other->setRead(true);
    ASSERT_TRUE(SaveMessage(*other));
    EXPECT_EQ(Names(inbox), (std::vector<std::string>{"HELLO 1.EML", "HELLO 2.EML", "HELLO.EML", "other.eml"}));
}

TEST(MessageFileSave, LongSubjectsAreCutToTheFileSystemsLimit) {
    FixedClock clock;
    Store store;
    TestLog log;
    const std::string subject(300, 'x');
    clsMessage m;
    m.CreateFromText(MessageText(subject), false);
    m.setFilename(GetUnusedFilename(false, modSubs::InboxPath, m.Subject(), ".eml"));
    const std::string name = m.Filename().substr(modSubs::InboxPath.size() + 1);
    EXPECT_EQ(name.size(), 255u);
    EXPECT_EQ(name.substr(name.size() - 20), " (153045-240131).EML");
    ASSERT_TRUE(SaveMessage(m));
    EXPECT_TRUE(Exists(m.Filename()));
    EXPECT_NE(log.Text().find("Name too long for a file, cut to "), std::string::npos);

    // The next one in the same second keeps its counter within the limit.
    const std::string next = GetUnusedFilename(false, modSubs::InboxPath, subject, ".eml");
    const std::string nextName = next.substr(modSubs::InboxPath.size() + 1);
    EXPECT_EQ(nextName.size(), 255u);
    EXPECT_EQ(nextName.substr(nextName.size() - 22), " (153045-240131) 1.EML");

    // A name over the limit that reaches the file system anyway is reported as what it is.
    clsMessage tooLong;
    tooLong.CreateFromText(MessageText("Long"), false);
    tooLong.setFilename(modSubs::InboxPath + "/" + std::string(300, 'Y') + ".EML");
    EXPECT_FALSE(SaveMessage(tooLong));
    EXPECT_NE(log.Text().find("File name too long (52)"), std::string::npos);
}
