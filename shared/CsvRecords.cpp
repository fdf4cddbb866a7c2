#include "shared/CsvRecords.h"

namespace csv_records {

bool Reader::Next(Record& record) {
    const size_t n = text_.size();
    if (at_ >= n) return false;
    // A line end of any kind at `at`: its length, 0 when there is none.
    const auto lineEnd = [&](size_t at) -> size_t {
        if (text_[at] == '\n') return 1;
        if (text_[at] == '\r') return at + 1 < n && text_[at + 1] == '\n' ? 2 : 1;
        return 0;
    };
    record.line = line_;
    record.fields.clear();
    record.unclosed = false;
    std::string field;
    // Whether the field so far is only padding, so that a quote here opens a quoted field.
    bool padding = true;
    bool inside = false;
    while (at_ < n) {
        const char c = text_[at_];
        if (inside) {
            // Runs of plain text are copied whole, so a long quoted field costs one pass.
            const size_t stop = text_.find_first_of("\"\r\n", at_);
            if (stop == std::string_view::npos) {
                field.append(text_.substr(at_));
                at_ = n;
                break;
            }
            field.append(text_.substr(at_, stop - at_));
            at_ = stop;
            if (text_[at_] == '"') {
                if (at_ + 1 < n && text_[at_ + 1] == '"') {
                    field += '"';
                    at_ += 2;
                } else {
                    inside = false;
                    ++at_;
                }
            } else if (const size_t end = lineEnd(at_)) {
                field.append(text_.substr(at_, end));
                at_ += end;
                ++line_;
            } else {
                field += text_[at_++];
            }
            continue;
        }
        if (c == '"' && padding) {
            field.clear();
            inside = true;
            padding = false;
            ++at_;
        } else if (c == ',') {
            record.fields.push_back(std::move(field));
            field.clear();
            padding = true;
            ++at_;
        } else if (const size_t end = lineEnd(at_)) {
            at_ += end;
            ++line_;
            record.fields.push_back(std::move(field));
            return true;
        } else {
            if (c != ' ' && c != '\t') padding = false;
            field += c;
            ++at_;
        }
    }
    record.fields.push_back(std::move(field));
    record.unclosed = inside;
    return true;
}

}  // namespace csv_records
