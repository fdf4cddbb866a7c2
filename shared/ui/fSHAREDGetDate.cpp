/*
 * Asks for a date in three boxes, with day and month ordered as the system's date format orders
 * them and the year last. GetDate and GetDateInCurrentMonth set the title and default, run
 * SetupForm, then run the window modally and read chosen_ or the Cancelled flag afterwards. Keys
 * are handled through an event filter on every box and button. Enter, Escape, F10 and F9 work
 * anywhere, the boxes take only ASCII digits, and separators or Backspace move between boxes.
 * DateApproved is the single check that turns the box texts into chosen_; a failed check keeps the
 * window open.
 */
#include "shared/ui/fSHAREDGetDate.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSharedDateSubs.h"
#include "shared/cSharedLogging.h"

namespace {
constexpr const char* kModule = "dlgGetDate";
// Runs pending events after the window hides or a date is checked, so the screen updates before
// control goes on.
void Pump() { cSHAREDDelay().newDoEvents(); }

// A year below 100 takes a century: 90 and later are 1900s, earlier ones 2000s. This goes by the
// value, not the digits typed: "0026" or "026" accepted through OK or F10 is 2026, never the year 26.
int FullYear(const QString& text) {
    // Examples: "95" gives 1995, "26" gives 2026, and "2026" stays 2026. Text that is not a number
    // reads as 0 and so gives 2000.
    int v = text.toInt();
    if (v < 100) return v >= 90 ? v + 1900 : v + 2000;
    return v;
}
}  // namespace

