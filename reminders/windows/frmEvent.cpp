/*
 * Edits one reminder event, held as a clsEvent in EventData, in a dialog whose six tabs choose how
 * it recurs, with one panel per tab. The constructor only builds the widgets. Form_Load runs once,
 * through EnsureLoaded, when ShowModal, CopyFormToData or ConvertToPickShareMode is first called.
 * It clones EventData, fills the lists and, if Editing is set, copies the event into the controls
 * with CopyDataToForm. Save calls CopyFormToData, which checks and writes the fields into a
 * further clone through FieldsToData and PanelToData. That clone replaces EventData only if every
 * check passes, and SaveData records whether the dialog ended by a successful Save.
 */
#include "reminders/windows/frmEvent.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QTextDocument>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTimer>
#include <QTime>
#include <QValidator>
#include <cmath>
#include <optional>

#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "reminders/engine/clsReminder.h"
#include "reminders/engine/clsSounds.h"
#include "reminders/engine/modShared.h"
#include "reminders/engine/modZorbel.h"
#include "reminders/windows/ZorbelWindows.h"
#include "shared/ErrorTrap.h"
#include "shared/cSharedDateSubs.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedMath.h"
#include "shared/ui/PasteOnce.h"
#include "shared/ui/cSharedFileSelect.h"
#include "shared/ui/cSharedGraphicsAPI.h"

namespace zorbel {
namespace {

constexpr const char* kModule = "frmEvent";
constexpr const char* kTitle = "Zorbel2";
// The most the event's text holds.
constexpr int kDescLimit = 200;


// Every refusal message goes through this OK-only box titled kTitle.
void Say(const std::string& text) { platform::MsgBox(text, platform::vbOKOnly, kTitle); }

bool IsNumeric(const QString& text) {
    bool ok = false;
    // The whole trimmed text must parse as a number, so "12abc" is refused; the finiteness test
    // also turns away infinity and NaN.
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v);
}

// A text taken as a 16-bit whole number: the nearest one, a half going to the even neighbour.
Result<int> CInt(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return MakeError(errs::TypeMismatch);
    // nearbyint in the default rounding mode sends halves to the even neighbour. "2.5" gives 2,
    // "3.5" gives 4, "40000" gives Overflow and "x" gives TypeMismatch.
    const double r = std::nearbyint(v);
    if (r < -32768 || r > 32767) return MakeError(errs::Overflow);
    return static_cast<int>(r);
}

// A text read as a time of day ("9:30", "09:30", "09:30:15").
std::optional<QTime> ReadTime(const QString& text) {
    const QString t = text.trimmed();
    // Formats are tried in order and the first valid time wins, so both 24-hour text and "11:45pm"
    // are read.
    for (const char* f : {"H:mm", "H:mm:ss", "h:mm AP", "h:mmap"}) {
        const QTime time = QTime::fromString(t, QLatin1String(f));
        if (time.isValid()) return time;
    }
    return std::nullopt;
}

double Val(const QString& text) { return LeadingNumber(S(text)); }

// What the time field takes: hours, a colon and minutes, as its tooltip and the save ask. Digits
// typed on past the hours get their colon ("1145" becomes 11:45); a semicolon stands for the colon,
// as the save reads it. The letters of the field's "HH:MM" may stay while they are typed over.
class TimeOfDayValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override {
        static const QRegularExpression digitsOnly(QStringLiteral("^\\d{3,4}$"));
        static const QRegularExpression shape(QStringLiteral("^[\\dH]{0,2}([:;][\\dM]{0,2})?$"));
        // Only a run of three or four bare digits gets a colon after its second character. For
        // "1145" with the cursor at 4, the text becomes "11:45" and the cursor moves to 5, still
        // after the last digit.
        if (digitsOnly.match(input).hasMatch()) {
            input.insert(2, QLatin1Char(':'));
            if (pos > 2) ++pos;
        }
        // Up to two digits or H letters, then optionally a colon or semicolon with up to two
        // digits or M letters, so the initial "HH:MM" and partial text such as "1" pass.
        if (!shape.match(input).hasMatch()) return Invalid;
        // Only five characters count as complete. "9:30" stays Intermediate, which lets editing go
        // on but never counts as a finished entry.
        return input.size() == 5 ? Acceptable : Intermediate;
    }
};

// A rule whose period is outside these bounds would have its dates run for ever or past any calendar.
struct PeriodRule {
    int recurrence;
    int maxPeriod;
    const char* unit;
};
// Indexed by PeriodPanel: entry 0 covers tab 2 (months), entry 1 tab 3 (weeks) and entry 2 tab 5
// (days).
constexpr PeriodRule kPeriods[] = {{2, 1200, "months"}, {3, 1000, "weeks"}, {5, 9999, "days"}};

// Maps recurrence 2 to 0, 3 to 1 and every other value to 2; it is only called for 2, 3 and 5.
int PeriodPanel(int recurrence) { return recurrence == 2 ? 0 : recurrence == 3 ? 1 : 2; }

QLabel* Text(QWidget* parent, const char* text, double l, double t, double w, double h, bool wrap = false) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setWordWrap(wrap);
    PlaceTw(label, l, t, w, h);
    return label;
}

// Setting the object name and returning the same pointer lets each widget be created, named and
// stored in one assignment.
template <class T>
T* Named(T* w, const QString& name) {
    w->setObjectName(name);
    return w;
}

}  // namespace

// Only the widgets exist after construction; no event data is read until EnsureLoaded runs
// Form_Load.
frmEvent::frmEvent(QWidget* parent) : QDialog(parent) {
    setObjectName("frmEvent");
    setWindowTitle("Zorbel - Add/Edit event");
    BuildControls();
}

