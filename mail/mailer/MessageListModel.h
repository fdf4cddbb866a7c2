#pragma once
// The mailer window's message list as a model over message records: a row per record, holding
// a reference to the shared record (most rows come straight from the folder cache and read their
// values from the cache file's text until the record is used), its key and the row's own state.
// Texts are made only for the rows the view paints, so a folder of tens of thousands of messages
// lists and sorts without a widget item or a record per message.
#include <QAbstractItemModel>
#include <QFont>
#include <QIcon>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "mail/model/MessageRef.h"

class clsMessage;

class MessageListModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { ColIcon = 0, ColSize, ColFrom, ColSubject, ColReceived, ColSent, ColBayes, ColumnCount };
    enum class Icon : uint8_t { Blank, Unread, Reply, UnreadReply, ExclaimUnread, ExclaimReply, ExclaimUnreadReply };
    static const char* IconKey(Icon icon);
    // The state icon of a message: priority, read and replied, first match wins.
    static Icon IconFor(bool highPriority, bool read, bool replied);
    static constexpr int TagRole = Qt::UserRole + 1;   // the row's key, the lower-case file path

    struct Row {
        MessageRef msg;                    // empty for the placeholder row
        std::string key;                   // lower-case file path; empty when it could not be given
        std::string placeholder;           // column 2 text of the placeholder row
        int32_t colour = 0;                // 0x00BBGGRR of columns 1 to 6
        Icon icon = Icon::Blank;
        bool bold = false;
        bool recipient = false;            // column 2 shows the recipient (outbox, sent items)
    };

    explicit MessageListModel(QObject* parent = nullptr);
    ~MessageListModel() override;

    // ---- QAbstractItemModel ----
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A drag of rows carries their keys under the list's own type only.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    static constexpr const char* kDragType = "application/x-corvex-message-rows";
    // Rows leave the list as copies only (a move is done by the drop target itself).
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    // Makes the data of a drag (the owner knows the selected rows); without it only the rows' keys go.
    std::function<QMimeData*()> DragData;

    // ---- rows ----
    void Clear();
    // A row added while a listing runs waits with the others and joins the list in one step at the
    // next pump or flush; the view hears of a whole batch at once.
    void AppendDeferred(Row row);
    void Flush();
    // Adds a row now: at its sorted place while the list keeps itself sorted, else at the end.
    // Returns its position. A key another row has already stays off the new row (false in *keyed).
    int Insert(Row row, bool* keyed = nullptr);
    int Count() const { return int(rows_.size()); }
    const Row& RowAt(int row) const { return *rows_.at(size_t(row)); }
    int FindKey(const std::string& key) const;   // -1 when no row has it
    // Removes one row (a message moved or deleted); the rows below move up.
    void RemoveAt(int row);
    // True while RemoveAt takes a row out: a current row that leaves hands its place to a neighbour.
    bool RemovingRow() const { return removing_; }
    void SetBold(int row, bool bold);
    void SetIcon(int row, Icon icon);
    void SetPlaceholder(const std::string& text);
    // Column 2's caption ("From" or "To", translated).
    void SetColumnCaption(int column, const QString& caption);
    void SetBaseFont(const QFont& font);
    int CountBold() const;

    // ---- sorting ----
    // Sorts by a column, descending or ascending: the date columns by the moment, the size column by
    // the file's bytes (its cell shows whole kilobytes), the others by their text (case-blind).
    // With keep, rows added later go to their sorted place.
    void SortBy(int column, bool descending, bool keep);
    void StopKeepingSorted() { keepSorted_ = false; }
    bool KeepsSorted() const { return keepSorted_; }

    // Cell text as shown, as the system's text.
    std::string CellText(int row, int column) const;
    static std::string SizeText(float size);
    static std::string BayesText(float bayes);

private:
    void ApplyOrder(const std::vector<size_t>& order);
    // A row's place in a column's order: a value (a moment, a size) or, for a text column, its text.
    struct SortKey {
        QVariant value;
        std::string text;
    };
    SortKey KeyOf(const Row& row, int column) const;
    static bool KeyLess(const SortKey& a, const SortKey& b);
    void IndexKey(size_t position);
    void ReindexFrom(size_t position);
    std::vector<std::unique_ptr<Row>> rows_;
    std::vector<std::unique_ptr<Row>> pending_;
    std::unordered_map<std::string, const Row*> keys_;   // folded key -> row
    bool flushQueued_ = false;
    bool removing_ = false;
    bool keepSorted_ = false;
    int sortColumn_ = ColReceived;
    bool sortDescending_ = false;
    std::vector<QString> captions_;
    std::vector<QVariant> headerAlignment_;
    QFont baseFont_;
    QFont boldFont_;
};
