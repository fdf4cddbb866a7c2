// The month view of months with recurring and one-off events, its stepping and event list file, and
// both printouts of a month printed to a PDF file.
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <optional>

#include "platform/CodePage.h"
#include "reminders/windows/PrinterTwips.h"
#include "reminders/windows/frmMonthView.h"
#include "shared/cSharedFileSubs.h"
#include "shared/ui/mSHAREDPrinters.h"
#include "WindowsFixture.h"

namespace {

using zorbel::frmMonthView;
using Mark = zorbel::PrinterTwips::Mark;

class MonthView : public WindowsFixture {
protected:
    void SetUp() override {
        WindowsFixture::SetUp();
        StartSingle();
        mSHAREDPrinters::SetPrintersForTests(std::vector<std::string>{"Office Laser"});
        mSHAREDPrinters::Current().OutputFile = dir.file("out.pdf");
    }
    void TearDown() override {
        mSHAREDPrinters::SetPrintersForTests(std::nullopt);
        WindowsFixture::TearDown();
    }
    EventPtr Recurring(const std::string& desc, zorbel::Date due, int type, int period, int layer = 1) {
        auto e = Add(modZorbel::LocalDB(), desc, due, "Single", layer);
        e->setRecurring(true);
        e->setRecurrenceType(type);
        e->setPeriod(period);
        e->setStartDate(due);
        return e;
    }
    EventPtr Once(const std::string& desc, zorbel::Date due) {
        auto e = Add(modZorbel::LocalDB(), desc, due);
        e->setRecurring(false);
        return e;
    }
    static QLabel* Box(frmMonthView& w, int i) { return Find<QLabel>(&w, ("Calbox" + std::to_string(i)).c_str()); }
    static std::vector<Mark> Texts() {
        std::vector<Mark> out;
        for (const Mark& m : zorbel::PrinterTwips::LastJob())
            if (m.kind == "text") out.push_back(m);
        return out;
    }
    static const Mark* TextMark(const std::string& text) {
        for (const Mark& m : zorbel::PrinterTwips::LastJob())
            if (m.kind == "text" && m.text == text) return &m;
        return nullptr;
    }
};

}  // namespace

TEST_F(MonthView, RecurringEventsShowAtEveryOccurrenceOfTheMonth) {
    Recurring("Weekly team meeting at the office", D(2024, 5, 20), 3, 1);  // Mondays
    auto rent = Recurring("Pay rent", D(2024, 5, 31), 1, 0);
    rent->setDayOfMonth(31);
    rent->setMonthNumber(13);
    Recurring("Pills", D(2024, 5, 30), 5, 1, 2);
    Recurring("Later", D(2024, 8, 1), 5, 1);
    Once("Weekly team meeting at the office", D(2024, 6, 12));
    auto broken = Recurring("Unknown rule", D(2024, 5, 2), 9, 1);  // must not hold up the walk
    modZorbel::LocalDB()->SaveDB();
    const std::string before = testing_support::TempFolder::read(modZorbel::LocalEventsFile());

    frmMonthView w;
    w.LoadMonth(6, 2024, 20);  // 1 June 2024 is a Saturday: boxes 6 to 35
    EXPECT_EQ(w.windowTitle(), "Zorbel Monthly View (All Categories)");
    EXPECT_EQ(Find<QLabel>(&w, "lblDate")->text(), "June 2024");
    for (int i : {0, 5, 36, 41}) EXPECT_EQ(Box(w, i)->text(), "") << i;
    EXPECT_EQ(Box(w, 6)->text(), "1\nPills\n");
    EXPECT_EQ(Box(w, 8)->text(), "3\nWeekly team meeting at\nPills\n");
    EXPECT_EQ(Box(w, 17)->text(), "12\nPills\nWeekly team \n");
    EXPECT_EQ(Box(w, 35)->text(), "30\nPay rent\nPills\n");
    for (int i = 6; i <= 35; ++i) EXPECT_NE(Box(w, i)->text().indexOf("Pills"), -1) << i;
    int meetings = 0;
    for (int i = 0; i < 42; ++i) meetings += Box(w, i)->text().count("Weekly team meeting at\n");
    EXPECT_EQ(meetings, 4);
    // The one-off event placed last gives its box the one-off colour; its tooltip names the owner.
    EXPECT_EQ(Box(w, 17)->palette().color(QPalette::WindowText), QColor(0, 0, 192));
    EXPECT_EQ(Box(w, 8)->palette().color(QPalette::WindowText), w.palette().color(QPalette::WindowText));
    EXPECT_EQ(Box(w, 17)->toolTip(), "Pills, Weekly team meeting at the office [Single]");
    EXPECT_EQ(Box(w, 6)->toolTip(), "Pills");
    // The window's own copies move on; the stored events do not.
    EXPECT_EQ(testing_support::TempFolder::read(modZorbel::LocalEventsFile()), before);
    EXPECT_EQ(broken->DueDate(), D(2024, 5, 2));

    Find<QComboBox>(&w, "cmbLayers")->setCurrentIndex(2);
    EXPECT_EQ(Box(w, 8)->text(), "3\nPills\n");
    EXPECT_EQ(w.windowTitle(), "Zorbel Monthly View (Layer 2)");

    // A month before the due dates shows no recurring events; today's box is lit only in its month.
    w.LoadMonth(4, 2024, 20);
    for (int i = 0; i < 42; ++i) EXPECT_EQ(Box(w, i)->text().count('\n'), Box(w, i)->text().isEmpty() ? 0 : 1) << i;
    w.LoadMonth(5, 2024, 20);
    EXPECT_EQ(Box(w, 17)->palette().color(QPalette::Window), QColor(255, 224, 192));  // 15 May
    w.StepMonth(1);
    for (int i = 0; i < 42; ++i) EXPECT_NE(Box(w, i)->palette().color(QPalette::Window), QColor(255, 224, 192)) << i;
}

