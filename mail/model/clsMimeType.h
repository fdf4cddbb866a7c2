#pragma once
// One leaf MIME part of a message, as the parser found it.
#include <cstdint>
#include <string>

class clsMimeType {
public:
    std::string ContentType;  // lower case, parameters cut off; empty when none was found
    std::string Content;      // decoded for plain unnamed parts; as sent for attachments
    std::string Filename;     // attachment name, "Attached_Msg N.eml", or empty
    std::string SectionName;  // always empty
    std::string Encoding;     // transfer encoding in lower case; empty once decoded
    int32_t Size = 0;         // length of Content
    std::string ContentID;    // a named part's Content-ID, no angle brackets: what a page's "cid:" names
    // The sender sent it as a file: it has a name of its own or "Content-Disposition: attachment".
    // The names made up for unnamed parts do not count: a page listed as "View email as web
    // page.html" is the message's own text, a picture named "image1.gif" the page's.
    bool Attached = false;
    // The multipart/alternative this part is a form of (the innermost one), numbered from 1 in the
    // order the walk met them in this message; 0 outside any.
    int32_t AlternativeGroup = 0;
    // It belongs to a form of its alternative other than the one read (the plain text where there is
    // one, else the page): the same words again.
    bool OtherForm = false;
    // The charset the part's header names, for a part kept as sent (an attachment, a page): its
    // bytes are read from it once the transfer encoding is undone. Empty when the header names none;
    // a decoded text part is the system's text already and keeps none.
    std::string Charset;
};

// Whether the part is text the message shows as its own: plain text or a page, not sent as a file
// and not another form of text shown already.
inline bool IsShownText(const clsMimeType& part) {
    return !part.Attached && !part.OtherForm && (part.ContentType == "text/plain" || part.ContentType == "text/html");
}