frmEvent::~frmEvent() = default;

void frmEvent::BuildControls() {
    // The recurrence tabs and their six panels.
    tabArea_ = new QFrame(this);
    tabArea_->setFrameShape(QFrame::StyledPanel);
    PlaceTw(tabArea_, 192, 96, 6444, 1500);
    TabStrip1 = Named(new QTabBar(this), "TabStrip1");
    TabStrip1->setExpanding(false);
    TabStrip1->setDrawBase(false);
    // Six tabs side by side in the window's width, as the editor always showed them.
    TabStrip1->setUsesScrollButtons(false);
    QFont tabFont = TabStrip1->font();
    tabFont.setPointSizeF(7.8);
    TabStrip1->setFont(tabFont);
    TabStrip1->setStyleSheet(
        "QTabBar::tab { padding: 3px 4px; border: 1px solid palette(mid); border-bottom: none; background: palette(button); }"
        "QTabBar::tab:selected { background: palette(window); font-weight: bold; }");
    const char* captions[] = {"Day of week", "Monthly", "Every X Months", "Weekly", "Day X of Month", "Every X days"};
    const char* tips[] = {"Event by Weekday", "Normal Monthly Event", "", "Every x weeks", "Day X in month",
                          "Every X days from date"};
    // A tab's index is the event's recurrence type: 0 weekdays, 1 day of month, 2 every X months,
    // 3 every X weeks, 4 Nth weekday, 5 every X days. UpdateEventFrames and PanelToData rely on
    // this order.
    for (int i = 0; i < 6; ++i) {
        TabStrip1->addTab(QString::fromLatin1(captions[i]));
        TabStrip1->setTabToolTip(i, QString::fromLatin1(tips[i]));
    }
    TabStrip1->move(Px(192), Px(96));
    TabStrip1->resize(Px(6444), TabStrip1->sizeHint().height());
    const double widths[] = {6156, 6156, 4812, 4812, 5208, 4812};
    for (int i = 0; i < 6; ++i) {
        fraEvent[i] = Named(new QFrame(this), QStringLiteral("fraEvent%1").arg(i));
        // Each panel is centred in the 6444-wide strip. Panel 2, which is 4812 wide, starts at 192
        // + (6444 - 4812) / 2 = 1008.
        PlaceTw(fraEvent[i], 192 + (6444 - widths[i]) / 2, 96 + 400, widths[i], 1080);
        fraEvent[i]->hide();
    }
    const char* days[] = {"", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    // chkDay[1] to chkDay[7] run Monday to Sunday and match bits 1 to 7 of the event's WeekDays
    // mask; index 0 is never created.
    for (int i = 1; i <= 7; ++i) {
        chkDay[i] = Named(new QCheckBox(QString::fromLatin1(days[i]), fraEvent[0]), QStringLiteral("chkDay%1").arg(i));
        // Two rows of four: Friday (i = 5) lands in column 0 of row 1, at left 60 and top 330.
        PlaceTw(chkDay[i], 60 + ((i - 1) % 4) * 1500, 30 + ((i - 1) / 4) * 300, 1450, 285);
    }
    Text(fraEvent[0], "Select the days of the week you want the event to occur on.", 60, 660, 6000, 285);

    Text(fraEvent[1], "Day:", 60, 60, 450, 285);
    txtDayOfMonth = Named(new QLineEdit(fraEvent[1]), "txtDayOfMonth");
    PlaceTw(txtDayOfMonth, 540, 30, 600, 315);
    Text(fraEvent[1], "Month:", 1320, 60, 700, 285);
    lstMonthNames = Named(new QComboBox(fraEvent[1]), "lstMonthNames");
    PlaceTw(lstMonthNames, 2040, 30, 2000, 315);
    Text(fraEvent[1],
         "Choose the day then the month.  Choose EVERY if the event is to occur every month. A date (e.g. 31) after "
         "the end of a month equals the last day in that month.",
         60, 420, 6000, 600, true);

    const char* units[] = {"months from", "weeks from", "days from"};
    const char* periodNames[] = {"txtMonthlyPeriod", "txtWeeklyPeriod", "txtDailyPeriod"};
    const char* dateNames[] = {"lblMonthlyStartDate", "lblWeeklyStartDate", "lblDailyStartDate"};
    const char* explain[] = {"Event that repeats every x months from a starting date. ",
                             "Event that repeats every x weeks from a starting date. ",
                             "Event that repeats every x days from a starting date. "};
    const int panelOf[] = {2, 3, 5};
    // The three period panels share one layout. k indexes txtPeriod, lblStartDate, startDates_ and
    // kPeriods, and panelOf maps k to tabs 2, 3 and 5.
    for (int k = 0; k < 3; ++k) {
        QFrame* f = fraEvent[panelOf[k]];
        Text(f, "Repeat every ", 60, 90, 1350, 285);
        txtPeriod[k] = Named(new QLineEdit(QStringLiteral("2"), f), QString::fromLatin1(periodNames[k]));
        PlaceTw(txtPeriod[k], 1420, 60, 500, 315);
        Text(f, units[k], 1980, 90, 1250, 285);
        lblStartDate[k] = Named(new QLabel(f), QString::fromLatin1(dateNames[k]));
        lblStartDate[k]->setFrameShape(QFrame::Box);
        lblStartDate[k]->setAlignment(Qt::AlignCenter);
        lblStartDate[k]->setAutoFillBackground(true);
        lblStartDate[k]->setBackgroundRole(QPalette::Base);
        // The start dates are labels, not edit fields; the filter turns a click on one into a date
        // prompt through StartDateClick.
        lblStartDate[k]->installEventFilter(this);
        PlaceTw(lblStartDate[k], 3280, 60, 1500, 315);
        Text(f, explain[k], 60, 480, 4600, 500, true);
    }

    QFrame* f4 = fraEvent[4];
    Text(f4, "The", 60, 90, 400, 285);
    lstDayNumber = Named(new QComboBox(f4), "lstDayNumber");
    PlaceTw(lstDayNumber, 480, 60, 900, 315);
    lstDayName = Named(new QComboBox(f4), "lstDayName");
    PlaceTw(lstDayName, 1440, 60, 1500, 315);
    Text(f4, "in", 3000, 90, 250, 285);
    lstMonths = Named(new QComboBox(f4), "lstMonths");
    PlaceTw(lstMonths, 3300, 60, 1800, 315);
    Text(f4, "Use for 2nd Thursday/Last Sunday in month type events.  Pick the day number then the day name.", 60, 480,
         5000, 500, true);

    // The event's own fields.
    Frame1 = Named(new QFrame(this), "Frame1");
    Frame1->setFrameShape(QFrame::StyledPanel);
    PlaceTw(Frame1, 180, 1620, 6450, 3012);
    txtDesc = Named(new PasteOncePlainTextEdit(Frame1), "txtDesc");
    txtDesc->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    PlaceTw(txtDesc, 120, 90, 6210, 780);
    // SetMaxLength caps the text at kDescLimit, which the tooltip and the counter below both show.
    txtDesc->SetMaxLength(kDescLimit);
    txtDesc->setToolTip(QStringLiteral("The text holds at most %1 characters.").arg(kDescLimit));
    // How much of it is used, under the box's right end.
    QLabel* lblDescLength = Named(new QLabel(Frame1), "lblDescLength");
    lblDescLength->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblDescLength->setToolTip(txtDesc->toolTip());
    PlaceTw(lblDescLength, 5520, 975, 810, 285);
    const auto countDesc = [this, lblDescLength] {
        // The document's character count includes its closing paragraph separator, so subtracting
        // 1 gives the typed length: an empty box reads "0/200".
        lblDescLength->setText(QStringLiteral("%1/%2").arg(txtDesc->document()->characterCount() - 1).arg(kDescLimit));
    };
    connect(txtDesc, &QPlainTextEdit::textChanged, this, countDesc);
    // Run once here so the counter shows before the first edit.
    countDesc();
    optShowOnce = Named(new QRadioButton("Show Once", Frame1), "optShowOnce");
    PlaceTw(optShowOnce, 120, 960, 1400, 285);
    optRepeat = Named(new QRadioButton("Repeat Forever", Frame1), "optRepeat");
    PlaceTw(optRepeat, 1560, 960, 1950, 285);
    optRepeat->setChecked(true);
    Text(Frame1, "Days warning:", 3600, 975, 1300, 285);
    txtDaysWarning = Named(new QLineEdit(QStringLiteral("3"), Frame1), "txtDaysWarning");
    txtDaysWarning->setMaxLength(2);
    PlaceTw(txtDaysWarning, 4950, 945, 500, 315);

    chkTimed = Named(new QCheckBox("Alarm", Frame1), "chkTimed");
    PlaceTw(chkTimed, 120, 1380, 1000, 285);
    lblEventTime = Text(Frame1, "Event Time:", 1140, 1395, 1100, 285);
    // "HH:MM" is real text rather than a placeholder. The validator lets its letters stand, and
    // the focus handling in eventFilter selects it so typing replaces it.
    txtTime = Named(new QLineEdit(QStringLiteral("HH:MM"), Frame1), "txtTime");
    txtTime->setMaxLength(5);
    txtTime->setValidator(new TimeOfDayValidator(txtTime));
    txtTime->setToolTip("Event time. Please use 24-hour format, eg. 11pm is 23:00");
    txtTime->installEventFilter(this);
    PlaceTw(txtTime, 2280, 1365, 900, 315);
    lblWarning = Text(Frame1, "Warning:", 3240, 1395, 900, 285);
    txtMinutesWarning = Named(new QLineEdit(QStringLiteral("30"), Frame1), "txtMinutesWarning");
    txtMinutesWarning->setMaxLength(2);
    txtMinutesWarning->setToolTip("(Minutes) The alarm will be shown at event time minus this setting.");
    PlaceTw(txtMinutesWarning, 4160, 1365, 420, 315);
    lblAlarmAdvice = Named(new QLabel(Frame1), "lblAlarmAdvice");
    lblAlarmAdvice->setForegroundRole(QPalette::Highlight);
    lblAlarmAdvice->setWordWrap(true);
    PlaceTw(lblAlarmAdvice, 4640, 1300, 1750, 460);

    // A file choice: its box, the path and the button that picks it.
    auto pathRow = [this](QCheckBox*& check, QLabel*& path, QPushButton*& pick, const char* caption,
                          const char* names[3], double top) {
        check = Named(new QCheckBox(QString::fromLatin1(caption), Frame1), QString::fromLatin1(names[0]));
        PlaceTw(check, 120, top + 15, 1300, 285);
        path = Named(new QLabel(Frame1), QString::fromLatin1(names[1]));
        path->setFrameShape(QFrame::Panel);
        path->setFrameShadow(QFrame::Sunken);
        PlaceTw(path, 1500, top, 4300, 315);
        pick = Named(new QPushButton(". . .", Frame1), QString::fromLatin1(names[2]));
        PlaceTw(pick, 5880, top, 450, 315);
    };
    const char* runNames[3] = {"chkRunFile", "lblExecFile", "cmdPickFile"};
    const char* wavNames[3] = {"chkMakeNoise", "lblWavFile", "cmdPickWav"};
    pathRow(chkRunFile, lblExecFile, cmdPickFile, "Run File:", runNames, 1785);
    pathRow(chkMakeNoise, lblWavFile, cmdPickWav, "Sound:", wavNames, 2205);

    chkEmailTo = Named(new QCheckBox("Email Alert To:", Frame1), "chkEmailTo");
    chkEmailTo->setToolTip("Emailing only works when Zorbel is run as a part of Vantrel's Corvex client");
    PlaceTw(chkEmailTo, 120, 2640, 1700, 285);
    txtEmailAlert = Named(new QLineEdit(Frame1), "txtEmailAlert");
    txtEmailAlert->setToolTip("Separate emails with ;  Also, email will only be sent if you do send/receive in Corvex.");
    PlaceTw(txtEmailAlert, 1860, 2625, 4470, 315);

    // Sharing.
    FrameShared = Named(new QFrame(this), "FrameShared");
    FrameShared->setFrameShape(QFrame::StyledPanel);
    PlaceTw(FrameShared, 192, 4608, 6444, 1020);
    chkShared = Named(new QCheckBox("Shared Event", FrameShared), "chkShared");
    PlaceTw(chkShared, 120, 90, 1600, 285);
    chkSpecificShare = Named(new QCheckBox("Specific Users", FrameShared), "chkSpecificShare");
    PlaceTw(chkSpecificShare, 120, 480, 1600, 285);
    // The specific-users box and the user list stay hidden until the toggle handlers below show
    // them.
    chkSpecificShare->hide();
    lstUsers = Named(new QListWidget(FrameShared), "lstUsers");
    lstUsers->setToolTip("Available users");
    lstUsers->setSelectionMode(QAbstractItemView::MultiSelection);
    PlaceTw(lstUsers, 1900, 60, 4400, 900);
    lstUsers->hide();

    cmdAbort = Named(new QPushButton("&Abort", this), "cmdAbort");
    PlaceTw(cmdAbort, 225, 5712, 1215, 495);
    lblLayer = Text(this, "Layer:", 2000, 5820, 700, 285);
    cmbLayers = Named(new QComboBox(this), "cmbLayers");
    PlaceTw(cmbLayers, 2745, 5790, 2115, 315);
    cmdSave = Named(new QPushButton("&Save", this), "cmdSave");
    PlaceTw(cmdSave, 5376, 5712, 1215, 495);
    // With auto-default off, Enter does not press Save or Abort.
    cmdSave->setAutoDefault(false);
    cmdAbort->setAutoDefault(false);

    connect(TabStrip1, &QTabBar::currentChanged, this, [this](int i) { UpdateEventFrames(i); });
    connect(chkTimed, &QCheckBox::toggled, this, [this] {
        SetupRelatedItems();
        UpdateAlarmAdvice();
    });
    connect(chkRunFile, &QCheckBox::toggled, this, [this] { SetupRelatedItems(); });
    connect(txtTime, &QLineEdit::textChanged, this, [this] { UpdateAlarmAdvice(); });
    connect(txtMinutesWarning, &QLineEdit::textChanged, this, [this] { UpdateAlarmAdvice(); });
    // Specific users are offered only while the "Networked" setting is on. Unticking Shared also
    // unticks Specific Users, whose own handler then hides the user list.
    connect(chkShared, &QCheckBox::toggled, this, [this](bool on) {
        if (on) {
            if (SettingOn("Networked")) chkSpecificShare->show();
        } else {
            chkSpecificShare->hide();
            chkSpecificShare->setChecked(false);
        }
    });
    connect(chkSpecificShare, &QCheckBox::toggled, this, [this](bool on) { lstUsers->setVisible(on); });
    // clicked fires only on a user's click, not on setChecked, so loading an event's email never
    // pulls in the default address.
    connect(chkEmailTo, &QCheckBox::clicked, this, [this](bool on) {
        if (on && txtEmailAlert->text().isEmpty())
            txtEmailAlert->setText(Q(modZorbel::Settings().sGet("DefaultEmail", Variant("")).toString()));
    });
    // Like the email box, this reacts only to a user's click. A stored sound path that is empty or
    // only spaces falls back to the default sound file.
    connect(chkMakeNoise, &QCheckBox::clicked, this, [this](bool on) {
        if (!on) {
            lblWavFile->clear();
            return;
        }
        std::string wav = EventData->WavFile;
        if (wav.find_first_not_of(' ') == std::string::npos) wav = modFunctions::DefaultWavFile();
        lblWavFile->setText(Q(wav));
    });
    connect(cmdPickFile, &QPushButton::clicked, this, [this] { PickFile(); });
    connect(cmdPickWav, &QPushButton::clicked, this, [this] { PickWav(); });
    connect(cmdSave, &QPushButton::clicked, this, &frmEvent::cmdSave_Click);
    connect(cmdAbort, &QPushButton::clicked, this, &frmEvent::cmdAbort_Click);

    // The window is 6800 units wide less both side frames, so its client area keeps the width the
    // controls were laid out for.
    const int frame = static_cast<int>(SharedGraphics().hWindowFrameWidth(this));
    resize(Px(6800 - 2 * frame), Px(6336));
}

void frmEvent::EnsureLoaded() {
    // Form_Load appends items to the combo boxes, so the loaded_ guard keeps a second call from
    // doubling them.
    if (loaded_) return;
    loaded_ = true;
    Form_Load();
}

void frmEvent::Form_Load() {
    ErrorTrap trap("Form_Load", kModule);
    WindowLoaded(this);
    // The stored event stays as it is until Save hands back the edited copy.
    EventData = EventData ? EventData->Clone() : std::make_shared<clsEvent>();

    // dateFormat_ sets both the hint the empty date labels show and the order SetStartDate writes
    // dates in.
    dateFormat_ = DayFirstDates() ? "DD/MM/YYYY" : "MM/DD/YYYY";
    for (QLabel* l : lblStartDate) l->setText(Q(dateFormat_));

    const QLocale& locale = SharedDates().Locale();
    const QDate today = ToQDateTime(modShared::TodayOnly()).date();
    for (int m = 1; m <= 12; ++m) lstMonthNames->addItem(locale.monthName(m, QLocale::LongFormat));
    lstMonthNames->addItem("Every Month");
    // lstMonthNames indexes 0 to 11 are January to December and 12 is "Every Month"; PanelToData
    // stores index + 1, so 13 means every month.
    lstMonthNames->setCurrentIndex(today.month() - 1);
    lstDayNumber->addItems({"1st", "2nd", "3rd", "4th", "Last"});
    // Sunday comes first here, so DayOfWeek 1 is Sunday, unlike the Monday-first chkDay bits.
    lstDayName->addItems({"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"});
    // In lstMonths, "Every Month" is index 0 and the index is stored as MonthNumber as it stands,
    // so 0 means every month on this panel.
    lstMonths->addItems({"Every Month", "January", "February", "March", "April", "May", "June", "July", "August",
                         "September", "October", "November", "December"});
    auto layers = modZorbel::Layers();
    // Combo index equals layer number for all 21 slots. A new event defaults to layer 1 rather
    // than slot 0.
    for (int i = 0; i <= 20; ++i) cmbLayers->addItem(Q(trap.value_or(layers->Layer(i), std::string())));
    cmbLayers->setCurrentIndex(1);
    txtDayOfMonth->setText(QString::number(today.day()));

    lblWavFile->clear();
    // setChecked emits no clicked, so the sound path stays empty for a new event.
    chkMakeNoise->setChecked(false);

    // On a networked set-up, the user list comes from ZorbelShared.ini in the shared folder;
    // otherwise the whole sharing group is hidden.
    if (SettingOn("Networked")) {
        std::string text;
        SharedFiles().ReadTextFile(modZorbel::SharedFolder(false) + "ZorbelShared.ini", text);
        modShared::FillUserList(text, *lstUsers, false);
    } else {
        FrameShared->hide();
    }

    if (Editing) {
        CopyDataToForm();
    } else {
        // The bar already sits on tab 0 after its tabs were added, so selecting it emits nothing
        // and the panel is shown directly.
        TabStrip1->setCurrentIndex(0);
        UpdateEventFrames(0);
    }
    // Run here because unchecked boxes never emit toggled, so a new event's alarm and run-file
    // controls would otherwise stay on show.
    SetupRelatedItems();
}

void frmEvent::UpdateEventFrames(int Index) {
    // An out-of-range index, such as -1 from a tab bar with no tabs, is ignored and
    // selectedRecurrence_ keeps its value.
    if (Index < 0 || Index > 5) return;
    for (QFrame* f : fraEvent) f->hide();
    fraEvent[Index]->show();
    // Raising keeps the panel above tabArea_, which was created earlier and lies under it.
    fraEvent[Index]->raise();
    selectedRecurrence_ = Index;
}

void frmEvent::SetupRelatedItems() {
    const bool timed = chkTimed->isChecked();
    lblEventTime->setVisible(timed);
    txtTime->setVisible(timed);
    lblWarning->setVisible(timed);
    txtMinutesWarning->setVisible(timed);
    const bool run = chkRunFile->isChecked();
    lblExecFile->setVisible(run);
    cmdPickFile->setVisible(run);
}

void frmEvent::UpdateAlarmAdvice() {
    if (!chkTimed->isChecked()) {
        lblAlarmAdvice->clear();
        return;
    }
    const auto time = ReadTime(txtTime->text());
    if (!time) {
        lblAlarmAdvice->clear();
        return;
    }
    // Warnings are rounded to whole minutes. Anything beyond a million minutes clears the advice,
    // which keeps the int cast below in range.
    const double w = std::nearbyint(Val(txtMinutesWarning->text()));
    if (!std::isfinite(w) || std::fabs(w) > 1e6) {
        lblAlarmAdvice->clear();
        return;
    }
    // Due time minus warning, wrapped into one day. With 00:15 and 30 minutes, 15 - 30 = -15,
    // which becomes 1425 and shows as 11:45pm.
    int minutes = (time->hour() * 60 + time->minute() - static_cast<int>(w)) % 1440;
    if (minutes < 0) minutes += 1440;
    const int h24 = minutes / 60, mm = minutes % 60;
    // Hours 0 and 12 both show as 12.
    const int h12 = h24 % 12 == 0 ? 12 : h24 % 12;
    lblAlarmAdvice->setText(QStringLiteral("(Alarm will sound at %1:%2%3)")
                                .arg(h12)
                                .arg(mm, 2, 10, QLatin1Char('0'))
                                .arg(h24 < 12 ? "am" : "pm"));
}

void frmEvent::SelectShareUsers(const std::string& Names) {
    lstUsers->clearSelection();
    std::vector<QString> pieces;
    size_t from = 0;
    // Names is a CRLF-separated list as FieldsToData writes it. Its trailing CRLF gives one last
    // empty piece, which matches no list entry with text.
    while (from <= Names.size()) {
        const size_t cut = Names.find("\r\n", from);
        pieces.push_back(Q(Names.substr(from, cut == std::string::npos ? std::string::npos : cut - from)));
        if (cut == std::string::npos) break;
        from = cut + 2;
    }
    // Every list entry whose text equals a piece is selected, so duplicate entries are all
    // selected.
    for (int i = 0; i < lstUsers->count(); ++i)
        for (const QString& p : pieces)
            if (lstUsers->item(i)->text() == p) lstUsers->item(i)->setSelected(true);
}

void frmEvent::ClearShareUsers() { lstUsers->clearSelection(); }

void frmEvent::CopyDataToForm() {
    ErrorTrap trap("CopyDataToForm", kModule);
    // e is the clone made in Form_Load, so setLayer below changes only the copy being edited.
    clsEvent& e = *EventData;
    // A longer text stored by another program shows and stays whole until the user shortens it.
    txtDesc->setPlainText(Q(e.Desc()));
    // An address made only of spaces counts as none.
    if (e.Email.find_first_not_of(' ') != std::string::npos) {
        chkEmailTo->setChecked(true);
        txtEmailAlert->setText(Q(e.Email));
    } else {
        chkEmailTo->setChecked(false);
        txtEmailAlert->clear();
    }
    if (e.ShareWithSpecific) {
        SelectShareUsers(e.ShareNames);
        chkSpecificShare->setChecked(true);
    } else {
        ClearShareUsers();
        chkSpecificShare->setChecked(false);
    }
    // Without an alarm, the time fields keep their defaults, "HH:MM" and "30".
    if (e.AlarmSet()) {
        chkTimed->setChecked(true);
        // Two-digit hours and minutes give the five-character form the validator and FieldsToData
        // accept.
        txtTime->setText(QStringLiteral("%1:%2")
                             .arg(HourOf(e.DueTime()), 2, 10, QLatin1Char('0'))
                             .arg(MinuteOf(e.DueTime()), 2, 10, QLatin1Char('0')));
        txtMinutesWarning->setText(QString::number(e.MinutesWarning()));
    }
    chkRunFile->setChecked(e.ExecFile);
    lblExecFile->setText(e.ExecFile ? Q(e.Filename) : QString());
    (e.Recurring() ? optRepeat : optShowOnce)->setChecked(true);
    chkMakeNoise->setChecked(e.PlayWav);
    lblWavFile->setText(e.PlayWav ? Q(e.WavFile) : QString());
    if (e.SharedEvent) {
        chkShared->setChecked(true);
    } else if (e.Layer() == 0) {
        e.setLayer(1);
        chkShared->setChecked(true);
    } else {
        chkShared->setChecked(false);
    }
    // An out-of-range layer is reported through the trap and the combo keeps layer 1.
    if (e.Layer() >= 0 && e.Layer() < cmbLayers->count())
        cmbLayers->setCurrentIndex(e.Layer());
    else
        trap(MakeError(errs::InvalidCall));
    if (e.RecurrenceType() >= 0 && e.RecurrenceType() <= 5) {
        // Selecting the tab already on show changes nothing by itself, so the panel is put up directly.
        TabStrip1->setCurrentIndex(static_cast<int>(e.RecurrenceType()));
        UpdateEventFrames(static_cast<int>(e.RecurrenceType()));
    } else {
        trap(MakeError(errs::InvalidCall));
    }
    txtDaysWarning->setText(QString::number(e.DaysWarning()));
    // Only the panel for the event's own recurrence type is filled; the others keep Form_Load's
    // defaults.
    switch (selectedRecurrence_) {
        case 0:
            for (int i = 1; i <= 7; ++i)
                if (e.WeekDays() & (1 << i)) chkDay[i]->setChecked(true);
            break;
        case 1:
            txtDayOfMonth->setText(QString::number(e.DayOfMonth()));
            if (e.MonthNumber() >= 1 && e.MonthNumber() <= 13)
                lstMonthNames->setCurrentIndex(e.MonthNumber() - 1);
            else
                trap(MakeError(errs::InvalidCall));
            break;
        case 2:
        case 3:
        case 5: {
            const QDate start = ToQDateTime(e.StartDate()).date();
            // All three period panels get the same start date and period, so switching tabs keeps
            // them.
            for (int k = 0; k < 3; ++k) {
                SetStartDate(k, start);
                txtPeriod[k]->setText(QString::number(e.Period()));
            }
            break;
        }
        case 4:
            if (e.Daynumber() >= 1 && e.Daynumber() <= 5) lstDayNumber->setCurrentIndex(e.Daynumber() - 1);
            else trap(MakeError(errs::InvalidCall));
            if (e.DayOfWeek() >= 1 && e.DayOfWeek() <= 7) lstDayName->setCurrentIndex(e.DayOfWeek() - 1);
            else trap(MakeError(errs::InvalidCall));
            if (e.MonthNumber() >= 0 && e.MonthNumber() <= 12) lstMonths->setCurrentIndex(e.MonthNumber());
            else trap(MakeError(errs::InvalidCall));
            break;
        default:
            break;
    }
}

void frmEvent::SetStartDate(int which, const QDate& date) {
    // startDates_ holds the real date; the label only shows it.
    startDates_[which] = date;
    const std::string sep = SharedDates().DateSeparator();
    const QString dd = QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
    const QString mm = QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'));
    const QString yyyy = QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
    const QString s = Q(sep);
    // Two-digit day and month with a four-digit year, joined by the locale's separator, in the
    // order dateFormat_ names.
    lblStartDate[which]->setText(dateFormat_ == "DD/MM/YYYY" ? dd + s + mm + s + yyyy : mm + s + dd + s + yyyy);
}

void frmEvent::StartDateClick(int which) {
    QDate current = startDates_[which];
    // A panel that has no date yet, as on a new event, is reported as a type mismatch through the
    // trap, and the prompt opens on a fixed fallback date.
    if (!current.isValid()) {
        ErrorTrap("lblStartDate_Click", kModule)(MakeError(errs::TypeMismatch));
        current = QDate(1899, 12, 30);
    }
    const QDate chosen = AskDate("Enter start date for this event", current);
    // An invalid result, as from a cancelled prompt, leaves the date as it was.
    if (chosen.isValid()) SetStartDate(which, chosen);
}

void frmEvent::PickFile() {
    const std::string folder = cSharedFileSubs::PathOnly(S(lblExecFile->text()));
    // The picker opens in the folder of the current path, and the label takes whatever GetFile
    // returns.
    lblExecFile->setText(Q(SharedFileSelect().GetFile(folder)));
}

void frmEvent::PickWav() {
    const std::string folder = cSharedFileSubs::PathOnly(S(lblWavFile->text()));
    std::string chosen = SharedFileSelect().GetFile(folder);
    // An empty choice falls back to the default sound. Any choice ticks the Sound box, and a path
    // that does not exist is swapped for the default as well.
    if (chosen.empty()) chosen = modFunctions::DefaultWavFile();
    lblWavFile->setText(Q(chosen));
    chkMakeNoise->setChecked(true);
    if (!SharedFiles().FileExists(S(lblWavFile->text()))) lblWavFile->setText(Q(modFunctions::DefaultWavFile()));
}

bool frmEvent::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int k = 0; k < 3; ++k)
            if (watched == lblStartDate[k]) {
                StartDateClick(k);
                // The click is consumed, so the label does nothing else with it.
                return true;
            }
    }
    // Entering the time field selects it, so typing replaces "HH:MM". A click selects only once the
    // field has handled the press that placed its cursor, so the selection waits for that.
    if (watched == txtTime && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, txtTime, [this] { txtTime->selectAll(); });
    return QDialog::eventFilter(watched, event);
}

