/*
 * Keeps a flat, single-level table of message rows for a view. rows_ owns the rows in display
 * order, pending_ holds rows queued by AppendDeferred until Flush adds them in one insert, and
 * keys_ maps each folded key to the first row that claimed it. data() works out texts, icons,
 * fonts and colours from a row's message reference each time the view asks. SortBy builds one key
 * per row, stable-sorts an index vector, and ApplyOrder moves the rows and the persistent indexes
 * together. While keepSorted_ is set, Insert places each new row by a binary search in that same
 * order; Insert and SortBy call Flush first, so queued rows are counted.
 */
#include "mail/mailer/MessageListModel.h"

#include <QColor>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <numeric>

#include "mail/model/clsMessage.h"
#include "mail/model/modSubs.h"
#include "platform/CodePage.h"
#include "shared/Variant.h"
#include "shared/ui/SortValue.h"

namespace {

// The low byte is red, the next green and the third blue: 0x0000FF gives pure red and 0xFF0000
// pure blue.
QColor FromBgr(int32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// Small state pictures: a dot for unread, a curved arrow for replied, a red bar for high priority.
QIcon MakeIcon(MessageListModel::Icon icon) {
    using I = MessageListModel::Icon;
    // Each flag draws its own piece on a transparent 16x16 picture, so combined states overlay
    // them: the red bar at the left, the blue dot at the upper right and the green arrow along the
    // bottom. Blank draws nothing.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const bool exclaim = icon == I::ExclaimUnread || icon == I::ExclaimReply || icon == I::ExclaimUnreadReply;
    const bool unread = icon == I::Unread || icon == I::UnreadReply || icon == I::ExclaimUnread || icon == I::ExclaimUnreadReply;
    const bool reply = icon == I::Reply || icon == I::UnreadReply || icon == I::ExclaimReply || icon == I::ExclaimUnreadReply;
    if (exclaim) {
        p.fillRect(1, 2, 3, 8, QColor(200, 0, 0));
        p.fillRect(1, 12, 3, 3, QColor(200, 0, 0));
    }
    if (unread) {
        p.setBrush(QColor(0, 90, 200));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(9.5, 5.5), 4, 4);
    }
    if (reply) {
        p.setPen(QPen(QColor(40, 130, 40), 2));
        p.drawLine(7, 13, 14, 13);
        p.drawLine(7, 13, 10, 10);
        p.drawLine(7, 13, 10, 15);
    }
    return QIcon(pm);
}

const QIcon& IconImage(MessageListModel::Icon icon) {
    // Built once, on the first call, with one icon per enumerator from Blank (0) up to
    // ExclaimUnreadReply. Indexing by the enum value depends on the enumerators running
    // consecutively from 0, with ExclaimUnreadReply last.
    static std::vector<QIcon> icons = [] {
        std::vector<QIcon> v;
        for (int i = 0; i <= int(MessageListModel::Icon::ExclaimUnreadReply); ++i)
            v.push_back(MakeIcon(MessageListModel::Icon(i)));
        return v;
    }();
    return icons[size_t(icon)];
}

}  // namespace

// Blank, and any value outside the named enumerators, falls through the switch to "blank".
const char* MessageListModel::IconKey(Icon icon) {
    switch (icon) {
    case Icon::Unread: return "unread";
    case Icon::Reply: return "reply";
    case Icon::UnreadReply: return "unreadreply";
    case Icon::ExclaimUnread: return "exclaimunread";
    case Icon::ExclaimReply: return "exclaimreply";
    case Icon::ExclaimUnreadReply: return "exclaimunreadreply";
    case Icon::Blank: break;
    }
    return "blank";
}

// High priority shows only together with unread or replied. For example, high=true, read=true,
// replied=false fails the first three tests and both single tests, so it returns Blank.
MessageListModel::Icon MessageListModel::IconFor(bool high, bool read, bool replied) {
    const bool unread = !read;
    if (high && unread && replied) return Icon::ExclaimUnreadReply;
    if (high && unread) return Icon::ExclaimUnread;
    if (high && replied) return Icon::ExclaimReply;
    if (unread && replied) return Icon::UnreadReply;
    if (unread) return Icon::Unread;
    if (replied) return Icon::Reply;
    return Icon::Blank;
}

