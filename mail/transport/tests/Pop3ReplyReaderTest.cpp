// Cutting server data into lines: the same replies whatever the reads are, stuffed dots, the
// terminator split anywhere, and the line length limit.
#include <gtest/gtest.h>

#include "mail/transport/Pop3ReplyReader.h"

namespace {
// Feeds the bytes in pieces of `step` (0: all at once) and writes down what comes out. A status
// line starting "+OK list" opens a multi-line reply.
std::vector<std::string> Read(const std::string& bytes, size_t step) {
    Pop3ReplyReader r;
    std::vector<std::string> out;
    size_t pos = 0;
    do {
        // With `step` 0 the whole input goes in as one piece; otherwise it is cut into pieces of
        // `step` bytes and the last piece is shorter, so 10 bytes at step 3 go in as 3, 3, 3 and
        // 1.
        size_t n = step == 0 ? bytes.size() : std::min(step, bytes.size() - pos);
        r.Append(std::string_view(bytes).substr(pos, n));
        pos += n;
        std::string_view line;
        // Takes every piece the bytes so far complete before the next Append; None means the
        // reader needs more bytes.
        for (auto p = r.Next(line); p != Pop3ReplyReader::Piece::None; p = r.Next(line)) {
            if (p == Pop3ReplyReader::Piece::Status) {
                out.push_back("S:" + std::string(line));
                // A prefix test: the reader is told a multi-line reply follows only after handing
                // out its status line, so data lines cannot come before it.
                if (line.rfind("+OK list", 0) == 0) r.ExpectMultiline();
            } else if (p == Pop3ReplyReader::Piece::Data) {
                out.push_back("D:" + std::string(line));
            } else if (p == Pop3ReplyReader::Piece::End) {
                out.push_back("E");
            } else {
                out.push_back("TooLong");
                // Nothing after a refused line is read.
                return out;
            }
        }
        // Compact is called only after each line view from Next has been copied into `out`.
        r.Compact();
    } while (pos < bytes.size());
    return out;
}
}  // namespace

TEST(Pop3ReplyReader, SameRepliesForEveryCutOfTheData) {
    // Holds a doubled dot, a dot followed by other bytes, an empty data line, an error status and
    // a list with no lines; data lines keep their CRLF while status lines lose it.
    const std::string wire = "+OK hello\r\n+OK list\r\nline\r\n..dot\r\n.\r\x01\r\n.x\r\n\r\n.\r\n-ERR no\r\n+OK list\r\n.\r\n";
    const std::vector<std::string> expected{"S:+OK hello", "S:+OK list", "D:line\r\n", "D:.dot\r\n", "D:\r\x01\r\n",
                                            "D:x\r\n",     "D:\r\n",     "E",          "S:-ERR no",  "S:+OK list", "E"};
    // Each step cuts the CRLFs and the "." terminator at different offsets.
    for (size_t step : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(5), size_t(7)}) {
        SCOPED_TRACE(step);
        EXPECT_EQ(Read(wire, step), expected);
    }
    // The terminator cut after each of its bytes.
    const std::string retr = "+OK list\r\nbody\r\n.\r\n";
    // Every split point from 1 to the last byte is tried, including each place inside the final
    // ".\r\n".
    for (size_t cut = 1; cut < retr.size(); ++cut) {
        Pop3ReplyReader r;
        r.Append(retr.substr(0, cut));
        std::vector<Pop3ReplyReader::Piece> pieces;
        std::string_view line;
        auto take = [&] {
            for (auto p = r.Next(line); p != Pop3ReplyReader::Piece::None; p = r.Next(line)) {
                pieces.push_back(p);
                // Here every status opens a multi-line reply.
                if (p == Pop3ReplyReader::Piece::Status) r.ExpectMultiline();
            }
        };
        take();
        r.Append(retr.substr(cut));
        take();
        EXPECT_EQ(pieces, (std::vector<Pop3ReplyReader::Piece>{Pop3ReplyReader::Piece::Status,
                                                               Pop3ReplyReader::Piece::Data,
                                                               Pop3ReplyReader::Piece::End}))
            << cut;
    }
}

TEST(Pop3ReplyReader, ALineOverTheLimitIsRefusedWhetherOrNotItsEndHasCome) {
    const std::string big(Pop3ReplyReader::kMaxLine + 1, 'a');
    // The limit is exceeded before any line end arrives, and the reader still refuses the line.
    EXPECT_EQ(Read(big, 4096).back(), "TooLong");
    EXPECT_EQ(Read(big + "\r\n", 0).back(), "TooLong");
    // A status line of 1004 bytes, fed one byte at a time, stays within the limit and yields only
    // its status.
    EXPECT_EQ(Read("+OK " + std::string(1000, 'b') + "\r\n", 1).size(), 1u);
}

TEST(Pop3ReplyReader, AStatusLineIsAlsoKeptAsTheServerSentIt) {
    // A bare LF also ends a status line; the trailing "+OK" has no end yet, so it is not handed
    // out.
    for (const std::string end : {"\r\n", "\n"}) {
        Pop3ReplyReader r;
        r.Append("-ERR [AUTH] Authentication failed." + end + "+OK");
        std::string_view line;
        ASSERT_EQ(r.Next(line), Pop3ReplyReader::Piece::Status);
        EXPECT_EQ(line, "-ERR [AUTH] Authentication failed.");
        EXPECT_EQ(r.LastStatusAsSent(), "-ERR [AUTH] Authentication failed." + end);
    }
}

TEST(Pop3ReplyReader, ADataLineLongerThanTheLimitComesInPiecesUnstuffedOnce) {
    // The line is over twice the limit, so it must arrive in at least two pieces when fed in
    // steps.
    const size_t n = Pop3ReplyReader::kMaxLine * 2 + 77;
    const std::string longLine = "." + std::string(n, 'a') + ".\r\n";   // stuffed: the text starts with "."
    const std::string wire = "+OK list\r\n" + longLine + ".\r\n+OK next\r\n";
    for (size_t step : {size_t(0), size_t(65536), size_t(1000003)}) {
        SCOPED_TRACE(step);
        const auto out = Read(wire, step);
        std::string joined;
        size_t pieces = 0;
        // Index 0 is the "+OK list" status, so the data pieces begin at 1.
        size_t i = 1;
        for (; i < out.size() && out[i].rfind("D:", 0) == 0; ++i) {
            joined += out[i].substr(2);
            ++pieces;
            // The piece ending in CRLF closes the long line; data from any later line is not
            // joined.
            if (joined.size() >= 2 && joined.compare(joined.size() - 2, 2, "\r\n") == 0) break;
        }
        EXPECT_GE(pieces, step == 0 ? 1u : 2u);
        // One leading dot removed; a "." line right after the long line is still the end.
        EXPECT_EQ(joined, longLine.substr(1));
        // `out[i]` is the long line's last piece, and the entry after it must be the terminator's
        // "E".
        ASSERT_LT(i + 1, out.size());
        EXPECT_EQ(out[i + 1], "E");
        EXPECT_EQ(out.back(), "S:+OK next");
    }
}
