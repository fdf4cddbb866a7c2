#pragma once
// Comma-separated text as spreadsheets and address books export it (RFC 4180), read record by
// record in one pass: a field that begins with a quote runs to the closing quote and holds commas,
// line ends and doubled quotes (one quote each). Readers are lenient where files in the wild
// stray: blanks and tabs before an opening quote are padding, text after a closing quote joins
// the field, and a quote inside an unquoted field is an ordinary character.
#include <string>
#include <string_view>
#include <vector>

namespace csv_records {

struct Record {
    long line = 0;                     // the line the record starts on, the first line being 1
    std::vector<std::string> fields;   // at least one; an empty line gives one empty field
    bool unclosed = false;             // the text ended inside quotes
};

// Outside quotes a line ends in CR LF, LF or CR alone, as files from any system end theirs ("CSV
// (Macintosh)" writes CR alone); inside quotes every line end is part of the value, kept as written.
class Reader {
public:
    // The text must outlive the reader.
    explicit Reader(std::string_view text) : text_(text) {}
    // The next record; false at the end of the text (the line end after the last record makes no
    // record of its own).
    bool Next(Record& record);

private:
    std::string_view text_;
    size_t at_ = 0;
    long line_ = 1;
};

}  // namespace csv_records