// Column 0's caption is two spaces. Only Size and Bayes get a header alignment; the other entries
// stay as invalid QVariants, so the header uses its default.
MessageListModel::MessageListModel(QObject* parent) : QAbstractItemModel(parent) {
    captions_ = {QStringLiteral("  "), QStringLiteral("Size"), QStringLiteral("From"), QStringLiteral("Subject"),
                 QStringLiteral("Received"), QStringLiteral("Sent"), QStringLiteral("Bayes")};
    headerAlignment_.resize(ColumnCount);
    headerAlignment_[ColSize] = int(Qt::AlignRight | Qt::AlignVCenter);
    headerAlignment_[ColBayes] = int(Qt::AlignRight | Qt::AlignVCenter);
    boldFont_.setBold(true);
}

MessageListModel::~MessageListModel() = default;

// Only top-level indexes inside the row and column range exist; any other request gets an invalid
// index.
QModelIndex MessageListModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || row >= Count() || column < 0 || column >= ColumnCount) return {};
    return createIndex(row, column);
}

QModelIndex MessageListModel::parent(const QModelIndex&) const { return {}; }

int MessageListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }

int MessageListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

Qt::ItemFlags MessageListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList MessageListModel::mimeTypes() const { return {QString::fromLatin1(kDragType)}; }

// When DragData is set it builds the whole drag and the indexes are ignored. Otherwise only
// column-0 indexes are used, so a full-row selection gives each row once. Keys are joined by
// newlines as UTF-8, and a row whose key was cleared adds an empty line.
QMimeData* MessageListModel::mimeData(const QModelIndexList& indexes) const {
    if (DragData) return DragData();
    QStringList keys;
    for (const QModelIndex& i : indexes)
        if (i.isValid() && i.column() == 0 && i.row() < Count()) keys << QString::fromStdString(RowAt(i.row()).key);
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kDragType), keys.join('\n').toUtf8());
    return data;
}

// The number as Variant formats it, followed by "KB".
std::string MessageListModel::SizeText(float size) { return Variant(size).toString() + "KB"; }

// Two decimals, so 0.956 gives "0.96". KeyOf uses the same string as the Bayes sort key, so that
// column sorts by this text.
std::string MessageListModel::BayesText(float bayes) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", double(bayes));
    return buf;
}

// A placeholder row (no message) shows its text in the From column only. The From column shows the
// recipient's name instead when row.recipient is set.
std::string MessageListModel::CellText(int r, int column) const {
    const Row& row = RowAt(r);
    if (!row.msg) return column == ColFrom ? row.placeholder : std::string();
    const MessageRef& m = row.msg;
    switch (column) {
    case ColSize: return SizeText(m.Flags().size);
    case ColFrom: return modSubs::ExtractName(m.Text(row.recipient ? RecordText::To : RecordText::From));
    case ColSubject: return m.Text(RecordText::Subject);
    case ColReceived: return m.Text(RecordText::ReceiveDate);
    case ColSent: return m.Text(RecordText::SendDate);
    case ColBayes: return BayesText(m.Flags().bayes);
    default: return {};
    }
}

// FontRole answers only for bold rows; other rows return nothing, so the view's own font applies.
QVariant MessageListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count()) return {};
    const Row& row = RowAt(index.row());
    const int col = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return platform::FromSystemText(CellText(index.row(), col));
    case Qt::DecorationRole:
        if (col == ColIcon && row.msg) return IconImage(row.icon);
        return {};
    case Qt::FontRole:
        if (col != ColIcon && row.bold) return boldFont_;
        return {};
    case Qt::ForegroundRole:
        if (col != ColIcon && row.msg) return FromBgr(row.colour);
        return {};
    case Qt::TextAlignmentRole:
        if (col == ColSize || col == ColBayes) return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case TagRole:
        return QString::fromStdString(row.key);
    default:
        return {};
    }
}

QVariant MessageListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) return {};
    if (role == Qt::DisplayRole) return captions_[size_t(section)];
    if (role == Qt::TextAlignmentRole) return headerAlignment_[size_t(section)];
    return {};
}

// An alignment is stored exactly as given. A caption is accepted under DisplayRole or EditRole,
// and any other role is refused without a signal.
bool MessageListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) return false;
    if (role == Qt::TextAlignmentRole) headerAlignment_[size_t(section)] = value;
    else if (role == Qt::DisplayRole || role == Qt::EditRole) captions_[size_t(section)] = value.toString();
    else return false;
    emit headerDataChanged(orientation, section, section);
    return true;
}

