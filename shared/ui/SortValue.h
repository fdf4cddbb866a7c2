#pragma once
// Lists sort a column that shows a date or a size by the value behind its text, not by the text:
// "Fri, 11 Dec" comes before "Mon, 14 Dec", and 9kb before 10kb. A cell with such a value holds it
// under sort_value::Role, and every list, item list or model, orders two cells by Less.
#include <QTreeWidgetItem>
#include <QVariant>
#include <optional>
#include <string>
#include <string_view>

namespace sort_value {

inline constexpr int Role = Qt::UserRole + 64;

// Two cells by their values: a cell without one comes first, two cells without one are equal.
bool Less(const QVariant& a, const QVariant& b);

// The moment a date text names, in seconds since 1970 UTC: a mail date ("Fri, 11 Dec 2026 09:30:00
// +0100"; weekday, seconds and zone may be missing, a zone-less time counts as UTC) or the
// program's own stamp ("2026-12-11 09:30:00"). Nothing for a text that names no date.
std::optional<qint64> DateValue(std::string_view text);
// DateValue as a cell value: an empty value when the text names no date.
QVariant DateCell(std::string_view text);

// A message file's length in bytes as a cell value, for a size column that shows rounded
// kilobytes: messages of one kilobyte still differ. The kilobytes given stand in (as bytes) when
// the file cannot be looked at.
QVariant FileSizeCell(const std::string& path, double kilobytes);

// A list row that orders by value where either cell holds one, by the list's text order elsewhere.
class Item : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override;
    // A copy that still orders by value (a list copied row by row sorts as the original).
    QTreeWidgetItem* clone() const override;

protected:
    // The order of two cells without a value; the list's own text order unless a list says otherwise.
    virtual bool TextLess(const QTreeWidgetItem& other, int column) const;
};

}  // namespace sort_value
