// Printing messages: the page layout step by step on a recording printer, and whole jobs to PDF.
#include <QFile>
#include <QRegularExpression>

#include "EditorTestSupport.h"
#include "mail/editor/PrintSurface.h"
#include "mail/editor/modPrintEmail.h"
#include "mail/model/clsMessage.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "shared/ui/mSHAREDPrinters.h"

using editor_testing::Program;

namespace {

// One piece of text as the recorder saw it, taken just before it was handed on: where the current
// position stood, and the size and boldness the recorder last set.
struct Printed {
    std::string text;
    double x, y, size;
    bool bold;
    // Taken with TextWidth before the base class prints, so it uses whatever font the overrides
    // last passed on.
    double width;   // as measured in the font it was printed in
};
// A ruled line's two end points, as passed to Line.
struct Ruled {
    double x1, y1, x2, y2;
};

// The real printer's measures, with every step written down.
class Recorder : public QtPrintSurface {
public:
    // Each override notes the step and then passes it on unchanged, so the layout is the real
    // surface's own and only the record is added.
    void SetFont(const std::string& name, double points, bool bold) override {
        size_ = points;
        bold_ = bold;
        QtPrintSurface::SetFont(name, points, bold);
    }
    void SetFontSize(double points) override {
        size_ = points;
        QtPrintSurface::SetFontSize(points);
    }
    void SetBold(bool bold) override {
        bold_ = bold;
        QtPrintSurface::SetBold(bold);
    }
    // Empty text is passed on but not recorded, so Find and the tests' loops never see an empty
    // piece.
    void Print(const std::string& text, bool endLine) override {
        if (!text.empty()) printed.push_back({text, CurrentX, CurrentY, size_, bold_, TextWidth(text)});
        QtPrintSurface::Print(text, endLine);
    }
    void Line(double x1, double y1, double x2, double y2) override {
        lines.push_back({x1, y1, x2, y2});
        QtPrintSurface::Line(x1, y1, x2, y2);
    }
    void NewPage() override {
        ++pages;
        QtPrintSurface::NewPage();
    }
    // Gives the first piece whose text matches exactly, or nullptr. The pointer is into printed
    // and holds only while nothing more is printed.
    const Printed* Find(const std::string& text) const {
        for (const Printed& p : printed)
            if (p.text == text) return &p;
        return nullptr;
    }
    std::vector<Printed> printed;
    std::vector<Ruled> lines;
    // Starts at one for the page that is open before any NewPage call.
    int pages = 1;

private:
    // The size assumed until the first SetFont or SetFontSize; the tests pick out body lines as
    // those printed at size 10.
    double size_ = 10;
    bool bold_ = false;
};

// Builds the message from raw header text with CRLF line ends, the blank line ending the header
// and the body following as given.
clsMessage Message(const std::string& subject, const std::string& body) {
    clsMessage m;
    m.CreateFromText("From: Ann <ann@x.example>\r\nTo: me@home.example\r\nSubject: " + subject +
                         "\r\nDate: Mon, 7 Dec 2026 10:00:00 +0000\r\n\r\n" + body,
                     false);
    return m;
}

// Counts page objects in the written PDF, or gives -1 when the file will not open. Reading as
// Latin-1 keeps one character per byte; the [^s] skips the page tree, so "/Type /Page/" counts and
// "/Type /Pages" does not.
int PdfPages(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QString pdf = QString::fromLatin1(f.readAll());
    return int(pdf.count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
}

class Printing : public ::testing::Test {
protected:
    // The printer list is emptied and the output file set inside the program's folder; the clock
    // is held at a fixed time. TearDown passes nullopt to let both go again for later tests.
    void SetUp() override {
        mSHAREDPrinters::SetPrintersForTests(std::vector<std::string>{});
        mSHAREDPrinters::Current().OutputFile = p.folder.file("out.pdf");
        platform::SetFixedNow(QDateTime(QDate(2026, 12, 13), QTime(9, 30)));
    }
    void TearDown() override {
        platform::SetFixedNow(std::nullopt);
        mSHAREDPrinters::SetPrintersForTests(std::nullopt);
    }
    Program p;
};

}  // namespace

TEST_F(Printing, HeaderRuleBodyAndClosingMarkStandWhereTheyBelong) {
    Recorder r;
    const std::string subject(81, 's');
    modPrintEmail::PrintEmail(Message(subject, "First line\r\n  * * *  \r\nlast line without break"), r);
    // W is the surface's width; the positions below are checked against fixed distances from its
    // edges.
    const double W = r.Width();
    ASSERT_FALSE(r.printed.empty());
    const Printed& head = r.printed.front();
    EXPECT_EQ(head.text.rfind("Printed ", 0), 0u);
    EXPECT_DOUBLE_EQ(head.y, 300);
    // The header's right end, x plus its measured width, must stand within one unit of W - 700.
    EXPECT_NEAR(head.x + head.width, W - 700, 1);

    const Printed* from = r.Find("From: ");
    ASSERT_NE(from, nullptr);
    EXPECT_TRUE(from->bold);
    const Printed* fromValue = r.Find("Ann <ann@x.example>");
    ASSERT_NE(fromValue, nullptr);
    EXPECT_FALSE(fromValue->bold);
    EXPECT_DOUBLE_EQ(fromValue->y, from->y);
    for (const char* label : {"To: ", "Sent: ", "Subject: "}) {
        const Printed* l = r.Find(label);
        ASSERT_NE(l, nullptr) << label;
        EXPECT_DOUBLE_EQ(l->x, from->x);
        EXPECT_GT(l->y, from->y);
    }
    EXPECT_NE(r.Find(std::string(80, 's')), nullptr);   // the subject cut to 80 characters

    ASSERT_GE(r.lines.size(), 2u);
    EXPECT_DOUBLE_EQ(r.lines[0].x1, 300);
    EXPECT_DOUBLE_EQ(r.lines[0].y1, 2000);
    EXPECT_DOUBLE_EQ(r.lines[0].x2, W / 2);

    const Printed* first = r.Find("First line");
    ASSERT_NE(first, nullptr);
    EXPECT_DOUBLE_EQ(first->x, 600);
    EXPECT_GE(first->y, 650);
    const Printed* stars = r.Find("* * *");
    ASSERT_NE(stars, nullptr);
    // The line of stars loses its outer blanks and is centred over W - 1200: with W at 12000 and a
    // width of 600, x is 5100.
    EXPECT_NEAR(stars->x, (W - 1200 - stars->width) / 2, 1);
    EXPECT_NE(r.Find("last line without break"), nullptr);

    // The closing mark is printed last, smaller, and sits after a short rule from 300 to 500.
    const Printed& end = r.printed.back();
    EXPECT_EQ(end.text, " End Message");
    EXPECT_DOUBLE_EQ(end.size, 8);
    EXPECT_DOUBLE_EQ(r.lines.back().x1, 300);
    EXPECT_DOUBLE_EQ(r.lines.back().x2, 500);
    EXPECT_GT(r.lines.back().y1, first->y);
}

TEST_F(Printing, EmptyBodyPrintsHeaderRuleAndClosingOnly) {
    Recorder r;
    modPrintEmail::PrintEmail(Message("Hi", ""), r);
    EXPECT_EQ(r.printed.back().text, " End Message");
    // The two rules are the header's and the closing mark's; an empty body adds none.
    EXPECT_EQ(r.lines.size(), 2u);
    // Nothing stands below the header rule but the closing mark.
    for (size_t i = 0; i + 1 < r.printed.size(); ++i) EXPECT_LT(r.printed[i].y, 2000) << r.printed[i].text;
}

TEST_F(Printing, LongLinesWrapAtBlanksLongWordsBreakAndPagesTurn) {
    Recorder r;
    // The width any wrapped body line may fill.
    const double limit = r.Width() - 1600;
    std::string body;
    for (int i = 0; i < 40; ++i) body += "word" + std::to_string(i) + " ";
    body += "\r\n" + std::string(400, 'W') + "\r\n";
    for (int i = 0; i < 150; ++i) body += "line " + std::to_string(i) + "\r\n";
    modPrintEmail::PrintEmail(Message("Long", body), r);
    std::string words;
    int wLines = 0;
    for (const Printed& p : r.printed) {
        // Body lines start at 600; each must fit the limit, with one unit of slack for rounding.
        if (p.x == 600) { EXPECT_LE(p.width, limit + 1) << p.text; }
        if (p.text.rfind("word", 0) == 0) words += p.text + " ";
        // Counts the pieces of the 400-letter word; it fits no line, so it must break in two or
        // more.
        if (p.text.find_first_not_of('W') == std::string::npos) ++wLines;
    }
    // The words come back whole and in order, over more than one line.
    std::string expect;
    for (int i = 0; i < 40; ++i) expect += "word" + std::to_string(i) + " ";
    std::string joined;
    for (char c : words)
        if (c != ' ' || (!joined.empty() && joined.back() != ' ')) joined += c;
    EXPECT_EQ(joined, expect);
    EXPECT_GE(wLines, 2);
    EXPECT_GE(r.pages, 2);
    // With 150 more lines the job turns a page, and nothing may stand lower than one line's height
    // past Height - 1600.
    for (const Printed& p : r.printed) EXPECT_LE(p.y, r.Height() - 1600 + r.TextHeight("tg")) << p.text;
}

// A body whose lines end in CR alone, or in a mix of line ends, prints line by line with every
// character: its CRs once ran the lines together. The text printer reads line ends as the message
// reader does.
TEST_F(Printing, EveryLineEndEndsAPrintedLine) {
    // Every body below must print as these three lines, whatever ends them.
    const std::vector<std::string> lines = {"First line", "Second line", "Third line"};
    const std::pair<const char*, std::string> bodies[] = {
        {"CR alone", "First line\rSecond line\rThird line\r"},
        {"LF alone", "First line\nSecond line\nThird line\n"},
        {"mixed", "First line\r\nSecond line\rThird line\n"},
    };
    // Body lines are those at 600, not bold and at size 10, which leaves out the header's labels
    // and values.
    auto bodyLines = [](const Recorder& r) {
        std::vector<std::string> out;
        for (const Printed& p : r.printed)
            if (p.x == 600 && !p.bold && p.size == 10) out.push_back(p.text);
        return out;
    };
    // Each body goes through both the message printer and the plain text printer, which must
    // agree.
    for (const auto& [what, body] : bodies) {
        Recorder message;
        modPrintEmail::PrintEmail(Message("Lines", body), message);
        EXPECT_EQ(bodyLines(message), lines) << what << ", a message";
        Recorder text;
        modPrintEmail::PrintText(text, body);
        EXPECT_EQ(bodyLines(text), lines) << what << ", a text";
    }
}

// A message of one endless line (a data dump, a log without blanks, Chinese, which has none) prints
// whole: in lines that fit the page, each cut between two characters, together the line as it came.
TEST_F(Printing, ALongUnbrokenLinePrintsWholeInLinesCutBetweenCharacters) {
    const std::pair<const char*, std::string> pieces[] = {
        {"letters and digits", "q0w9e8r7t6y5u4i3o2p1"},
        {"accented letters", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\xA9"},
        {"Chinese", "\xE4\xB8\xAD\xE6\x96\x87\xE9\x82\xAE\xE4\xBB\xB6"},
        {"beyond 16 bits", "\xF0\x9D\x90\x80\xF0\x9D\x90\x81"},
    };
    for (const auto& [what, piece] : pieces) {
        std::string line;
        while (line.size() < 6000) line += piece;
        Recorder r;
        modPrintEmail::PrintEmail(Message("Dump", "The log:\r\n" + line + "\r\n"), r);
        std::string body;
        int lines = 0;
        for (const Printed& p : r.printed) {
            if (p.x != 600 || p.bold || p.size != 10) continue;
            // A printed piece that is not valid UTF-8 would mean a cut fell inside a character.
            EXPECT_TRUE(platform::IsUtf8(p.text)) << what << ": " << p.text;
            EXPECT_LE(p.width, r.Width() - 1600 + 1) << what << ": " << p.text;
            if (p.text != "The log:") {
                body += p.text;
                ++lines;
            }
        }
        // Put back together, the pieces must give the line byte for byte, so a cut neither drops
        // nor repeats a character.
        EXPECT_EQ(body, line) << what;
        EXPECT_GT(lines, 5) << what;
    }
}

// Printing without a surface of its own writes a job to the current output file, so changing it
// between calls gives each message its own PDF.
TEST_F(Printing, TwoMessagesPrintAsTwoPdfJobs) {
    mSHAREDPrinters::Current().OutputFile = p.folder.file("first.pdf");
    modPrintEmail::PrintEmail(Message("Short", "Just a line.\r\n"));
    std::string longBody;
    for (int i = 0; i < 200; ++i) longBody += "Line " + std::to_string(i) + " of a long message.\r\n";
    mSHAREDPrinters::Current().OutputFile = p.folder.file("second.pdf");
    modPrintEmail::PrintEmail(Message("Long", longBody));
    EXPECT_EQ(PdfPages(p.folder.file("first.pdf")), 1);
    // Two hundred lines cannot fit two pages, so the second job must have at least three.
    EXPECT_GE(PdfPages(p.folder.file("second.pdf")), 3);
}