void MessageListModel::SetColumnCaption(int column, const QString& caption) {
    setHeaderData(column, Qt::Horizontal, caption, Qt::DisplayRole);
}

// The bold font is rebuilt from the new base. Every cell's FontRole is then announced so bold rows
// repaint in the new size; an empty list emits nothing.
void MessageListModel::SetBaseFont(const QFont& font) {
    baseFont_ = font;
    boldFont_ = font;
    boldFont_.setBold(true);
    if (Count()) emit dataChanged(index(0, 0), index(Count() - 1, ColumnCount - 1), {Qt::FontRole});
}

// Queued rows are dropped too. A flush timer already scheduled still fires but finds pending_
// empty. The sort column and direction are kept; only the keep-sorted mode ends.
void MessageListModel::Clear() {
    beginResetModel();
    rows_.clear();
    pending_.clear();
    keys_.clear();
    keepSorted_ = false;
    endResetModel();
}

// flushQueued_ lets one zero-delay timer serve a whole batch. Because the timer is tied to this
// object, it does not fire after the model is gone.
void MessageListModel::AppendDeferred(Row row) {
    pending_.push_back(std::make_unique<Row>(std::move(row)));
    if (!flushQueued_) {
        flushQueued_ = true;
        QTimer::singleShot(0, this, [this] { Flush(); });
    }
}

// Deferred rows always go to the end, even while keepSorted_ is set. The flag is cleared first so
// that a row appended after this point schedules a new flush.
void MessageListModel::Flush() {
    flushQueued_ = false;
    if (pending_.empty()) return;
    const int first = Count();
    beginInsertRows({}, first, first + int(pending_.size()) - 1);
    rows_.reserve(rows_.size() + pending_.size());
    for (auto& r : pending_) {
        // On a folded-key clash the earlier row keeps the map entry and this row's key is cleared.
        // The stored pointer stays valid because the unique_ptr, not the Row, is moved into rows_.
        if (!r->key.empty() && !keys_.emplace(platform::FoldKey(r->key), r.get()).second) r->key.clear();
        rows_.push_back(std::move(r));
    }
    pending_.clear();
    endInsertRows();
}

int MessageListModel::Insert(Row row, bool* keyed) {
    // Queued rows go in first, so the position returned counts them.
    Flush();
    auto owned = std::make_unique<Row>(std::move(row));
    bool ok = true;
    if (!owned->key.empty() && !keys_.emplace(platform::FoldKey(owned->key), owned.get()).second) {
        owned->key.clear();
        ok = false;
    }
    if (keyed) *keyed = ok;
    size_t at = rows_.size();
    if (keepSorted_) {
        const SortKey key = KeyOf(*owned, sortColumn_);
        // After the rows that compare equal, as a stable sort would place it.
        size_t lo = 0, hi = rows_.size();
        // This finds the upper bound. For example, ascending keys [1,3,3,5] with a new key of 3:
        // mid=2 holds 3, which is not after the new key, so lo=3; mid=3 holds 5, which is, so
        // hi=3. The row goes in at 3, after both 3s.
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            const SortKey other = KeyOf(*rows_[mid], sortColumn_);
            const bool before = sortDescending_ ? KeyLess(other, key) : KeyLess(key, other);
            if (before) hi = mid;
            else lo = mid + 1;
        }
        at = lo;
    }
    beginInsertRows({}, int(at), int(at));
    rows_.insert(rows_.begin() + std::ptrdiff_t(at), std::move(owned));
    endInsertRows();
    return int(at);
}

// The map gives the Row pointer, and a linear scan turns it into a position. A key that was
// cleared as a duplicate is never found for that row.
int MessageListModel::FindKey(const std::string& key) const {
    auto it = keys_.find(platform::FoldKey(key));
    if (it == keys_.end()) return -1;
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].get() == it->second) return int(i);
    return -1;
}

