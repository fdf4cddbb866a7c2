// The reminder list under the folder tree: the reminder component's events as the scanner window
// hands them over, one row each with the days left, the description and the due date.
#include <QBrush>
#include <QTreeWidget>
#include <algorithm>
#include <cctype>

#include "mail/mailer/frmMailer.h"
#include "mail/settings/ToolText.h"
#include "platform/CodePage.h"
#include "shared/cSharedDateSubs.h"
#include "shared/cSharedLogging.h"

namespace {

// The due date as the component writes it: the system's short form with the year in full, or the
// ISO form.
QDate ReadDate(const std::string& field) {
    const QLocale& locale = SharedDates().Locale();
    const QString text = platform::FromSystemText(field).trimmed();
    QString format = locale.dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy"))) format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    QDate d = locale.toDate(text, format);
    if (!d.isValid()) d = QDate::fromString(text, Qt::ISODate);
    if (!d.isValid()) d = locale.toDate(text, QLocale::ShortFormat);
    return d;
}

// The system's short numeric form, its year field written with two digits.
std::string ShortDateTwoDigitYear(const QDate& date) {
    const std::string full = SharedDates().ShortFormatDate(date);
    char year[8];
    std::snprintf(year, sizeof year, "%04d", date.year());
    // The year is the one run of four digits that spells it; day and month fields have two at most.
    for (size_t i = 0; i + 4 <= full.size(); ++i) {
        const bool startsRun = i == 0 || !std::isdigit(static_cast<unsigned char>(full[i - 1]));
        const bool endsRun = i + 4 == full.size() || !std::isdigit(static_cast<unsigned char>(full[i + 4]));
        if (startsRun && endsRun && full.compare(i, 4, year) == 0) return full.substr(0, i) + (year + 2) + full.substr(i + 4);
    }
    return full;
}

}  // namespace

void frmMailer::ShowEvents(const std::string& AllEvents) {
    EnsureControls();
    ListEvents->clear();
    for (const std::string& line : tool_text::SplitAll(AllEvents, "\r\n")) {
        const size_t first = line.find(',');
        if (first == std::string::npos) continue;   // an empty line or one without a comma
        const size_t second = line.find(',', first + 1);
        const std::string days = line.substr(0, first);
        const std::string due = line.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        const std::string description = second == std::string::npos ? std::string() : line.substr(second + 1);
        const QDate date = ReadDate(due);
        if (!date.isValid()) {
            // The component never sends one; a stray line costs only itself.
            SharedLog().AddAction("Reminder line with no date: " + line, "ShowEvents", "frmMailer");
            continue;
        }
        auto* row = new QTreeWidgetItem(ListEvents);
        row->setText(0, platform::FromSystemText(days));
        row->setText(1, platform::FromSystemText(description));
        row->setText(2, platform::FromSystemText(ShortDateTwoDigitYear(date)));
        bool isNumber = false;
        const long left = QString::fromLatin1(days.c_str()).trimmed().toLong(&isNumber);
        QColor colour;   // invalid: the window-text colour
        if (isNumber && left == 0) colour = QColor(192, 0, 0);
        else if (isNumber && left <= 3) colour = QColor(0, 128, 0);
        if (systext::ContainsNoCase(description, "[shared]")) colour = QColor(0, 0, 255);
        if (colour.isValid())
            for (int c = 0; c < 3; ++c) row->setForeground(c, QBrush(colour));
    }
    // The days and the date take what they need; the description has the rest.
    ListEvents->resizeColumnToContents(kEventsDays);
    ListEvents->resizeColumnToContents(kEventsDate);
    FillEventsWidth();
}
