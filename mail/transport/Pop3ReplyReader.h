#pragma once
// Cuts what a POP3 server sends into whole lines, however the network delivers it: a reply split
// over many reads, or several replies in one read. The client says when a multi-line reply follows a
// status line; its data lines come back with the leading dot of a stuffed line removed and their own
// line end kept, and the lone "." line ends the reply.
#include <cstddef>
#include <string>
#include <string_view>

class Pop3ReplyReader {
public:
    // A status line longer than this is refused: a server cannot make the client hold unbounded
    // text. A data line of a multi-line reply may be longer: it is handed on in pieces of about this
    // size, and the client bounds the reply as a whole.
    static constexpr size_t kMaxLine = 1u << 20;

    enum class Piece {
        None,      // no complete line yet
        Status,    // a status line ("+OK ...", "-ERR ..."), without its line end
        Data,      // one line of a multi-line reply, unstuffed, with its line end; or a piece of
                   // a very long one (then without a line end, the rest following as more Data)
        End,       // the "." that ends a multi-line reply
        TooLong,   // a status line longer than kMaxLine: the session cannot go on
    };

    void Reset();
    void Append(std::string_view bytes);
    // The next piece; `line` stays valid until the next Append, Compact or Reset.
    Piece Next(std::string_view& line);
    // The last status line as the server sent it, line end included (what an error reply shows);
    // valid as long as `line` is.
    std::string_view LastStatusAsSent() const { return lastStatus_; }
    // The data lines of a multi-line reply follow the status line just taken.
    void ExpectMultiline() {
        multiline_ = true;
        midLine_ = false;
    }
    bool InMultiline() const { return multiline_; }
    // Drops what has been taken; call once a read has been handled.
    void Compact();
    size_t Pending() const { return buffer_.size() - pos_; }

private:
    std::string buffer_;
    size_t pos_ = 0;    // start of the first line not yet taken
    size_t scan_ = 0;   // no line end lies in [pos_, scan_)
    bool multiline_ = false;
    bool midLine_ = false;   // a piece of the current data line has been handed on already
    std::string_view lastStatus_;
};
