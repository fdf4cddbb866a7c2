#pragma once
// Records not made yet, and references to a record that may stay unmade while a list shows it.
#include <cstdint>
#include <memory>
#include <string>

class clsMessage;

// The texts of a record that a list row shows or a listing tests.
enum class RecordText { From, To, Subject, ReceiveDate, SendDate, Tags };
struct RecordFlags {
    bool read = false, replied = false, highPriority = false;
    float size = 0, bayes = 0;
};

// Where records come from that have not been made yet: a cache file read once holds the values of
// a whole folder's records, and a record is made from them only when someone asks for it, so
// listing a big folder from its cache allocates no record per row.
class RecordSource {
public:
    virtual ~RecordSource() = default;
    // The row's record, made on the first call; every later call gives that same record, so all
    // who hold it (the cache, a list row) see one another's changes.
    virtual std::shared_ptr<clsMessage> Make(std::uint32_t row, const std::string& key) const = 0;
    virtual bool IsMade(std::uint32_t row) const = 0;
    // The file date the record will carry, as yyyymmddhhmmss of its wall-clock time; -1 for none.
    virtual std::int64_t FileDateKey(std::uint32_t row) const = 0;
    // What the record will hold, read without making it.
    virtual std::string StoredPath(std::uint32_t row, const std::string& key) const = 0;
    virtual std::string Text(std::uint32_t row, RecordText which) const = 0;
    virtual RecordFlags Flags(std::uint32_t row) const = 0;
};

// The flags of a record that exists.
RecordFlags FlagsOf(const clsMessage& record);

// A message as a listing hands it on: its record, or the place its values lie in a cache file.
// The values are read from there as long as nobody has made the record; the record is made on
// first use of the record itself (a selected row, a command) and is the cache's record as well.
class MessageRef {
public:
    MessageRef() = default;
    MessageRef(std::shared_ptr<clsMessage> record) : made_(std::move(record)) {}  // NOLINT: implicit
    MessageRef(std::shared_ptr<const RecordSource> source, std::uint32_t row, std::string key)
        : source_(std::move(source)), row_(row), key_(std::move(key)) {}

    explicit operator bool() const { return made_ || source_; }
    // The record, made now when it was not.
    const std::shared_ptr<clsMessage>& get() const {
        if (!made_ && source_) TakeRecord();
        return made_;
    }
    operator const std::shared_ptr<clsMessage>&() const { return get(); }  // NOLINT: implicit
    clsMessage* operator->() const { return get().get(); }
    clsMessage& operator*() const { return *get(); }
    // Whether the record exists (made here or by anyone else holding it).
    bool IsMade() const { return made_ || (source_ && source_->IsMade(row_)); }

    // The record's values, from the record once it exists (it may have been changed since the
    // cache file was read), else from the cache file's text.
    std::string Filename() const;   // in the case of the read state, as clsMessage::Filename
    std::string Text(RecordText which) const;
    RecordFlags Flags() const;
    bool Read() const { return Flags().read; }
    // The colour a listing gives the row (kept on the record too once it exists).
    int32_t Colour() const;
    void SetColour(int32_t colour);

private:
    void TakeRecord() const;
    mutable std::shared_ptr<clsMessage> made_;
    std::shared_ptr<const RecordSource> source_;
    std::uint32_t row_ = 0;
    std::string key_;
    int32_t colour_ = 0;
    bool colourSet_ = false;
};