TEST_F(MonthView, TitlesAreCutByLettersNeverInsideOne) {
    // 22 letters for a recurring event, 12 for a one-off, whatever the script and however many bytes
    // each letter takes; the tooltip keeps the whole title.
    struct Case {
        int day;
        bool recurring;
        std::string desc, shown;
    } cases[] = {
        {3, true, "Weekly Еженедельно", "Weekly Еженедельно"},
        {4, true, "Ежемесячная планёрка отдела", "Ежемесячная планёрка о"},
        {5, false, "Однократное событие", "Однократное "},
        {6, false, "Однократно", "Однократно"},
        {7, false, "会議会議会議会議会議会議会議", "会議会議会議会議会議会議"},
        {8, true, "🎂🎂 Birthday party for Ann at noon", "🎂🎂 Birthday party for "},
        {10, false, "Caf\xe9 au lait with Bob", "Caf\xe9 au lait"},  // an older file's Windows-1252 byte
    };
    for (const Case& c : cases) {
        if (c.recurring)
            Recurring(c.desc, D(2024, 6, c.day), 5, 60);  // once in June
        else
            Once(c.desc, D(2024, 6, c.day));
    }
    modZorbel::LocalDB()->SaveDB();
    frmMonthView w;
    w.LoadMonth(6, 2024, 20);  // 1 June 2024 is a Saturday: day d lies in box d + 5
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desc);
        QLabel* box = Box(w, c.day + 5);
        EXPECT_EQ(box->text(), QString::number(c.day) + "\n" + platform::FromSystemText(c.shown) + "\n");
        EXPECT_TRUE(box->toolTip().startsWith(platform::FromSystemText(c.desc)));
    }
}

