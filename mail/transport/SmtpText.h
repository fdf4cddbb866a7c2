#pragma once
// The small text rules of outgoing mail: address lists as people type them, header values that
// cannot break out of their line, encoded words for text beyond ASCII, the Date header, xtext, and
// the header block of a stored message. Text is the system's text (UTF-8; older bytes read as
// Windows-1252) throughout.
#include <QDateTime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QHostAddress;

namespace smtp_text {

struct Address {
    std::string name;      // display name, unquoted ("" when none)
    std::string address;   // the bare address, as written (case kept)
};

// An address list as people type it: entries separated by commas or the program's own ";" outside
// quotes, angle brackets and comments; "Name" <addr>, Name <addr>, addr (comment), group names.
// Entries without an address are left out.
std::vector<Address> ParseAddressList(std::string_view text);

// Control characters (CR, LF, TAB, NUL, DEL ...) become blanks, so a value stays on its line.
std::string CleanHeaderValue(std::string_view value);
// What may stand between "<" and ">" on the wire: control characters, blanks and brackets removed.
std::string CleanAddress(std::string_view address);

// A text of the system's as it goes out, and its charset. Text Windows-1252 holds goes in that page,
// labelled "iso-8859-1" unless it needs the page's own 0x80-0x9F punctuation ("windows-1252");
// any other text goes as UTF-8, so no letter is lost. Older Windows-1252 bytes are read as such.
struct Transmitted {
    std::string bytes;
    std::string charset;
};
Transmitted ForTransmission(std::string_view text);
// True when some byte lies outside printable ASCII.
bool NeedsEncoding(std::string_view text);
// Header text: as it is when plain ASCII, otherwise encoded words (quoted-printable form, in the
// charset ForTransmission picks) of at most 75 characters, never splitting a character, folded
// onto continuation lines.
std::string EncodeHeaderText(std::string_view text);
// A file name as it stands inside the quotes of a header parameter (name="...", filename="..."):
// control characters blanked, encoded words when it holds text beyond ASCII, else its quotes and
// backslashes escaped.
std::string ParameterText(std::string_view name);
// The headers of an attached file's part and the empty line after them, the file named by a
// ParameterText: its type, its transfer encoding, and the attachment disposition.
std::string AttachmentHeaders(std::string_view type, std::string_view encoding, std::string_view parameterName);
// A text as a quoted string: in quotes, its quotes and backslashes escaped.
std::string QuotedString(std::string_view text);
// A display name as a header phrase: a quoted string (quotes and backslashes escaped), or encoded
// words when it holds text beyond ASCII.
std::string EncodePhrase(std::string_view name);

// An address as the envelope (MAIL FROM, RCPT TO) carries it to a server that takes ASCII only
// there (one that does not offer SMTPUTF8): a domain beyond ASCII in its ASCII form (IDNA,
// "ann@b\xC3\xBCcher.example" becomes "ann@xn--bcher-kva.example"); an address in ASCII as it is.
// Empty, with `why` saying what stops it, when it cannot be written so: a local part beyond ASCII,
// or a domain that is no international domain name.
std::string AsciiEnvelopeAddress(std::string_view address, std::string& why);

// The message with the addresses of its header's address fields (From, To, Cc and the like) in
// ASCII where their domains are international ("<ann@b\xC3\xBC" "cher.example>" becomes
// "<ann@xn--bcher-kva.example>"), for a server that does not offer SMTPUTF8; the rest as it is.
std::string WithAsciiAddressDomains(std::string_view message);

// The xtext form of an address for the AUTH parameter of MAIL FROM.
std::string XText(std::string_view text);

// "Tue, 5 Mar 2024 14:03:02 +0100": English day and month names, the zone as "+HHMM".
std::string DateHeaderValue(const QDateTime& local, const std::string& zoneText);

// Line ends made CR LF (lone CR and lone LF included).
std::string NormaliseLineEnds(std::string_view text);
// Doubles the dot at the start of every line of a CR LF text (the SMTP transparency rule).
std::string DotStuff(std::string_view text);

// The header block of a message: the length of the text before the first empty line (the whole
// text when there is none).
size_t HeaderBlockLength(std::string_view text);
// The unfolded value of the first header of that name in the header block ("" when none).
std::string HeaderValue(std::string_view text, std::string_view name);
// True when the header block holds a header of that name.
bool HasHeader(std::string_view text, std::string_view name);
// The text without every header of that name (with its continuation lines); the body is untouched.
std::string RemoveHeader(std::string_view text, std::string_view name);
// The text without the header lines the store writes into a message for itself (read marks,
// receive date, tags...): what goes out is the message as it was received or written.
std::string WithoutOwnHeaderLines(std::string_view text);

// True for a domain name as a greeting may carry it: dot-separated labels of letters, digits and
// hyphens, none empty, longer than 63 or beginning or ending with a hyphen, the last not all digits
// (that would be an address, which goes as a literal).
bool IsDomainName(std::string_view name);
// An address as RFC 5321 writes it where a domain may stand: "[192.0.2.1]", "[IPv6:2001:db8::1]"
// ("" for no address). An IPv4 address carried in IPv6 is written as IPv4.
std::string AddressLiteral(const QHostAddress& address);
// The name the client gives in EHLO or HELO, never empty, as a server refuses a greeting without
// one: the domain of the sender's address (its whole text when it has no "@") where that is a
// domain name, else the machine's host name where that is one (other than "localhost"), else the
// address literal of the connection's local end.
std::string HelloName(std::string_view senderAddress, std::string_view hostName, const QHostAddress& localEnd);

// A new, unique Message-ID value, "<...@domain>", the domain taken from the sender's address.
std::string NewMessageId(std::string_view senderAddress);
// The text after the header block and the empty line that ends it ("" when there is none).
size_t BodyStart(std::string_view text);
// A References value for an answer to a message with these References and this Message-ID: the
// ids in order, each once, one to a line after the first.
std::string ReferencesValue(std::string_view references, std::string_view messageId);
// The message as it goes on the wire from its outbox layout: the two empty lines the outbox keeps
// between the headers (of the first part, when the message has parts) and the text are left out,
// so the text starts with what the user wrote.
std::string WithoutLayoutLines(std::string_view message);

// Quoted-printable (RFC 2045) of a CR LF text: its line breaks kept, no encoded line longer than
// 76 characters.
std::string QuotedPrintable(std::string_view text);
// The longest line mail carries, in bytes before its CR LF.
inline constexpr size_t kMaxLineLength = 998;
// True when a line of the CR LF text is longer than mail carries.
bool HasLongLine(std::string_view text);
// An attached message (message/rfc822) travels as itself only unencoded (RFC 2046 5.2.1): as
// 7bit when every byte of it is 7-bit, as 8bit where 8-bit text may go (`eightBit`), and with no
// line longer than mail carries. Anything else (8-bit bytes where they may not go, a NUL, an
// over-long line) can only go as a file. Lone CR and lone LF count as line ends.
enum class AttachedMessageForm { SevenBit, EightBit, AsFile };
AttachedMessageForm FormForAttachedMessage(std::string_view message, bool eightBit);
// A part (headers, empty line, body) that carries a message as a file in Base64: typed
// application/octet-stream and named after its subject ("<subject>.eml", "message.eml" when it
// has none), so that a reader offers the recipient the message just as it was. The body ends
// without a line end (the one before the next delimiter belongs to the delimiter).
std::string AttachedMessageAsFile(std::string_view message);
// The message as mail can carry it: every text part (parts of multiparts included) that holds a
// line longer than kMaxLineLength becomes quoted-printable, and with sevenBitOnly (a server that
// takes 7-bit text only) so does every text part sent as 8bit; the encoding header changes with
// it. An attached message goes as itself unencoded where it can (one the outbox holds in Base64 or
// quoted-printable is decoded), 8bit only where sevenBitOnly is off, else as a file
// (FormForAttachedMessage). Headers and other parts are left as they are.
std::string AsMailCanCarry(std::string_view message, bool sevenBitOnly);

}  // namespace smtp_text
