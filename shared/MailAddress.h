#pragma once
// One e-mail address as people write it in a box or a cell: a bare address, or a display name
// (quoted or not) before the address in angle brackets, with comments where mail allows them. The
// parser takes exactly one mailbox and refuses anything a server or a header could read as more,
// or as no address at all: a group, a list, a route, a second address, an address without both
// its parts, with a character mail does not allow, or with a quoted local part (which the outbox
// and the envelope cannot carry). It reads the text once, left to right.
#include <optional>
#include <string>
#include <string_view>

namespace mail_address {

struct Mailbox {
    std::string name;      // the display name, its quotes and escapes undone ("" when none)
    std::string address;   // the bare address (local part "@" domain), as written
};

// The mailbox the text holds, or nothing when it is not exactly one address. Blanks and tabs around
// the text are padding, and a leading "mailto:" (a link's address) is dropped, the link's percent
// encoding undone. A comment after a bare address serves as its name ("ann@x.test (Ann Lee)"), and
// a name typed without its quotes may hold commas ("Lee, Cy <cy@x.test>"), as long as only the
// brackets hold an address. Text beyond ASCII may stand in the name, the local part and the domain
// (one that is an international domain name, see AsciiDomain), but no character that shows as a
// blank or not at all stands in the address: a no-break or zero-width space copied in with it
// would make another address that looks the same.
std::optional<Mailbox> OneMailbox(std::string_view text);

// The domain in ASCII (IDNA: "b\xC3\xBC" "cher.example" is "xn--bcher-kva.example"), or as written
// when it is ASCII already; nothing when text beyond ASCII in it makes no international domain name
// (a no-break space, a full-width "@" or comma, a label too long in its ASCII form).
std::optional<std::string> AsciiDomain(std::string_view domain);

// The text in quotes, its quotes and backslashes escaped: a display name as a header carries it.
std::string QuotedString(std::string_view text);

// Text that was refused as an address, in double quotes, as a message names it: when it is long (a
// whole column pasted), only its start and its length, so the message still fits on the screen.
std::string RefusedText(std::string_view text);

// The mailbox as one address-list entry: name <address>, the name in quotes when it holds a
// character that a list reads as more than a name (a comma, a bracket, an "@"), or the bare address
// when it has no name (in angle brackets when it holds an address literal's colons, which would read
// as a group's).
std::string EntryText(const Mailbox& mailbox);

}  // namespace mail_address