TEST_F(MonthView, TitlesAreCutBetweenWholeCharactersNeverInsideAFlagEmojiOrAccent) {
    // A character the reader sees as one (a flag, a skin-toned or joined emoji, a letter with a
    // combining accent, a Hangul syllable written in jamo) counts as one of the 12 or 22 letters and is
    // shown whole or not at all.
    struct Case {
        std::string desc, shown12, shown22;
    } cases[] = {
        {"Flags of the world!: \U0001F1F7\U0001F1FA", "Flags of the", "Flags of the world!: \U0001F1F7\U0001F1FA"},
        {"Trips: \U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA\U0001F1EE\U0001F1F9 ok",
         "Trips: \U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA\U0001F1EE\U0001F1F9 o",
         "Trips: \U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA\U0001F1EE\U0001F1F9 ok"},
        {"Well done! \U0001F44D\U0001F3FD team", "Well done! \U0001F44D\U0001F3FD",
         "Well done! \U0001F44D\U0001F3FD team"},
        {"Family day \U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466 at the lake",
         "Family day \U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466",
         "Family day \U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466 at the la"},
        {"Meet at cafe\u0301 Ole", "Meet at cafe\u0301", "Meet at cafe\u0301 Ole"},
        {"Lesson 1: \u1112\u1161\u11AB\u1100\u1173\u11AF", "Lesson 1: \u1112\u1161\u11AB\u1100\u1173\u11AF",
         "Lesson 1: \u1112\u1161\u11AB\u1100\u1173\u11AF"},
        {"Dentist appointment with Dr Smith", "Dentist appo", "Dentist appointment wi"},
        {"会議会議会議会議会議会議会議", "会議会議会議会議会議会議", "会議会議会議会議会議会議会議"},
    };
    // Each title once as a one-off (12 letters) on day 2k+1 and recurring (22 letters) on day 2k+2.
    int day = 1;
    for (const Case& c : cases) {
        Once(c.desc, D(2024, 6, day++));
        Recurring(c.desc, D(2024, 6, day++), 5, 60);  // once in June
    }
    modZorbel::LocalDB()->SaveDB();
    frmMonthView w;
    w.LoadMonth(6, 2024, 20);  // 1 June 2024 is a Saturday: day d lies in box d + 5
    day = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desc);
        for (const std::string* shown : {&c.shown12, &c.shown22}) {
            QLabel* box = Box(w, day + 5);
            EXPECT_EQ(box->text().toStdString(), std::to_string(day) + "\n" + *shown + "\n");
            EXPECT_TRUE(box->toolTip().startsWith(platform::FromSystemText(c.desc)));
            ++day;
        }
    }
}

TEST_F(MonthView, SteppingAndTheEventListFile) {
    frmMonthView w;
    w.LoadMonth(1, 2024, 20);
    w.StepMonth(-1);
    EXPECT_EQ(std::make_pair(w.CurrentMonth, w.CurrentYear), std::make_pair(12, 2023));
    w.StepMonth(1);
    EXPECT_EQ(std::make_pair(w.CurrentMonth, w.CurrentYear), std::make_pair(1, 2024));
    w.StepYear(1);
    EXPECT_EQ(w.CurrentYear, 2025);
    w.cmdNow_Click();
    EXPECT_EQ(std::make_pair(w.CurrentMonth, w.CurrentYear), std::make_pair(5, 2024));

    // February 2026 starts on a Sunday and has 28 days: exactly boxes 0 to 27.
    w.LoadMonth(2, 2026, 20);
    EXPECT_EQ(Box(w, 0)->text(), "1\n");
    EXPECT_EQ(Box(w, 27)->text(), "28\n");
    EXPECT_EQ(Box(w, 28)->text(), "");

    // The list file: events of the local store on their due dates, deleted ones left out.
    Once("A", D(2024, 3, 1));
    Once("B", D(2024, 3, 1));
    Once("Gone", D(2024, 3, 2))->Deleted = true;
    Recurring("Daily", D(2024, 3, 3), 5, 1);
    w.LoadMonth(3, 2024, 20);
    Click(&w, "cmdViewEvents");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], frmMonthView::TempFileName());
    EXPECT_EQ(opened[0].rfind(QDir::tempPath().toStdString(), 0), 0u);
    const std::string text = testing_support::TempFolder::read(opened[0]);
    EXPECT_EQ(text.substr(0, text.find("Mon 4")),
              "Events for March 2024\r\nFri 1\tA\r\n      \tB\r\nSat 2\t\r\nSun 3\tDaily\r\n");
    EXPECT_NE(text.find("Sun 31\t\r\n"), std::string::npos);
}

// The grid keeps the same margin at both sides at every width the window takes: its last column
// never runs against the window's right edge.
TEST_F(MonthView, TheGridKeepsAMarginOnBothSides) {
    frmMonthView w;
    w.LoadMonth(1, 2024, 20);
    w.show();
    for (int width = 515; width < 522; ++width) {   // every remainder of a division by seven
        SCOPED_TRACE(width);
        w.resize(width, 444);
        QCoreApplication::processEvents();
        ASSERT_EQ(w.width(), width);
        const int left = Box(w, 0)->x();
        const int right = w.width() - (Box(w, 6)->x() + Box(w, 6)->width());
        EXPECT_GE(left, 4);
        EXPECT_GE(right, 4);
        EXPECT_LE(std::abs(left - right), 1) << left << " " << right;
    }
}

