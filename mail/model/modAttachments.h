#pragma once
// Undoing the transfer encodings of mail: quoted-printable and Base64 bodies, encoded words in
// header values, and writing one part's body to a file.
#include <string>
#include <string_view>

namespace modAttachments {

// Quoted-printable decoding as mail defines it: "=" and two hexadecimal digits (either case)
// give that byte, "=" at the end of a line (blanks may follow it) joins the line to the next,
// blanks at the end of a line are dropped, and any other "=" stands for itself. Lines may end in
// CR LF or LF. Bodies, the search and attachment files all read it through this one decoder.
std::string DecodeQuotedPrintableExact(std::string_view text);
inline std::string QuotedPrintableDecode(std::string_view text) { return DecodeQuotedPrintableExact(text); }
// Whether decoding would give the text back unchanged (no "=", no blank at a line's end), so a
// reader may keep the text where it lies.
bool QuotedPrintableIsVerbatim(std::string_view text);

// A header value with its encoded words (=?charset?B?...?= and =?charset?Q?...?=) decoded into
// the system's text (UTF-8), then cleaned of quotes, line breaks and control characters and trimmed.
// Raw bytes outside the words are read as HeaderBytesToSystem reads them in rawCharset.
std::string ISODecode(std::string_view text, std::string_view rawCharset = {});
// The same with the double quotes kept, for a text shown as the sender wrote it (a subject). The
// quotes go where they only mark a phrase: round a name in an address, round a file name.
std::string ISODecodeKeepingQuotes(std::string_view text, std::string_view rawCharset = {});
// Raw bytes of a header value (written without encoded words) as the system's text: valid UTF-8 as
// it is, other bytes in `charset`, the charset the message's text declares, as mail readers read
// them; without one (or in one that writes no header text, such as UTF-16), as Windows-1252.
// Raw ISO-2022-JP text (a run that opens with one of its escape sequences, as older Japanese mailers
// write header text) is read as ISO-2022-JP, whatever the charset; an escape that opens no such
// run stays as it is.
std::string HeaderBytesToSystem(std::string_view bytes, std::string_view charset);
// Where the raw ISO-2022-JP run that opens at text[at] ends: just after the escape back to ASCII,
// else at the first byte it cannot hold or the text's end; npos when no run opens there. Inside a
// run, bytes such as '"', ',' or "=?" are halves of characters, never marks.
size_t Iso2022JpRunEnd(std::string_view text, size_t at);

// Writes one part's body to FileName decoded by its transfer encoding ("7bit", "quoted-printable",
// "base64", exact case; anything else is written as it stands). The file is replaced as a whole.
// onDisk: the name is already the one on disk (its folder resolved and no other case variant of
// it there), so it is not looked up again.
void WriteFile(const std::string& fileName, std::string_view body, std::string_view encoding, bool onDisk = false);

// The bytes that were encoded in Base64, no more and no fewer.
std::string DecodeBase64Exact(std::string_view text);
// A part's body with its transfer encoding ("quoted-printable", "base64", exact case) undone;
// anything else is the body's own bytes.
std::string TransferDecoded(std::string_view body, std::string_view encoding);
// The number of bytes a part's body holds once its transfer encoding is undone (what a file of it
// would hold).
size_t DecodedSize(std::string_view body, std::string_view encoding);

// Bytes in the given charset as the system's text (UTF-8). Without a charset, or with one that is
// unknown, valid UTF-8 stays and any other byte is read as Windows-1252.
std::string CharsetToSystem(std::string_view charset, std::string_view bytes);
// False for the charsets that write ASCII letters in other bytes (ISO-2022 with its escape
// sequences, UTF-7, UTF-16 and UTF-32): their text must be converted even when every byte is 7-bit.
bool SpellsAsciiAsItIs(std::string_view charset);

}  // namespace modAttachments