fSHAREDGetDate::fSHAREDGetDate(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fSHAREDGetDate"));
    setWindowTitle(QStringLiteral("Enter the date"));
    setModal(true);

    lblFormatString_ = new QLabel(QStringLiteral("Day/Month/Year:"), this);
    lblFormatString_->setObjectName(QStringLiteral("lblFormatString"));
    auto* row = new QHBoxLayout;
    // Builds the two day/month boxes of two characters each. Which of the two holds the month is
    // decided later in SetupForm, not here.
    for (int i = 0; i < 2; ++i) {
        txtfield_[i] = new QLineEdit(this);
        txtfield_[i]->setObjectName(QStringLiteral("txtfield%1").arg(i));
        txtfield_[i]->setMaxLength(2);
        // Each box is as wide as one character more than it can hold, plus a margin.
        txtfield_[i]->setFixedWidth(txtfield_[i]->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 12);
        txtfield_[i]->installEventFilter(this);
        lblSlash_[i] = new QLabel(QStringLiteral("/"), this);
        lblSlash_[i]->setObjectName(QStringLiteral("lblSlash%1").arg(i));
        row->addWidget(txtfield_[i]);
        row->addWidget(lblSlash_[i]);
    }
    txtYear_ = new QLineEdit(this);
    txtYear_->setObjectName(QStringLiteral("txtYear"));
    txtYear_->setMaxLength(4);
    txtYear_->setFixedWidth(txtYear_->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
    txtYear_->installEventFilter(this);
    row->addWidget(txtYear_);
    row->addStretch();

    cmdAccept_ = new QPushButton(QStringLiteral("OK"), this);
    cmdAccept_->setObjectName(QStringLiteral("cmdAccept"));
    // Neither button is an auto-default, so Enter does not click the focused button; FormKeyPress
    // handles Enter instead.
    cmdAccept_->setAutoDefault(false);
    cmdAbort_ = new QPushButton(QStringLiteral("Cancel"), this);
    cmdAbort_->setObjectName(QStringLiteral("cmdAbort"));
    cmdAbort_->setAutoDefault(false);
    // The filter on the buttons lets Enter, Escape, F9 and F10 work while a button has the focus.
    cmdAccept_->installEventFilter(this);
    cmdAbort_->installEventFilter(this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdAccept_);
    buttons->addWidget(cmdAbort_);

    auto* col = new QVBoxLayout(this);
    col->addWidget(lblFormatString_);
    col->addLayout(row);
    col->addLayout(buttons);

    setTabOrder(txtfield_[0], txtfield_[1]);
    setTabOrder(txtfield_[1], txtYear_);
    setTabOrder(txtYear_, cmdAccept_);
    setTabOrder(cmdAccept_, cmdAbort_);

    connect(cmdAccept_, &QPushButton::clicked, this, [this] {
        if (DateApproved()) hide();
        Pump();
    });
    // Pressing Cancel sets cancelling_ before the click completes. When the press moves the focus
    // out of a box, FieldLostFocus then skips pulling the focus back to a bad month.
    connect(cmdAbort_, &QPushButton::pressed, this, [this] { cancelling_ = true; });
    connect(cmdAbort_, &QPushButton::clicked, this, [this] {
        Cancel();
        Pump();
    });
}

void fSHAREDGetDate::setWindowTitleText(const std::string& Title) { setWindowTitle(platform::FromSystemText(Title)); }

QLineEdit* fSHAREDGetDate::MonthField() const { return txtfield_[monthField_]; }
QLineEdit* fSHAREDGetDate::DayField() const { return txtfield_[dayField_]; }

void fSHAREDGetDate::SetupForm() {
    cSharedDateSubs& dates = SharedDates();
    QString sep = platform::FromSystemText(dates.DateSeparator());
    for (auto* l : lblSlash_) l->setText(sep);
    // When the system format puts the month at or before the day, the month goes in the first box.
    // Example: a month position of 1 and a day position of 2 give "MM/DD", with monthField_ 0 and
    // dayField_ 1.
    if (dates.SysDateMonthField() <= dates.SysDateDayField()) {
        order_ = "MM/DD";
        monthField_ = 0;
        dayField_ = 1;
    } else {
        order_ = "DD/MM";
        monthField_ = 1;
        dayField_ = 0;
    }
    // A failed log write is reported through the trap, but setup still continues.
    if (!SharedLog().LogEvent("Using format: " + order_ + ", Monthfield: " + std::to_string(monthField_) +
                              ", Dayfield: " + std::to_string(dayField_)))
        ErrorTrap("SetupForm", kModule)(errs::DeviceIO);
    DisplayDefaultDate();
    Pump();
    // The caption names all three fields as they stand, the year last.
    lblFormatString_->setText(QString::fromStdString(order_).replace(QLatin1Char('/'), sep) + sep + QStringLiteral("YYYY"));
}

void fSHAREDGetDate::DisplayDefaultDate() {
    // An invalid default or the zero date means today. Day and month are shown with two digits and
    // the year with four, padded with zeros.
    chosen_ = (!defaultDate_.isValid() || defaultDate_ == ZeroDate()) ? platform::Now().date() : defaultDate_;
    DayField()->setText(QStringLiteral("%1").arg(chosen_.day(), 2, 10, QLatin1Char('0')));
    MonthField()->setText(QStringLiteral("%1").arg(chosen_.month(), 2, 10, QLatin1Char('0')));
    txtYear_->setText(QStringLiteral("%1").arg(chosen_.year(), 4, 10, QLatin1Char('0')));
}

// Reads the first two boxes and maps them to month and day through monthField_ and dayField_. All
// three texts must be whole numbers; the year then passes through FullYear. QDate rejects
// impossible dates, so for example day 31 with month 2 is invalid. On failure it shows a message,
// focuses the first box and keeps chosen_ as it was.
bool fSHAREDGetDate::DateApproved() {
    QString first = txtfield_[0]->text(), second = txtfield_[1]->text(), year = txtYear_->text();
    bool ok1 = false, ok2 = false, ok3 = false;
    int a = first.toInt(&ok1), b = second.toInt(&ok2);
    year.toInt(&ok3);
    int month = monthField_ == 0 ? a : b;
    int day = dayField_ == 0 ? a : b;
    QDate d;
    if (ok1 && ok2 && ok3) d = QDate(FullYear(year), month, day);
    if (!d.isValid()) {
        platform::MsgBox("Invalid Date", platform::vbOKOnly, {}, this);
        txtfield_[0]->setFocus();
        return false;
    }
    chosen_ = d;
    return true;
}

QDate fSHAREDGetDate::GetDate(const std::string& OptionalTitle, const QDate& vDefaultDate) {
    setWindowTitleText(OptionalTitle);
    defaultDate_ = vDefaultDate;
    SetupForm();
    // DateOk is set before the window runs and cleared only when it ends cancelled, in which case
    // the zero date is returned instead of chosen_.
    DateOk = true;
    exec();
    if (Cancelled) {
        DateOk = false;
        return ZeroDate();
    }
    return chosen_;
}

QDate fSHAREDGetDate::GetDateInCurrentMonth(const std::string& vWindowTitle, const QDate& vDefaultDate) {
    setWindowTitleText(vWindowTitle);
    defaultDate_ = vDefaultDate;
    SetupForm();
    // The limit is the default date, or today when there is none. Example: with a limit of the
    // 15th, the 16th of that month or any day of another month is refused and the window is shown
    // again, while the 1st to the 15th are accepted.
    QDate limit = (!defaultDate_.isValid() || defaultDate_ == ZeroDate()) ? platform::Now().date() : defaultDate_;
    while (true) {
        exec();
        // Cancelling at any round ends the loop with the zero date.
        if (Cancelled) return ZeroDate();
        if (chosen_.year() != limit.year() || chosen_.month() != limit.month() || chosen_.day() > limit.day()) {
            std::string when = platform::ToSystemText(SharedDates().Locale().toString(limit, QStringLiteral("dd-MMM-yyyy")));
            platform::MsgBox("The date must be in the current month (up to " + when + ")", platform::vbOKOnly, {}, this);
            continue;
        }
        return chosen_;
    }
}

// Same steps as the OK button: the window hides only when the date passes DateApproved.
void fSHAREDGetDate::Accept() {
    if (DateApproved()) hide();
    Pump();
}

void fSHAREDGetDate::Cancel() {
    // cancelling_ is true only while hiding, so focus-out events caused by the hide skip the month
    // check in FieldLostFocus.
    cancelling_ = true;
    Cancelled = true;
    hide();
    cancelling_ = false;
}

void fSHAREDGetDate::FocusAtEnd(QLineEdit* field) {
    // Marks the box so that the FocusIn filter leaves the caret after the text instead of
    // selecting it all.
    caretAtEnd_ = field;
    field->setFocus();
    field->deselect();
    field->setCursorPosition(field->text().size());
}

void fSHAREDGetDate::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The focus may not be settable yet while the window appears; that is harmless.
    txtfield_[0]->setFocus();
    txtfield_[0]->selectAll();
}