void MessageListModel::RemoveAt(int row) {
    if (row < 0 || row >= Count()) return;
    // removing_ stays true across the begin and end signals, so slots reacting to the removal can
    // tell it from a reset or a move.
    removing_ = true;
    beginRemoveRows({}, row, row);
    // The pointer is read before erase destroys the Row. The map entry is erased only when it
    // points at this row, so another row holding the same folded key keeps its entry.
    const Row* gone = rows_[size_t(row)].get();
    if (!gone->key.empty()) {
        auto it = keys_.find(platform::FoldKey(gone->key));
        if (it != keys_.end() && it->second == gone) keys_.erase(it);
    }
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
    removing_ = false;
}

void MessageListModel::SetBold(int row, bool bold) {
    // An out-of-range row or an unchanged value returns without emitting a signal. SetIcon follows
    // the same rule.
    if (row < 0 || row >= Count() || rows_[size_t(row)]->bold == bold) return;
    rows_[size_t(row)]->bold = bold;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1), {Qt::FontRole});
}

void MessageListModel::SetIcon(int row, Icon icon) {
    if (row < 0 || row >= Count() || rows_[size_t(row)]->icon == icon) return;
    rows_[size_t(row)]->icon = icon;
    emit dataChanged(index(row, ColIcon), index(row, ColIcon), {Qt::DecorationRole});
}

// The placeholder has no message, so KeyOf gives it an empty key; in a kept-sorted text column it
// goes to the top when ascending.
void MessageListModel::SetPlaceholder(const std::string& text) {
    Row row;
    row.placeholder = text;
    Insert(std::move(row));
}

int MessageListModel::CountBold() const {
    int n = 0;
    for (const auto& r : rows_) n += r->bold ? 1 : 0;
    return n;
}

MessageListModel::SortKey MessageListModel::KeyOf(const Row& row, int column) const {
    // Placeholder rows and the icon column get an empty key. The text columns are folded for
    // case-blind order, the date and size columns give a QVariant value, and Bayes gives its
    // two-decimal text.
    if (!row.msg) return {};
    const MessageRef& m = row.msg;
    switch (column) {
    case ColFrom:
        return {{}, systext::Fold(modSubs::ExtractName(m.Text(row.recipient ? RecordText::To : RecordText::From)))};
    case ColSubject: return {{}, systext::Fold(m.Text(RecordText::Subject))};
    case ColReceived: return {sort_value::DateCell(m.Text(RecordText::ReceiveDate)), {}};
    case ColSent: return {sort_value::DateCell(m.Text(RecordText::SendDate)), {}};
    case ColSize: return {sort_value::FileSizeCell(m.Filename(), double(m.Flags().size)), {}};
    case ColBayes: return {{}, BayesText(m.Flags().bayes)};
    default: return {};
    }
}

bool MessageListModel::KeyLess(const SortKey& a, const SortKey& b) {
    // If either side has a value, sort_value::Less decides, even when the other side has only
    // text. Otherwise the texts are compared byte by byte.
    if (a.value.isValid() || b.value.isValid()) return sort_value::Less(a.value, b.value);
    return a.text < b.text;
}

void MessageListModel::SortBy(int column, bool descending, bool keep) {
    Flush();
    sortColumn_ = column;
    sortDescending_ = descending;
    keepSorted_ = keep;
    // Each row's key is made once, so a date is read once per row however long the sort runs.
    std::vector<SortKey> keys;
    keys.reserve(rows_.size());
    for (const auto& r : rows_) keys.push_back(KeyOf(*r, column));
    std::vector<size_t> order(rows_.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // Descending swaps the arguments instead of negating the result, so equal keys keep their
    // current order in both directions.
    if (descending)
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return KeyLess(keys[b], keys[a]); });
    else
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return KeyLess(keys[a], keys[b]); });
    ApplyOrder(order);
}

// order[i] is the old index of the row that ends at i, and newPos inverts it. For example, order
// {2,0,1} gives newPos[2]=0, newPos[0]=1 and newPos[1]=2. Persistent indexes, such as the
// selection and the current row, follow their row to its new place and keep their column.
void MessageListModel::ApplyOrder(const std::vector<size_t>& order) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newPos(order.size());
    for (size_t i = 0; i < order.size(); ++i) newPos[order[i]] = int(i);
    std::vector<std::unique_ptr<Row>> sorted;
    sorted.reserve(rows_.size());
    for (size_t i : order) sorted.push_back(std::move(rows_[i]));
    rows_.swap(sorted);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& idx : from)
        to.push_back(idx.row() < int(newPos.size()) ? index(newPos[size_t(idx.row())], idx.column()) : QModelIndex());
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