// Writes the controls into e. A refusal shows a message and returns false, a failed conversion
// returns an error, and otherwise the result of PanelToData is returned. The time's shape is
// checked whether or not Alarm is ticked.
Result<bool> frmEvent::FieldsToData(clsEvent& e) {
    auto& settings = modZorbel::Settings();
    if (!chkMakeNoise->isChecked()) lblWavFile->clear();

    QString time = txtTime->text();
    time.replace(';', ':');
    time = time.trimmed();
    // Writing back shows the normalised text and is what ReadTime reads later.
    txtTime->setText(time);
    // "9:30" fails here because it is four characters; the colon must be the third character.
    const bool timeShape = time.size() == 5 && time.indexOf(':') == 2;
    const double minutePart = Val(time.right(2)), hourPart = Val(time.left(2));
    if (!timeShape || minutePart < 0 || minutePart > 59 || hourPart < 0 || hourPart > 23) {
        Say("Please specify a time in the range of 00:00 to 23:59");
        return false;
    }
    if (txtMinutesWarning->text().isEmpty()) txtMinutesWarning->setText("0");
    if (Val(txtMinutesWarning->text()) > 60) {
        Say("Maximum warning is 60 minutes");
        return false;
    }

    e.setDesc(S(txtDesc->toPlainText()));
    if (txtMinutesWarning->text().trimmed().isEmpty()) txtMinutesWarning->setText("0");
    if (txtDaysWarning->text().trimmed().isEmpty()) txtDaysWarning->setText("0");

    if (chkShared->isChecked()) {
        e.SharedEvent = true;
        if (chkSpecificShare->isChecked()) {
            std::string names;
            for (int i = 0; i < lstUsers->count(); ++i)
                if (lstUsers->item(i)->isSelected()) names += S(lstUsers->item(i)->text()) + "\r\n";
            e.ShareNames = names;
            e.ShareWithSpecific = true;
        } else {
            e.ShareNames.clear();
            e.ShareWithSpecific = false;
        }
    } else {
        e.SharedEvent = false;
        e.ShareNames.clear();
        e.ShareWithSpecific = false;
    }

    if (chkEmailTo->isChecked()) {
        e.Email = S(txtEmailAlert->text());
        // A non-empty address becomes DefaultEmail, which fills the empty box the next time Email
        // is ticked.
        if (!e.Email.empty()) settings.sSet("DefaultEmail", Variant(e.Email));
    } else {
        e.Email.clear();
    }
    e.setOwner(settings.sGet("Owner", Variant("Not Set")).toString());

    if (chkTimed->isChecked()) {
        const auto t = ReadTime(txtTime->text());
        if (!t) return MakeError(errs::TypeMismatch);
        auto warning = CInt(txtMinutesWarning->text());
        if (!warning) return warning.error();
        // DueTime is a fraction of a day: 09:30 gives 570 / 1440, about 0.396.
        e.setDueTime((t->hour() * 60 + t->minute()) / 1440.0);
        e.setMinutesWarning(warning.value());
        e.setAlarmTime(AlarmTimeFor(e.DueTime(), warning.value()));
        e.setAlarmSet(true);
    } else {
        e.setAlarmSet(false);
    }

    if (!chkMakeNoise->isChecked()) {
        e.PlayWav = false;
        e.WavFile.clear();
    } else {
        if (!SharedFiles().FileExists(S(lblWavFile->text()))) lblWavFile->setText(Q(modFunctions::DefaultWavFile()));
        e.WavFile = S(lblWavFile->text());
        e.PlayWav = true;
    }
    e.setRecurring(optRepeat->isChecked());
    // Unticking Run File keeps the old Filename and only clears ExecFile.
    if (chkRunFile->isChecked()) {
        e.ExecFile = true;
        e.Filename = S(lblExecFile->text());
    } else {
        e.ExecFile = false;
    }
    e.setRecurrenceType(selectedRecurrence_);
    auto daysWarning = CInt(txtDaysWarning->text());
    if (!daysWarning) return daysWarning.error();
    e.setDaysWarning(daysWarning.value());
    // Today is the start date by default; the period panels replace it with their chosen date in
    // PanelToData.
    e.setStartDate(modShared::TodayOnly());
    e.setLayer(cmbLayers->currentIndex());
    return PanelToData(e);
}

