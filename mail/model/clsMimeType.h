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
};
