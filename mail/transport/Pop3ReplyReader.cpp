#include "mail/transport/Pop3ReplyReader.h"

#include <cstring>

void Pop3ReplyReader::Reset() {
    buffer_.clear();
    buffer_.shrink_to_fit();
    pos_ = scan_ = 0;
    multiline_ = false;
    midLine_ = false;
    lastStatus_ = {};
}

void Pop3ReplyReader::Append(std::string_view bytes) { buffer_.append(bytes.data(), bytes.size()); }

void Pop3ReplyReader::Compact() {
    if (pos_ == 0) return;
    buffer_.erase(0, pos_);
    scan_ = scan_ > pos_ ? scan_ - pos_ : 0;
    pos_ = 0;
}

Pop3ReplyReader::Piece Pop3ReplyReader::Next(std::string_view& line) {
    const size_t from = scan_ > pos_ ? scan_ : pos_;
    const char* base = buffer_.data();
    const void* hit = from < buffer_.size() ? std::memchr(base + from, '\n', buffer_.size() - from) : nullptr;
    if (!hit) {
        // Remember how far there is no line end, so a long line arriving in small reads is not
        // searched again from its start each time.
        scan_ = buffer_.size();
        const size_t pending = buffer_.size() - pos_;
        if (multiline_ && pending >= kMaxLine) {
            // Far too long to be the terminator: what has come of the line goes on now.
            std::string_view part(base + pos_, pending);
            if (!midLine_ && part.front() == '.') part.remove_prefix(1);
            midLine_ = true;
            pos_ = scan_ = buffer_.size();
            line = part;
            return Piece::Data;
        }
        return pending > kMaxLine ? Piece::TooLong : Piece::None;
    }
    const size_t lf = static_cast<const char*>(hit) - base;
    const size_t start = pos_;
    if (!multiline_ && lf - start >= kMaxLine) return Piece::TooLong;
    pos_ = scan_ = lf + 1;
    std::string_view whole(base + start, lf + 1 - start);
    if (multiline_) {
        if (midLine_) {
            midLine_ = false;   // the end of a long line: neither a terminator nor stuffed
        } else {
            if (whole == ".\r\n" || whole == ".\n") {
                multiline_ = false;
                line = {};
                return Piece::End;
            }
            if (whole.front() == '.') whole.remove_prefix(1);
        }
        line = whole;
        return Piece::Data;
    }
    lastStatus_ = whole;
    whole.remove_suffix(1);
    if (!whole.empty() && whole.back() == '\r') whole.remove_suffix(1);
    line = whole;
    return Piece::Status;
}