Result<bool> frmEvent::PanelToData(clsEvent& e) {
    switch (selectedRecurrence_) {
        case 0: {
            int days = 0;
            for (int i = 1; i <= 7; ++i)
                if (chkDay[i]->isChecked()) days += 1 << i;
            // A weekday rule without a day never comes round.
            if (days == 0) {
                Say("Please tick at least one day of the week");
                return false;
            }
            e.setWeekDays(days);
            return true;
        }
        case 1: {
            // IsNumeric runs first so "abc" gets this message rather than a type-mismatch error.
            // CInt then rounds, so "15.5" becomes 16.
            if (!IsNumeric(txtDayOfMonth->text())) {
                Say("Please enter a valid day of the month");
                return false;
            }
            auto day = CInt(txtDayOfMonth->text());
            if (!day) return day.error();
            if (day.value() < 1 || day.value() > 31) {
                Say("Please enter a day of the month from 1 to 31");
                return false;
            }
            e.setDayOfMonth(day.value());
            e.setMonthNumber(lstMonthNames->currentIndex() + 1);
            return true;
        }
        case 2:
        case 3:
        case 5: {
            // On the weekly tab (3), k is 1 and the limit is 1000 weeks.
            const int k = PeriodPanel(selectedRecurrence_);
            if (!startDates_[k].isValid()) {
                Say("Please enter a valid starting date");
                return false;
            }
            if (!IsNumeric(txtPeriod[k]->text())) {
                Say("Please enter a number in the repeat box");
                return false;
            }
            auto period = CInt(txtPeriod[k]->text());
            if (!period) return period.error();
            const PeriodRule& rule = kPeriods[k];
            if (period.value() < 1 || period.value() > rule.maxPeriod) {
                Say("Please enter a number from 1 to " + std::to_string(rule.maxPeriod) + " in the repeat box (" +
                    rule.unit + ")");
                return false;
            }
            // The chosen date is stored from the start of that day.
            e.setStartDate(FromQDateTime(startDates_[k].startOfDay()));
            e.setPeriod(period.value());
            return true;
        }
        case 4:
            e.setDaynumber(lstDayNumber->currentIndex() + 1);
            e.setDayOfWeek(lstDayName->currentIndex() + 1);
            e.setMonthNumber(lstMonths->currentIndex());
            return true;
        default:
            return true;
    }
}

