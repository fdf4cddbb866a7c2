// Date texts read as moments, and the one order of cells with and without a value.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTreeWidget>

#include "shared/ui/SortValue.h"
#include "UiTestApp.h"

namespace {
qint64 Utc(int y, int m, int d, int h = 0, int min = 0, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::UTC).toSecsSinceEpoch();
}
}  // namespace

TEST(SortValue, DateTextsGiveTheirMoment) {
    const struct {
        const char* text;
        std::optional<qint64> moment;
    } cases[] = {
        {"Fri, 11 Dec 2026 09:30:00 +0000", Utc(2026, 12, 11, 9, 30)},
        {"Fri, 11 Dec 2026 09:30:00 +0100", Utc(2026, 12, 11, 8, 30)},
        {"Sun, 13 Dec 2026 23:30:00 -0500", Utc(2026, 12, 14, 4, 30)},
        {"  11 Dec 2026 09:30 GMT", Utc(2026, 12, 11, 9, 30)},          // no weekday, no seconds
        {"Fri 11 December 2026 09:30:15 EST", Utc(2026, 12, 11, 14, 30, 15)},
        {"Thu, 1 Jan 98 00:00:00 +0000", Utc(1998, 1, 1)},              // two-digit years of old mail
        {"Sat, 29 Feb 2020 12:00:00 +0000", Utc(2020, 2, 29, 12)},
        {"Wed, 31 Dec 2025 23:59:59 +0000 (UTC)", Utc(2025, 12, 31, 23, 59, 59)},
        {"11 Dec 2026", Utc(2026, 12, 11)},
        {"2026-12-11 09:30:00", Utc(2026, 12, 11, 9, 30)},              // the program's own stamp
        {"2026-12-11", Utc(2026, 12, 11)},
        {"", std::nullopt},
        {"soon", std::nullopt},
        {"Fri, 31 Feb 2026 09:30:00 +0000", std::nullopt},
        {"Fri, 11 Foo 2026 09:30:00 +0000", std::nullopt},
        {"2026-13-01 09:30:00", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(sort_value::DateValue(c.text), c.moment) << c.text;
}

// Rows with a value order by it, rows without one come first and keep the list's text order among
// themselves, in either direction of the sort.
TEST(SortValue, ItemsOrderByValueAndTextElsewhere) {
    QTreeWidget list;
    list.setColumnCount(2);
    const struct {
        const char* name;
        const char* size;
        QVariant value;
    } rows[] = {{"b", "10kb", 10.0}, {"a", "", QVariant()}, {"d", "9kb", 9.0}, {"c", "1.5MB", 1536.0}};
    for (const auto& r : rows) {
        auto* item = new sort_value::Item(&list);
        item->setText(0, r.name);
        item->setText(1, r.size);
        item->setData(1, sort_value::Role, r.value);
    }
    auto names = [&] {
        QString out;
        for (int i = 0; i < list.topLevelItemCount(); ++i) out += list.topLevelItem(i)->text(0);
        return out;
    };
    list.sortItems(1, Qt::AscendingOrder);
    EXPECT_EQ(names(), "adbc");
    list.sortItems(1, Qt::DescendingOrder);
    EXPECT_EQ(names(), "cbda");
    list.sortItems(0, Qt::AscendingOrder);
    EXPECT_EQ(names(), "abcd");
    // A copy sorts as the original.
    QTreeWidget copy;
    copy.setColumnCount(2);
    for (int i = 0; i < list.topLevelItemCount(); ++i) copy.addTopLevelItem(list.topLevelItem(i)->clone());
    copy.sortItems(1, Qt::AscendingOrder);
    EXPECT_EQ(copy.topLevelItem(3)->text(0), "c");
}
