#pragma once
// Undoing the transfer encodings of mail: quoted-printable and Base64 bodies, encoded words in
// header values, and writing one part's body to a file.
#include <string>
#include <string_view>

namespace modAttachments {

// The display decoder for quoted-printable text. It carries the heuristics that make the text of
// badly wrapped mail readable (joined standard wrapping, "=0D"/"=2E" line breaks, the auction-site
// placeholder dance); its result is for showing and scanning, never for writing a file.
// A decoded byte 0 ends the text (header values are read up to it).
std::string QuotedPrintableDecode(std::string_view text);
// The same for a body: a decoded byte 0 stays, so the words after it are still read.
std::string QuotedPrintableBodyDecode(std::string_view text);

// A header value with its encoded words (=?charset?B?...?= and =?charset?Q?...?=) decoded into
// the system's text (UTF-8), then cleaned of quotes, line breaks and control characters and trimmed.
std::string ISODecode(std::string_view text);

// Writes one part's body to FileName decoded by its transfer encoding ("7bit", "quoted-printable",
// "base64", exact case; anything else is written as it stands). The file is replaced as a whole.
// onDisk: the name is already the one on disk (its folder resolved and no other case variant of
// it there), so it is not looked up again.
void WriteFile(const std::string& fileName, std::string_view body, std::string_view encoding, bool onDisk = false);

// Exact decoders: the bytes that were encoded, no more and no fewer.
std::string DecodeBase64Exact(std::string_view text);
std::string DecodeQuotedPrintableExact(std::string_view text);
// The number of bytes a part's body holds once its transfer encoding is undone (what a file of it
// would hold).
size_t DecodedSize(std::string_view body, std::string_view encoding);

// Bytes in the given charset as the system's text (UTF-8). Without a charset, or with one that is
// unknown, valid UTF-8 stays and any other byte is read as Windows-1252.
std::string CharsetToSystem(std::string_view charset, std::string_view bytes);

}  // namespace modAttachments