bool frmEvent::CopyFormToData() {
    // CopyFormToData is the one path to a saved event; it can run before the dialog was ever
    // shown, so loading comes first.
    EnsureLoaded();
    // The checks work on a copy of their own: a refused Save leaves the event as it was loaded.
    auto work = EventData->Clone();
    Result<bool> r = FieldsToData(*work);
    if (!r) {
        if (r.error().number == errs::TypeMismatch) {
            // A type mismatch with the alarm on is put down to the time field; otherwise, as for
            // an unreadable days warning, the error's own description is shown.
            if (chkTimed->isChecked())
                Say("Time field " + S(txtTime->text()) + " is not valid, please correct");
            else
                Say(r.error().description);
        } else {
            Say("An error occurred.  Please check the data fields.");
        }
        return false;
    }
    // false means FieldsToData or PanelToData has already told the user what to correct.
    if (!r.value()) return false;
    // Only a fully checked copy replaces EventData.
    EventData = work;
    return true;
}

void frmEvent::cmdSave_Click() {
    if (!CopyFormToData()) return;
    // SaveData marks an ending by a successful Save; Abort and closing the window clear it.
    SaveData = true;
    hide();
}

void frmEvent::cmdAbort_Click() {
    SaveData = false;
    hide();
}

void frmEvent::closeEvent(QCloseEvent* event) {
    // Closing by the window frame counts as Abort.
    SaveData = false;
    QDialog::closeEvent(event);
}