TEST_F(MonthView, PrintedCalendarLaysTheMonthOutInWeeks) {
    for (int i = 0; i < 6; ++i) Once("Sat " + std::to_string(i), D(2024, 6, 1));  // a Saturday with six events
    Once("Wed A", D(2024, 6, 5));
    Once(std::string(200, 'W'), D(2024, 6, 12));
    modZorbel::LocalDB()->SaveDB();
    frmMonthView w;
    w.LoadMonth(6, 2024, 20);
    script.cancel("Printer");  // the printer in use stays, and the printout goes there
    Click(&w, "cmdPrintCal");
    EXPECT_EQ(script.asked().at(0).kind, "Printer");
    ASSERT_TRUE(SharedFiles().FileExists(dir.file("out.pdf")));
    EXPECT_GT(SharedFiles().FileSize(dir.file("out.pdf")), 1000);
    EXPECT_TRUE(Find<QWidget>(&w, "cmd_exit")->isEnabled());

    const auto texts = Texts();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[1].text, "Calendar for June 2024  Printed 15/May/2024");
    const Mark* sunday = TextMark("Sunday");
    const Mark* saturday = TextMark("Saturday");
    ASSERT_TRUE(sunday && saturday);
    EXPECT_EQ(sunday->x, 650);
    EXPECT_EQ(sunday->y, 1050);
    const double C = (saturday->x - 650) / 6;
    const Mark* one = TextMark("1");
    ASSERT_TRUE(one);
    EXPECT_DOUBLE_EQ(one->x, 6 * C + 600);
    EXPECT_EQ(one->y, 1375);
    EXPECT_TRUE(one->bold);
    EXPECT_EQ(one->points, 8);
    // Six events in the Saturday cell push the next week down to 350 below its last line.
    const Mark* lastSat = TextMark("Sat 5");
    const Mark* two = TextMark("2");
    ASSERT_TRUE(lastSat && two);
    EXPECT_GT(two->y - 25 - 350, lastSat->y);
    EXPECT_DOUBLE_EQ(two->x, 600);
    const Mark* five = TextMark("5");
    ASSERT_TRUE(five);
    EXPECT_EQ(five->y, two->y);
    // A description too wide for its column is cut to fit.
    for (const Mark& m : texts)
        if (m.text.rfind("WWW", 0) == 0) { EXPECT_LT(m.text.size(), 200u); }
    const std::string log = Log();
    for (const char* line : {"Printing calendar", "From 01/Jun/2024 to 30/Jun/2024", "Printed Header", "Starting print loop",
                             "CurrentDate: 01/Jul/2024", "Finished printing calendar"})
        EXPECT_NE(log.find(line), std::string::npos) << line;

    // August 2024 ends on a Saturday: an empty row of 1150 below its last week.
    w.LoadMonth(8, 2024, 20);
    Click(&w, "cmdPrintCal");
    double bottom = 0;
    for (const Mark& m : zorbel::PrinterTwips::LastJob())
        if (m.kind == "line" && m.y == m.y2) bottom = std::max(bottom, m.y);
    EXPECT_EQ(bottom, 8250);
}

TEST_F(MonthView, PrintedCalendarCutsAWideTitleBetweenWholeCharacters) {
    // Titles far too wide for a day's column, made of one character the reader sees as one (a flag,
    // a joined family) over and over: the printed head is some number of them, whole.
    struct Case {
        int day;
        std::string character;
    } cases[] = {
        {12, "\U0001F1F7\U0001F1FA"},
        {13, "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"},
        {14, "e\u0301"},
    };
    for (const Case& c : cases) {
        std::string title;
        for (int i = 0; i < 80; ++i) title += c.character;
        Once(title, D(2024, 6, c.day));
    }
    modZorbel::LocalDB()->SaveDB();
    frmMonthView w;
    w.LoadMonth(6, 2024, 20);
    script.cancel("Printer");
    Click(&w, "cmdPrintCal");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.character);
        std::optional<std::string> printed;
        for (const Mark& m : Texts())
            if (m.text.rfind(c.character.substr(0, 4), 0) == 0) printed = m.text;
        ASSERT_TRUE(printed);
        EXPECT_LT(printed->size(), 80 * c.character.size());
        EXPECT_EQ(printed->size() % c.character.size(), 0u) << *printed;
        EXPECT_TRUE(platform::IsUtf8(*printed)) << *printed;
    }
}

