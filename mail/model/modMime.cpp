#include "mail/model/modMime.h"

#include <stdexcept>
#include <string_view>

#include "mail/model/StoreSettings.h"
#include "mail/model/TextBits.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modAttachments.h"
#include "platform/CodePage.h"
#include "shared/HtmlText.h"
#include "shared/ErrorTrap.h"

namespace modMime {

namespace {

constexpr const char* kModule = "modMime";
using mail_text::FindNoCase;
using mail_text::ReplaceAll;

// Quoted text keeps its line breaks once the mark-up is gone, set off by blank lines. A line break
// inside a tag is a blank of that tag, not a line of the quote.
std::string OpenQuotedBlocks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (true) {
        const size_t open = FindNoCase(text, "<blockquote", pos);
        if (open == std::string::npos) break;
        const size_t close = FindNoCase(text, "</blockquote", open);
        if (close == std::string::npos) break;
        out.append(text, pos, open - pos);
        out += "<BR><BR>";
        const std::string_view block = std::string_view(text).substr(0, close);
        for (size_t k = open; k < close;) {
            if (block[k] == '<') {
                const size_t end = htmltext::TagEnd(block, k);
                if (end != std::string_view::npos) {
                    out.append(block, k, end - k);
                    k = end;
                    continue;
                }
            }
            if (block[k] == '\r') out += "<BR>";
            else out += block[k];
            ++k;
        }
        out += "<BR><BR>";
        pos = close;
    }
    out.append(text, pos, std::string::npos);
    return out;
}

// The part's bytes with its transfer encoding undone: exactly those, since a charset reads them
// all (the pad bits of Base64 are no NULs of the text).
std::string TransferDecoded(const clsMimeType& part) {
    return modAttachments::TransferDecoded(part.Content, part.Encoding);
}

}  // namespace

std::string DecodedPartBody(const clsMessage& Message, int Index) {
    const clsMimeType& part = Message.MimePart(Index);
    return modAttachments::CharsetToSystem(part.Charset, TransferDecoded(part));
}

std::string PartAsText(const clsMessage& Message, int Index) {
    const clsMimeType& part = Message.MimePart(Index);
    const std::string bytes = TransferDecoded(part);
    // A page whose header names no charset is read in the one it declares itself, as browsers do.
    const std::string charset =
        part.Charset.empty() && part.ContentType == "text/html" ? htmltext::DeclaredCharset(bytes) : part.Charset;
    std::string text = modAttachments::CharsetToSystem(charset, bytes);
    text = OpenQuotedBlocks(text);
    // Blocks end lines, cells stay apart and every reference is decoded in one pass over the mark-up,
    // so words of neighbouring blocks never run together and attribute text never leaks.
    text = htmltext::ToPlainText(text);
    return text;
}

std::string ExtractPlainMessage(const clsMessage& Message) {
    ErrorTrap trap("ExtractPlainMessage", kModule);
    std::string raw;
    // A failure in one step leaves the text as it was and the next step runs.
    auto guarded = [&](auto&& step) {
        try {
            step();
        } catch (const std::exception& e) {
            trap(RunError{errs::InvalidCall, e.what()});
        }
    };
    const int parts = Message.MimePartCount();
    bool found = false;
    // Every text part the message shows as its own, in order, a blank line between two: a list's
    // footer, the text after an attachment, the page and the words after it. Of an alternative
    // only the form the walk chose is read.
    for (int i = 1; i <= parts; ++i) {
        const clsMimeType& part = Message.MimePart(i);
        if (!IsShownText(part)) continue;
        std::string page;
        std::string_view text = part.Content;   // plain text was decoded by the walk already
        if (part.ContentType == "text/html") {
            guarded([&] { page = PartAsText(Message, i); });
            text = page;
        }
        const std::string_view piece = mail_text::TrimBlankEnd(text);
        if (piece.find_first_not_of(" \t\r\n") == std::string_view::npos) continue;
        if (found) raw += "\r\n\r\n";
        raw += piece;
        found = true;
    }
    // No text of its own: the first text the sender attached, rather than nothing.
    for (const bool plain : {true, false}) {
        for (int i = 1; i <= parts && !found; ++i) {
            if (Message.MimePart(i).ContentType != (plain ? "text/plain" : "text/html")) continue;
            guarded([&] { raw = plain ? DecodedPartBody(Message, i) : PartAsText(Message, i); });
            found = !mail_text::TrimBlankEnd(raw).empty();
        }
    }
    if (!found) raw.clear();
    // A message whose one part is listed to open (a forwarded message, a file) shows nothing of it
    // as text: its body would be header lines or encoded bytes. A text of any kind is its body.
    const bool listedOnly = parts == 1 && !Message.MimePart(1).Filename.empty() &&
                            Message.MimePart(1).ContentType.rfind("text/", 0) != 0;
    if (!found && parts <= 1 && !listedOnly) {
        if (mime_header::BeginsAsPage(Message.MessageBody()))
            guarded([&] { raw = PartAsText(Message, 1); });
        else
            raw = std::string(mail_text::TrimBlankEnd(Message.MessageBody()));
    }

    if (store_settings::Tweaks()) {
        for (const char* marker : {"------------------------ Yahoo! Groups Sponsor --------------------~-->",
                                   "Yahoo! Groups Links"}) {
            const size_t at = FindNoCase(raw, marker);
            if (at != std::string::npos) raw.resize(at);
        }
    }
    // By character, never by byte: inside UTF-8 those bytes are parts of other letters.
    raw = platform::SystemText(raw);
    raw = ReplaceAll(raw, "\xE2\x80\xA6", "...");   // horizontal ellipsis
    raw = ReplaceAll(raw, "\xE2\x80\xB9", "<");     // single left-pointing angle quotation mark
    raw = ReplaceAll(raw, "\xE2\x80\x94", "--");    // em dash
    // Entities were read where a page was turned into text; plain text shows "&amp;" as it was sent.
    return ReplaceAll(raw, std::string_view("\0", 1), "");
}

}  // namespace modMime