void fSHAREDGetDate::closeEvent(QCloseEvent* event) {
    // The close box answers like Cancel.
    Cancelled = true;
    QDialog::closeEvent(event);
}

void fSHAREDGetDate::keyPressEvent(QKeyEvent* event) {
    // Keys the window receives directly get the same Enter and Escape handling as keys caught by
    // the filter.
    if (FormKeyPress(event)) return;
    QDialog::keyPressEvent(event);
}

bool fSHAREDGetDate::FormKeyPress(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Enter first sends the focus to the first empty box, in screen order, and goes no
        // further.
        for (QLineEdit* f : {txtfield_[0], txtfield_[1], txtYear_}) {
            if (f->text().isEmpty()) {
                f->setFocus();
                return true;
            }
        }
        QString y = txtYear_->text();
        // A year of two digits is widened in place, for example "26" to "2026", and the focus
        // stays on the year box, so a second Enter is needed to accept. One or three digits only
        // bring up the message.
        if (y.size() < 4) {
            if (y.size() == 2) txtYear_->setText(QString::number(FullYear(y)));
            else
                platform::MsgBox("Year must be 2 or 4 digits. If you enter 2 digits I will guess at the century.",
                                 platform::vbOKOnly, {}, this);
            txtYear_->setFocus();
            return true;
        }
        // Enter is consumed whether or not the date passes.
        if (DateApproved()) {
            hide();
            Pump();
        }
        return true;
    }
    if (e->key() == Qt::Key_Escape) {
        Cancel();
        Pump();
        return true;
    }
    return false;
}