void frmEvent::ConvertToPickShareMode() {
    EnsureLoaded();
    // Hiding every descendant also hides the controls inside FrameShared. Only the group, the
    // Shared box and the two buttons come back; the Shared toggle can then show the rest.
    for (QWidget* w : findChildren<QWidget*>()) w->hide();
    FrameShared->show();
    chkShared->show();
    cmdAbort->show();
    cmdSave->show();
    FrameShared->move(FrameShared->x(), Px(50));
    // The outer height just fits the group and the buttons; the client area is what is left inside the
    // frame and the title.
    auto& g = SharedGraphics();
    // The outer height is the group plus the menu, both frames, one button's height and a 200
    // margin. Taking away the frames and the title leaves the client height passed to resize.
    const double outer = Tw(FrameShared->height()) + g.WindowMenuHeight(this) + 2 * g.FrameThickness(this) +
                         Tw(cmdAbort->height()) + 200;
    resize(width(), Px(outer - 2 * g.FrameThickness(this) - g.WindowTitleHeight(this)));
    // The buttons go 50 units below the moved group.
    const int top = FrameShared->y() + FrameShared->height() + Px(50);
    cmdAbort->move(cmdAbort->x(), top);
    cmdSave->move(cmdSave->x(), top);
}

void frmEvent::ShowModal() {
    EnsureLoaded();
    // Loading happens before RunModal, so the first showing has its data in place.
    RunModal(this);
}

}  // namespace zorbel
