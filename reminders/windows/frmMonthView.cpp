/*
 * Shows one month as a grid of 42 day boxes (six rows of seven, Sunday first), with a layer
 * chooser, month and year stepping, a plain-text event list and two printouts. LoadMonth does the
 * filling: it reloads the local and shared stores, clears and renumbers the boxes, then appends
 * each matching event's head to its date's box, walking recurring events forward through the
 * month. The first LoadMonth runs Form_Load, which fills the layer combo, and from then on each
 * change of that combo refills the grid. The event list and both printouts instead read the local
 * store through DueOn, using the date each event holds now. resizeEvent recomputes the grid from
 * the window size.
 */
#include "reminders/windows/frmMonthView.h"

#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <unistd.h>

#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "reminders/engine/clsDbXml.h"
#include "reminders/engine/modShared.h"
#include "reminders/engine/modZorbel.h"
#include "reminders/windows/PrinterTwips.h"
#include "reminders/windows/ZorbelWindows.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSharedDateSubs.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/ui/cSharedGraphicsAPI.h"
#include "shared/ui/cSharedPrinter.h"

namespace zorbel {
namespace {

constexpr const char* kModule = "frmMonthView";
// The error number SelectPrinter reports when the user cancels the printer choice; both print
// commands carry on with the current printer in that case.
constexpr int kCancelled = 24000;

// Lets pending events run so the grid repaints before a long step continues.
void Pump() { SharedDelay().newDoEvents(); }

QDate ToDate(Date d) { return ToQDateTime(d).date(); }
Date FromDate(const QDate& d) { return FromQDateTime(d.startOfDay()); }

std::string MonthTitle(const QDate& first) {
    return S(SharedDates().Locale().monthName(first.month(), QLocale::LongFormat)) + " " +
           std::to_string(first.year());
}

// Up to n characters of a description, as the day boxes show it. A character is what the reader
// sees as one (a flag, a skin-toned or joined emoji, a letter with its accents, a Hangul syllable
// made of jamo), so the cut never leaves half of one; an older file's stray byte counts as one.
QString Head(const std::string& s, int n) {
    const QString text = Q(s);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    // Each toNextBoundary call moves past one whole character, and the size check stops the walk
    // at the end of the text, so a description shorter than n comes back whole.
    for (int i = 0; i < n && end < text.size(); ++i) end = characters.toNextBoundary();
    return text.left(end);
}

// The longest head of a description, in whole characters as above, that fits a printed day's column.
std::string FittingHead(const std::string& s, double width, const PrinterTwips& printer) {
    // A head that already fits comes back unchanged, with no boundary walk.
    if (printer.TextWidth(s) <= width) return s;
    const QString text = Q(s);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    characters.toEnd();
    // Walks back from the end one whole character at a time, so the first head that fits is the
    // longest; when even the first character is too wide the result is empty.
    for (qsizetype end = characters.toPreviousBoundary(); end > 0; end = characters.toPreviousBoundary()) {
        std::string head = S(text.left(end));
        if (printer.TextWidth(head) <= width) return head;
    }
    return {};
}

// The local store's events due on a date, in store order, without the deleted ones.
std::vector<EventPtr> DueOn(const QDate& date) {
    std::vector<EventPtr> out;
    DbPtr local = modZorbel::LocalDB();
    if (!local) return out;
    for (const EventPtr& e : local->AllEvents)
        if (e && !e->Deleted && ToDate(e->DueDate()) == date) out.push_back(e);
    return out;
}


}  // namespace

frmMonthView::frmMonthView(QWidget* parent) : QDialog(parent) {
    setObjectName("frmMonthView");
    setWindowTitle("Zorbel - Monthly View");
    QFont small(QStringLiteral("Liberation Sans"));
    small.setPointSizeF(7.8);
    setFont(small);

    lblDate = new QLabel(this);
    lblDate->setObjectName("lblDate");
    lblDate->setAlignment(Qt::AlignCenter);
    QFont big = small;
    big.setPointSize(12);
    big.setBold(true);
    lblDate->setFont(big);
    PlaceTw(lblDate, 2460, 0, 2655, 375);
    const char* days[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
    for (int i = 0; i < 7; ++i) {
        lblDay[i] = new QLabel(QString::fromLatin1(days[i]), this);
        lblDay[i]->setObjectName(QStringLiteral("lblDay%1").arg(i));
        lblDay[i]->setAlignment(Qt::AlignCenter);
        // Headers sit 1080 apart, the same step as the box columns; only MON and WED get the wider
        // label.
        PlaceTw(lblDay[i], 300 + 1080 * i, 360, (i == 1 || i == 3) ? 615 : 495, 255);
    }
    for (int i = 0; i < 42; ++i) {
        QLabel* box = new QLabel(this);
        box->setObjectName(QStringLiteral("Calbox%1").arg(i));
        box->setFrameShape(QFrame::Box);
        box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        box->setAutoFillBackground(true);
        box->setWordWrap(false);
        // Box i sits in column i % 7 and row i / 7; each box is 15 wider and taller than the step
        // between boxes, so neighbours share their borders.
        PlaceTw(box, 60 + 1080 * (i % 7), 600 + 840 * (i / 7), 1095, 855);
        Calbox[i] = box;
    }
    Frame1 = new QFrame(this);
    Frame1->setObjectName("Frame1");
    Frame1->setFrameShape(QFrame::StyledPanel);
    PlaceTw(Frame1, 384, 5664, 6972, 924);
    auto button = [this](const char* name, const char* caption, const char* tip, double l, double t, double w, double h) {
        auto* b = new QPushButton(QString::fromLatin1(caption), Frame1);
        b->setObjectName(QString::fromLatin1(name));
        if (tip) b->setToolTip(QString::fromLatin1(tip));
        b->setAutoDefault(false);
        PlaceTw(b, l, t, w, h);
        return b;
    };
    cmd_prevyear = button("cmd_prevyear", "<<", "Previous Year", 96, 144, 495, 315);
    cmd_prevmonth = button("cmd_prevmonth", "&<", "Previous Month", 660, 144, 495, 315);
    cmdNow = button("cmdNow", "< >", "Return to current month and year", 1284, 156, 636, 300);
    cmd_nextmonth = button("cmd_nextmonth", "&>", "Next Month", 2004, 156, 495, 315);
    cmd_nextyear = button("cmd_nextyear", ">>", "Next Year", 2580, 156, 495, 315);
    cmbLayers = new QComboBox(Frame1);
    cmbLayers->setObjectName("cmbLayers");
    PlaceTw(cmbLayers, 96, 528, 2988, 288);
    cmd_print = button("cmd_print", "&Print Event List", nullptr, 3204, 156, 1380, 315);
    cmdPrintCal = button("cmdPrintCal", "Print &Calendar", nullptr, 3216, 528, 1380, 315);
    cmdViewEvents = button("cmdViewEvents", "View Event List", nullptr, 4656, 144, 684, 684);
    cmdViewEvents->setStyleSheet("text-align: center;");
    cmdViewEvents->setText("View\nEvent\nList");
    cmd_exit = button("cmd_exit", "&Exit", nullptr, 5760, 240, 1095, 552);

    connect(cmbLayers, &QComboBox::currentIndexChanged, this, [this](int i) {
        // LoadingLayers keeps the entries added in Form_Load from each refilling the grid, and the
        // index check skips the -1 that clear() reports.
        if (!LoadingLayers && i >= 0) LoadMonth(CurrentMonth, CurrentYear, i);
    });
    connect(cmd_nextmonth, &QPushButton::clicked, this, [this] { StepMonth(1); });
    connect(cmd_prevmonth, &QPushButton::clicked, this, [this] { StepMonth(-1); });
    connect(cmd_nextyear, &QPushButton::clicked, this, [this] { StepYear(1); });
    connect(cmd_prevyear, &QPushButton::clicked, this, [this] { StepYear(-1); });
    connect(cmdNow, &QPushButton::clicked, this, [this] { cmdNow_Click(); });
    connect(cmdViewEvents, &QPushButton::clicked, this, [this] { cmdViewEvents_Click(); });
    connect(cmd_print, &QPushButton::clicked, this, [this] { cmd_print_Click(); });
    connect(cmdPrintCal, &QPushButton::clicked, this, [this] { cmdPrintCal_Click(); });
    connect(cmd_exit, &QPushButton::clicked, this, [this] {
        // Only hides, so the dialog and its month stay loaded for the next time it is shown.
        hide();
        Pump();
    });

    setMinimumSize(Px(7788 - 120), Px(7008 - 400));
    resize(Px(7728), Px(6660));
}

frmMonthView::~frmMonthView() = default;

void frmMonthView::Form_Load() {
    // Set first, because setCurrentIndex below calls LoadMonth through the combo's signal, and
    // that call would otherwise run Form_Load again.
    loaded_ = true;
    SharedLog().LogEvent("Opening monthly calendar");
    LoadingLayers = true;
    cmbLayers->clear();
    auto layers = modZorbel::Layers();
    // Always 21 entries, 0 to 20; an empty entry stands in for any layer that has no name.
    for (int i = 0; i <= 20; ++i) cmbLayers->addItem(Q(layers->Layer(i).value_or(std::string())));
    LoadingLayers = false;
    // Choosing the entry fills the window once for the month already set.
    cmbLayers->setCurrentIndex(20);
    WindowLoaded(this);
}

void frmMonthView::LoadMonth(int vMonth, int vYear, int Listindex) {
    ErrorTrap trap("LoadMonth", kModule);
    // Fresh copies of both stores are loaded on every call, so the recurrence walk below only
    // moves dates forward on these copies.
    auto local = std::make_unique<clsDbXml>();
    local->LoadDB(modZorbel::LocalEventsFile(), false, false);
    auto shared = std::make_unique<clsDbXml>();
    shared->IsSharedDB = true;
    shared->LoadMultiple(modZorbel::SharedFolder(true) + "ZorbelShared.ini");
    std::vector<EventPtr> events = local->AllEvents;
    events.insert(events.end(), shared->AllEvents.begin(), shared->AllEvents.end());

    // Stored before Form_Load, so the call the combo makes from inside Form_Load fills the same
    // month.
    CurrentMonth = vMonth;
    CurrentYear = vYear;
    if (!loaded_) Form_Load();
    ClearBoxes();

    const QDate first(CurrentYear, CurrentMonth, 1);
    // A month outside 1 to 12 (e.g. 13 from a direct call) leaves the boxes cleared and reports an
    // invalid call through the trap.
    if (!first.isValid()) return trap(MakeError(errs::InvalidCall));
    SetupBoxes(first);
    lblDate->setText(Q(MonthTitle(first)));
    setWindowTitle("Zorbel Monthly View (" + Q(modZorbel::Layers()->Layer(Listindex).value_or(std::string())).trimmed() + ")");

    const bool networked = SettingOn("Networked");
    const Date firstDay = FromDate(first);
    auto inMonth = [this](Date d) { return MonthOf(d) == CurrentMonth && YearOf(d) == CurrentYear; };
    for (const EventPtr& e : events) {
        if (!e) continue;
        // Listindex 20 takes every event, 0 also takes every shared event, and any other index
        // takes only events on that layer.
        if (!(e->Layer() == Listindex || Listindex == 20 || (e->SharedEvent && Listindex == 0))) continue;
        Date d = e->DueDate();
        if (e->Recurring()) {
            // A rule that cannot move its date on (an unknown kind, a refused rule) ends the walk.
            while (d < firstDay) {
                e->CalcNextAfterDate(d + 1);
                if (e->DueDate() <= d) break;
                d = e->DueDate();
            }
            // Only recurring entries depend on the Networked setting for the owner tag; one-off
            // entries below always carry it.
            const std::string owner = networked ? " [" + e->Owner() + "]" : std::string();
            while (d >= firstDay && inMonth(d)) {
                QLabel* box = Box(ToDate(d), first);
                if (box) {
                    // Recurring events show up to 22 characters in the box's normal text colour;
                    // one-off events show 12 characters in blue.
                    box->setText(box->text() + Head(e->Desc(), 22) + "\n");
                    QPalette p = box->palette();
                    // The colour belongs to the whole box, so a box's text takes the colour of
                    // whichever kind of event was written to it last.
                    p.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
                    box->setPalette(p);
                    const QString tip = Q(e->Desc() + owner);
                    // Every event in the box adds its full description to the tooltip, separated
                    // by commas, since the box itself shows only heads.
                    box->setToolTip(box->toolTip().isEmpty() ? tip : box->toolTip() + ", " + tip);
                }
                e->CalcNextAfterDate(d + 1);
                // A next date that does not move past d would loop forever, so the walk stops
                // there.
                if (e->DueDate() <= d) break;
                d = e->DueDate();
            }
        } else if (inMonth(d)) {
            QLabel* box = Box(ToDate(d), first);
            if (box) {
                QPalette p = box->palette();
                p.setColor(QPalette::WindowText, QColor(0, 0, 192));
                box->setPalette(p);
                box->setText(box->text() + Head(e->Desc(), 12) + "\n");
                const QString tip = Q(e->Desc() + " [" + e->Owner() + "]");
                box->setToolTip(box->toolTip().isEmpty() ? tip : box->toolTip() + ", " + tip);
            }
        }
    }
    Pump();
}

QLabel* frmMonthView::Box(const QDate& d, const QDate& first) {
    // dayOfWeek counts Monday as 1 to Sunday as 7; % 7 + 1 turns that into Sunday 1 to Saturday 7.
    // For a month starting on Wednesday: 3 % 7 + 1 = 4, offset 2, so day 1 lands in box 3 (row 0,
    // fourth column) and day 31 in box 33.
    const int offset = first.dayOfWeek() % 7 + 1 - 2;  // Sunday-first weekday of day 1, less 2
    const int index = d.day() + offset;
    // Any day of a real month fits: the latest case, day 31 of a month starting on Saturday, gives
    // box 36.
    return index >= 0 && index < 42 ? Calbox[index] : nullptr;
}

void frmMonthView::ClearBoxes() {
    for (QLabel* b : Calbox) {
        b->clear();
        b->setToolTip(QString());
    }
    Pump();
}

void frmMonthView::SetupBoxes(const QDate& first) {
    const QDate today = ToDate(modShared::TodayOnly());
    const QColor background = palette().color(QPalette::Base), text = palette().color(QPalette::WindowText);
    // Every box starts plain, so a highlight never stays on a box outside the month.
    for (QLabel* box : Calbox) {
        QPalette p = box->palette();
        p.setColor(QPalette::Window, background);
        p.setColor(QPalette::WindowText, text);
        box->setPalette(p);
    }
    for (QDate d = first; d.month() == first.month(); d = d.addDays(1)) {
        QLabel* box = Box(d, first);
        if (!box) continue;
        // Today is marked by a light orange background only when it falls in the month shown.
        if (d == today) {
            QPalette p = box->palette();
            p.setColor(QPalette::Window, QColor(255, 224, 192));
            box->setPalette(p);
        }
        // The day number takes the first line; LoadMonth then appends one line per event.
        box->setText(QString::number(d.day()) + "\n");
    }
}

void frmMonthView::StepMonth(int by) {
    CurrentMonth += by;
    // Wraps correctly only for steps of one month, which are the only steps the buttons send.
    if (CurrentMonth == 13) {
        CurrentMonth = 1;
        ++CurrentYear;
    } else if (CurrentMonth == 0) {
        CurrentMonth = 12;
        --CurrentYear;
    }
    LoadMonth(CurrentMonth, CurrentYear, cmbLayers->currentIndex());
}

void frmMonthView::StepYear(int by) {
    // The year is not bounded here; a date that is not valid shows up in LoadMonth's check.
    CurrentYear += by;
    LoadMonth(CurrentMonth, CurrentYear, cmbLayers->currentIndex());
}

void frmMonthView::cmdNow_Click() {
    const QDate today = ToDate(modShared::TodayOnly());
    CurrentMonth = today.month();
    CurrentYear = today.year();
    LoadMonth(CurrentMonth, CurrentYear, cmbLayers->currentIndex());
}

void frmMonthView::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (isMinimized()) return;
    const int w = width(), h = height();
    // The button frame stays centred along the bottom edge, and the title stays centred across the
    // top.
    Frame1->move((w - Frame1->width()) / 2, h - Frame1->height() - Px(150));
    lblDate->move((w - lblDate->width()) / 2, lblDate->y());
    // The boxes overlap by their one-pixel border; what the sevenths leave over is shared by both
    // sides, so the grid never runs against the right edge.
    const int margin = Px(60);
    // Example with a margin of 4 pixels and w = 800: boxW = (800 - 8 - 1) / 7 = 113, and left0 =
    // (800 - 791 - 1) / 2 = 4.
    const int boxW = (w - 2 * margin - 1) / 7;
    // Six rows share the height left after the title, the weekday labels, the button frame and a
    // fixed gap.
    const int boxH = (h - lblDate->height() - lblDay[0]->height() - Frame1->height() - Px(200)) / 6;
    const int left0 = (w - 7 * boxW - 1) / 2, top0 = Px(600);
    for (int i = 0; i < 42; ++i) {
        Calbox[i]->setGeometry(left0 + (i % 7) * boxW, top0 + (i / 7) * boxH, boxW + 1, boxH + 1);
        // Each weekday label is centred over the box in the first row of its column.
        if (i < 7) lblDay[i]->move(Calbox[i]->x() + (boxW - lblDay[i]->width()) / 2, lblDay[i]->y());
    }
    Pump();
}

std::string frmMonthView::EventListText() const {
    const QDate first(CurrentYear, CurrentMonth, 1);
    if (!first.isValid()) return {};
    // Lines end in CR LF; each day gets one line, and a day's later events go on lines of their
    // own that start with spaces and a tab, so they line up under the first one.
    std::string text = "Events for " + MonthTitle(first) + "\r\n";
    const QLocale& locale = SharedDates().Locale();
    for (QDate d = first; d.month() == first.month(); d = d.addDays(1)) {
        text += S(locale.dayName(d.dayOfWeek(), QLocale::ShortFormat)) + " " + std::to_string(d.day()) + "\t";
        const auto due = DueOn(d);
        if (due.empty()) text += "\r\n";
        for (size_t i = 0; i < due.size(); ++i) text += (i ? std::string("      \t") : std::string()) + due[i]->Desc() + "\r\n";
    }
    return text;
}

std::string frmMonthView::TempFileName() {
    // A folder of the user's own: a fixed name straight in the shared temporary folder could be
    // someone else's file.
    const std::string folder =
        QDir::tempPath().toStdString() + "/zorbel-" + std::to_string(static_cast<long>(::getuid()));
    SharedFiles().MkMissingDir(folder);
    // The rights are narrowed to the owner after the folder is made, including when it was already
    // there.
    QFile::setPermissions(QString::fromStdString(folder), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Always the same name, so each list overwrites the one written before.
    return folder + "/ZorbelTempFile.txt";
}

void frmMonthView::cmdViewEvents_Click() {
    cSHAREDSubs subs;
    subs.BusyMouse();
    const std::string file = TempFileName();
    // The file is opened only when it was written successfully.
    if (SharedFiles().WriteTextFile(file, EventListText())) OpenDocument(file);
    subs.NormalMouse();
}

void frmMonthView::PrintFailed(const RunError& err) {
    // The printer's own failures get a message; anything else ends the printout quietly.
    if (err.number == 482 || err.number == 483 || err.number == 484)
        platform::MsgBox("Unable to print. " + PrinterTwips().DeviceName() + " not ready", platform::vbOKOnly, "Zorbel2", this);
}

void frmMonthView::cmd_print_Click() {
    cSharedPrinter chooser;
    auto chosen = chooser.SelectPrinter(0, "MonthView", "");
    cSHAREDSubs subs;
    // Cancelling the printer choice keeps the printer in use, and the printout goes there.
    if (!chosen && chosen.error().number != kCancelled) {
        PrintFailed(chosen.error());
        return;
    }
    subs.BusyMouse();
    PrinterTwips printer;
    if (auto begun = printer.Begin(); !begun) {
        subs.NormalMouse();
        PrintFailed(begun.error());
        return;
    }
    // The title goes near the top of the first page at the font size the printer starts with; the
    // later text uses 12 for day numbers and 8 for events.
    printer.setDrawWidth(3);
    printer.setCurrentX(4500);
    printer.setCurrentY(150);
    printer.Print(S(lblDate->text()));
    printer.setFontSize(12);
    // The blocks flow down the pages: a day's block goes whole onto the next page when it does not
    // fit below the last one (a day too long for any page is split between its events), and every
    // line and text is placed on the page it is drawn on.
    const double pageFoot = printer.PageHeight(), dayLine = printer.LineHeight();
    // The font is switched only to measure an 8-point line, and 12 is restored before printing
    // starts.
    printer.setFontSize(8);
    const double eventLine = printer.LineHeight();
    printer.setFontSize(12);
    constexpr double kPageTop = 150;
    auto room = [&](double at, double height) {
        // A block starting at the top of a page is never moved, so a block taller than a page gets
        // no endless page breaks.
        if (at + height <= pageFoot || at <= kPageTop) return at;
        printer.NewPage();
        return kPageTop;
    };
    const QDate first(CurrentYear, CurrentMonth, 1);
    double y = 500;
    for (QDate d = first; d.month() == first.month(); d = d.addDays(1)) {
        const auto due = DueOn(d);
        // Block height for n events: 30 + 290 × (n - 1), plus 260 for the separator gap; three
        // events give 610 + 260 = 870, and a day without events needs only one day line.
        const double events = due.empty() ? 0 : 30 + 290 * double(due.size() - 1);
        y = room(y, std::max(dayLine, events + 260));
        printer.setCurrentX(100);
        printer.setCurrentY(y);
        printer.Print(std::to_string(d.day()), false);
        double last = y;
        for (size_t i = 0; i < due.size(); ++i) {
            // Every event line is checked again on its own, which is how a day too long for one
            // page is split between its events.
            last = room(i == 0 ? y + 30 : last + 290, eventLine);
            printer.setCurrentX(600);
            printer.setCurrentY(last);
            printer.setFontSize(8);
            printer.Print(due[i]->Desc());
            printer.setFontSize(12);
        }
        printer.Print("");
        // The separator is checked with zero height, so it goes to the top of a new page only when
        // the gap itself runs past the foot.
        const double sep = room(last + 260, 0);
        printer.Line(100, sep, 10600, sep);
        y = sep;
    }
    auto ended = printer.EndDoc();
    subs.NormalMouse();
    if (!ended) PrintFailed(ended.error());
}

void frmMonthView::DisableControls() {
    ErrorTrap trap("DisableControls", kModule);
    for (QWidget* w : findChildren<QWidget*>())
        if (qobject_cast<QPushButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QLabel*>(w)) w->setEnabled(false);
    // repaint draws the greyed controls at once, before printing keeps the event loop busy.
    repaint();
    Pump();
}

void frmMonthView::EnableControls() {
    for (QWidget* w : findChildren<QWidget*>())
        if (qobject_cast<QPushButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QLabel*>(w)) w->setEnabled(true);
    Pump();
}

void frmMonthView::cmdPrintCal_Click() {
    DisableControls();
    cSHAREDSubs subs;
    // Every failure path goes through here, so the controls turned off above are switched back on.
    auto fail = [&](const RunError& err) {
        EnableControls();
        subs.NormalMouse();
        PrintFailed(err);
    };
    cSharedPrinter chooser;
    auto chosen = chooser.SelectPrinter(0, "Calendar", "");
    if (!chosen && chosen.error().number != kCancelled) return fail(chosen.error());
    auto& log = SharedLog();
    auto& dates = SharedDates();
    const QDate first(CurrentYear, CurrentMonth, 1);
    const QDate last = first.addMonths(1).addDays(-1);
    log.LogEvent("Printing calendar");
    log.LogEvent("From " + dates.FormatDate(first) + " to " + dates.FormatDate(last));

    PrinterTwips printer;
    if (auto begun = printer.Begin(); !begun) return fail(begun.error());
    const double W = printer.PageWidth();
    // Each of the seven columns gets an equal share of the page width after 1600 is taken off for
    // the margins.
    const double C = (W - 1600) / 7;
    printer.setFontSize(12);
    printer.setFontBold(false);
    printer.Print("");
    printer.Print("Calendar for " + MonthTitle(first) + "  Printed " + dates.FormatDate(ToDate(modShared::TodayOnly())));
    printer.Print("");
    log.LogEvent("Printed Header");

    printer.Line(600, 1000, W - 1000, 1000);
    printer.setFontSize(8);
    printer.setFontBold(false);
    const QLocale& locale = dates.Locale();
    for (int c = 1; c <= 7; ++c) {
        printer.setCurrentX((c - 1) * C + 650);
        printer.setCurrentY(1050);
        // Column 1 prints Sunday (7 in QLocale's numbering) and columns 2 to 7 print Monday to
        // Saturday, matching the on-screen grid.
        printer.Print(S(locale.dayName(c == 1 ? 7 : c - 1, QLocale::LongFormat)), false);
    }
    printer.Line(600, 1250, W - 1000, 1250);

    // Starts at day 1's Sunday-first column, worked out as in Box.
    int c = first.dayOfWeek() % 7 + 1;
    double rowTop = 1350;
    log.LogEvent("Starting print loop");
    for (QDate d = first; d.month() == first.month(); d = d.addDays(1)) {
        printer.setCurrentY(rowTop + 25);
        double cellBottom = rowTop + 25;
        printer.setCurrentX((c - 1) * C + 600);
        printer.setFontSize(8);
        printer.setFontBold(true);
        printer.Print(std::to_string(d.day()));
        printer.setFontBold(false);
        int count = 0;
        for (const EventPtr& e : DueOn(d)) {
            ++count;
            printer.setCurrentX((c - 1) * C + 610);
            printer.setFontSize(6);
            // Every event line is cut to whole characters that fit one column width.
            printer.Print(FittingHead(e->Desc(), C, printer));
            if (printer.CurrentY() > cellBottom) cellBottom = printer.CurrentY();
        }
        ++c;
        if (c == 8) {
            c = 1;
            // The next row starts 1150 lower, or 350 below the printed text when the day just
            // printed, the last of its week, had five or more events.
            rowTop = count >= 5 ? cellBottom + 350 : rowTop + 1150;
            printer.Line(600, rowTop, W - 1000, rowTop);
        }
        log.LogEvent("CurrentDate: " + dates.FormatDate(d.addDays(1)));
    }
    // Closes the last row, full or partial, 1150 below its top.
    const double bottom = rowTop + 1150;
    printer.Line(600, bottom, W - 1000, bottom);
    // Eight vertical lines bound the seven columns, from the header's top line down to the bottom
    // line.
    for (int k = 1; k <= 8; ++k) printer.Line((k - 1) * C + 600, 1000, (k - 1) * C + 600, bottom);
    auto ended = printer.EndDoc();
    if (!ended) return fail(ended.error());
    log.LogEvent("Finished printing calendar");
    subs.NormalMouse();
    EnableControls();
}

}  // namespace zorbel