bool fSHAREDGetDate::FieldKeyPress(int index, QKeyEvent* e) {
    QString t = e->text();
    if (e->key() == Qt::Key_Backspace) {
        // Backspace in the empty second box moves back to the first, with the caret after its
        // text. In any other case Backspace edits the box normally.
        if (index == 1 && txtfield_[1]->text().isEmpty()) {
            FocusAtEnd(txtfield_[0]);
            return true;
        }
        return false;
    }
    // An ASCII digit passes to the box; non-ASCII digits fall through and are swallowed by the
    // last return.
    if (t.size() == 1 && t[0].isDigit() && t[0].unicode() < 128) return false;
    // "-", "." and "/" never enter the text; they move to the next box (first to second, second to
    // year).
    if (t == QLatin1String("-") || t == QLatin1String(".") || t == QLatin1String("/")) {
        if (index == 0) txtfield_[1]->setFocus();
        else txtYear_->setFocus();
        return true;
    }
    // Movement and editing keys that type nothing stay with the field.
    if (t.isEmpty() || e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) return false;
    // Any other printable character is swallowed.
    return true;
}

bool fSHAREDGetDate::YearKeyPress(QKeyEvent* e) {
    QString t = e->text();
    if (e->key() == Qt::Key_Backspace) {
        // Backspace in the empty year box moves back to the second day/month box, with the caret
        // at the end.
        if (txtYear_->text().isEmpty()) {
            FocusAtEnd(txtfield_[1]);
            return true;
        }
        return false;
    }
    if (t.size() == 1 && t[0].isDigit() && t[0].unicode() < 128) return false;
    if (t.isEmpty() || e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) return false;
    return true;
}

void fSHAREDGetDate::FieldLostFocus(int index) {
    QLineEdit* f = txtfield_[index];
    // A single digit is padded on leaving the box, so "7" becomes "07".
    if (f->text().size() == 1) f->setText(QStringLiteral("0") + f->text());
    QWidget* next = QApplication::focusWidget();
    // No check is made while cancelling, or when the focus goes to Cancel.
    if (cancelling_ || Cancelled || next == cmdAbort_) return;
    // Only the month box is checked here, and only for more than 12. The focus is pulled back
    // after the current focus change completes, since setting it inside the focus-out would be
    // undone by that change.
    if (index == monthField_ && f->text().toInt() > 12) {
        QTimer::singleShot(0, f, [f] { f->setFocus(); });
    }
}

bool fSHAREDGetDate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* e = static_cast<QKeyEvent*>(event);
        // The window sees every key before the field does.
        if (FormKeyPress(e)) return true;
        for (int i = 0; i < 2; ++i)
            if (watched == txtfield_[i]) return FieldKeyPress(i, e);
        if (watched == txtYear_) return YearKeyPress(e);
        return false;
    }
    if (event->type() == QEvent::KeyRelease) {
        auto* e = static_cast<QKeyEvent*>(event);
        // F10 and F9 act on release, not on press. F10 accepts like OK and F9 cancels; both are
        // consumed.
        if (e->key() == Qt::Key_F10) {
            if (DateApproved()) hide();
            Pump();
            return true;
        }
        if (e->key() == Qt::Key_F9) {
            Cancel();
            Pump();
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::FocusIn) {
        if (auto* f = qobject_cast<QLineEdit*>(watched)) {
            // Going back with Backspace leaves the caret after the text instead of selecting it.
            if (caretAtEnd_ == f) {
                caretAtEnd_ = nullptr;
                return false;
            }
            // Selection is deferred until the box has finished taking the focus, and happens only
            // if the box still has it then. This way tabbing or clicking into a box selects its
            // text for overtyping.
            QTimer::singleShot(0, f, [f] {
                if (f->hasFocus()) f->selectAll();
            });
        }
        return false;
    }
    if (event->type() == QEvent::FocusOut) {
        for (int i = 0; i < 2; ++i)
            if (watched == txtfield_[i]) FieldLostFocus(i);
        return false;
    }
    return false;
}