TEST_F(MonthView, PrintedEventListHasOneBlockADay) {
    Once("A", D(2024, 6, 1));
    Once("B", D(2024, 6, 1));
    Recurring("Daily", D(2024, 6, 2), 5, 1);  // on its current due date only
    frmMonthView w;
    w.LoadMonth(6, 2024, 20);
    Click(&w, "cmd_print");
    EXPECT_EQ(script.asked().at(0).kind, "Printer");
    const auto texts = Texts();
    ASSERT_GE(texts.size(), 6u);
    EXPECT_EQ(texts[0].text, "June 2024");
    EXPECT_EQ(texts[0].x, 4500);
    EXPECT_EQ(texts[0].y, 150);
    EXPECT_EQ(texts[1].text, "1");
    EXPECT_EQ(texts[1].y, 500);
    EXPECT_EQ(texts[2].text, "A");
    EXPECT_EQ(texts[2].x, 600);
    EXPECT_EQ(texts[2].y, 530);
    EXPECT_EQ(texts[3].text, "B");
    EXPECT_EQ(texts[3].y, 820);
    const auto& marks = zorbel::PrinterTwips::LastJob();
    std::vector<double> rules;
    for (const Mark& m : marks)
        if (m.kind == "line") rules.push_back(m.y);
    ASSERT_EQ(rules.size(), 30u);
    EXPECT_EQ(rules[0], 1080);         // B's line + 260
    EXPECT_EQ(rules[1], 1080 + 30 + 260);  // the day of Daily
    EXPECT_EQ(rules[2], rules[1] + 260);  // a day without events
    int daily = 0;
    for (const Mark& m : marks) daily += m.text == "Daily";
    EXPECT_EQ(daily, 1);
}

// A busy month fills whole pages: a day's block moves to the next page when it does not fit, and no
// text or line lies below the foot of the page it was drawn on.
TEST_F(MonthView, APrintedEventListOfABusyMonthFlowsOntoFullPages) {
    for (int day = 1; day <= 30; ++day)
        for (const char* what : {"Breakfast meeting", "Call the bank", "Evening class"})
            Once(std::string(what) + " " + std::to_string(day), D(2024, 6, day));
    frmMonthView w;
    w.LoadMonth(6, 2024, 20);
    Click(&w, "cmd_print");

    zorbel::PrinterTwips printer;
    const double foot = printer.PageHeight();
    const auto& marks = zorbel::PrinterTwips::LastJob();
    ASSERT_FALSE(marks.empty());
    const int pages = marks.back().page;
    // 30 blocks of 870 twips below the title: a little under two pages of text on any common paper.
    EXPECT_GE(pages, 2);
    EXPECT_LE(pages, 3);
    std::string pdf = testing_support::TempFolder::read(dir.file("out.pdf"));
    size_t pdfPages = 0;
    for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
        pdfPages += pdf.compare(at, 12, "/Type /Pages") != 0;
    EXPECT_EQ(pdfPages, size_t(pages));

    int dayPage = 0;
    double dayTop = 0;
    for (const Mark& m : marks) {
        EXPECT_GE(m.y, 0) << m.text;
        EXPECT_LE(std::max(m.y, m.y2), foot) << m.kind << " " << m.text << " on page " << m.page;
        if (m.kind == "text" && m.x == 100) {
            dayPage = m.page;
            dayTop = m.y;
        } else if (m.kind == "text" && m.x == 600) {
            EXPECT_EQ(m.page, dayPage) << m.text << ": a day's block stays together";
            EXPECT_GT(m.y, dayTop);
        } else if (m.kind == "line") {
            EXPECT_EQ(m.page, dayPage);
            EXPECT_EQ(m.y, dayTop + 30 + 2 * 290 + 260);
        }
    }
    // Every page but the last is filled: the next block would not have fitted on it.
    for (int p = 1; p < pages; ++p) {
        double lowest = 0;
        for (const Mark& m : marks)
            if (m.page == p) lowest = std::max(lowest, m.y);
        EXPECT_GT(lowest + 870, foot) << "page " << p;
    }
}
