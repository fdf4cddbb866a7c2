#pragma once
// The record in which one mail message travels through the program: built once from raw text,
// read and marked by the filters and windows, and written back with the program's own header lines.
#include <QDateTime>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mail/model/clsMimeType.h"

class clsMessage {
public:
    // ---- fields ----
    bool HeaderOnly = false;
    std::string StrippedBody;      // body flattened to one line for the word filters
    std::string HtmlStrippedBody;  // body without line breaks and mark-up
    std::string SpamSplit;
    std::string ContentTypeMain;
    std::string CVXFilename;
    int32_t IdxRec = 0;
    int32_t CVXFileLoc = 0;
    int32_t CVXFileEndLoc = 0;
    bool InCVXFile = false;
    bool Replied = false;
    bool HighPriority = false;
    std::string XSpamStatus;
    std::string XSpamReport;
    std::string XMailer;
    std::string FilterReason;
    bool Ignored = false;
    bool Suspicious = false;
    float Bayes = 0;
    bool BlockedSender = false;
    bool BlockedRecip = false;
    std::string DomainKey;
    std::string ReturnReceiptTo;
    QDateTime FileDate;
    int32_t MessageNumThisAcc = 0;
    std::string AttachmentsFolder;
    std::string RunThisFile;

    // ---- MIME parts and attachments ----
    // Every attachment name followed by " * " (read by the filters); empty with none.
    std::string AttachmentFilenames() const;
    // The send date in local time; nothing when the date carries no numeric zone.
    std::optional<QDateTime> SendDateInLocalZone() const;
    // The part at a 1-based index; an empty part beyond the last. An index below 1 throws
    // std::out_of_range.
    const clsMimeType& MimePart(int index) const;
    int MimePartCount() const;

    const std::string& SpamTestsFailed() const { return m_SpamTestsFailed; }
    void setSpamTestsFailed(std::string v) { m_SpamTestsFailed = std::move(v); }
    const std::string& XEnvelopeTo() const { return m_XEnvelopeTo; }
    void setXEnvelopeTo(std::string v) { m_XEnvelopeTo = std::move(v); }
    bool Deleted() const { return m_Deleted; }
    void setDeleted(bool v) { m_Deleted = v; }
    bool HasAttachment() const { return m_HasAttachment; }
    void setHasAttachment(bool v) { m_HasAttachment = v; }
    bool Read() const { return m_Read; }
    void setRead(bool v) { m_Read = v; }
    const std::string& Tags() const { return m_Tags; }
    void setTags(std::string v);  // trimmed, a lone "," dropped, one leading "," dropped
    static std::string CleanTags(std::string v);  // the same for any text
    int FromAccount() const { return m_FromAccount; }
    void setFromAccount(int v) { m_FromAccount = v; }
    int32_t Colour() const { return m_Colour; }
    void setColour(int32_t v) { m_Colour = v; }
    float Size() const { return m_Size; }
    void setSize(float v) { m_Size = v; }

    // Builds the record from raw text; with headerOnly the MIME walk is left out. CR LF, LF and a
    // CR alone each end a line: a text with any but CR LF is read as its CR LF form (and written
    // back in it). Raw 8-bit header text is read in textCharset, when given, else in the charset
    // the text's own first text part (or its type) names: a caller that gives only the header block
    // of a longer text found it in the whole (mime_header::TextCharset).
    void CreateFromText(const std::string& text, bool headerOnly, std::string_view textCharset = {});
    // The charset of the message's text as the parse found it, in which its raw 8-bit header text
    // reads ("" when it names none).
    const std::string& TextCharset() const { return m_TextCharset; }
    void AddAttachment(std::string nameOrPath);
    // The attachment-name list itself; null until created.
    std::vector<std::string>* AttachmentNames() { return m_AttachmentNames ? &*m_AttachmentNames : nullptr; }
    const std::vector<std::string>* AttachmentNames() const {
        return m_AttachmentNames ? &*m_AttachmentNames : nullptr;
    }
    void TagAsSpam();
    void ReplaceRawMessage(std::string text) {
        m_RawMessage = std::move(text);
        m_RawIsParts = false;
    }
    // The text to store or send: the raw text with the program's own header lines brought in line
    // with the record.
    std::string RawMessage() const;
    void RemoveReceiveDate();

    const std::string& Headers() const { return m_Headers; }
    void setHeaders(std::string v) {
        KeepParsedTexts();
        m_Headers = std::move(v);
    }
    // The stored path, in lower case when read and upper case when unread.
    std::string Filename() const;
    // A stored path with its file name in the case of a read state (lower read, upper unread).
    static std::string FilenameInReadCase(const std::string& stored, bool read);
    void setFilename(std::string v) { m_Filename = std::move(v); }
    // The path as it was set: the name of the file on disk, whose case need not follow the read
    // state (files left by other programs, a record marked but not yet saved). A folder may hold two
    // files whose names differ only in case; this tells the record's own file from the other one.
    const std::string& StoredFilename() const { return m_Filename; }
    const std::string& DestFolder() const { return m_DestFolder; }
    void setDestFolder(std::string v) { m_DestFolder = std::move(v); }
    const std::string& MessageBody() const { return m_MessageBody; }
    void setMessageBody(std::string v) {
        KeepParsedTexts();
        m_MessageBody = std::move(v);
    }
    const std::string& Messagetext() const;
    void setMessagetext(std::string v) {
        m_Messagetext = std::move(v);
        m_TextIsParts = false;
    }

#define CLSMESSAGE_TEXT(Name)                                   \
    const std::string& Name() const { return m_##Name; }        \
    void set##Name(std::string v) { m_##Name = std::move(v); }
    CLSMESSAGE_TEXT(Encrypted)
    CLSMESSAGE_TEXT(Comments)
    CLSMESSAGE_TEXT(Keywords)
    CLSMESSAGE_TEXT(References)
    CLSMESSAGE_TEXT(InReplyTo)
    CLSMESSAGE_TEXT(OrigIP)
    CLSMESSAGE_TEXT(UserAgent)
    CLSMESSAGE_TEXT(DeliveredTo_Email)
    CLSMESSAGE_TEXT(BCC)
    CLSMESSAGE_TEXT(CC)
    CLSMESSAGE_TEXT(Sender)
    CLSMESSAGE_TEXT(ReplyTo)
    CLSMESSAGE_TEXT(Subject)
    CLSMESSAGE_TEXT(From)
    CLSMESSAGE_TEXT(MessageTo)
    CLSMESSAGE_TEXT(MessageID)
    CLSMESSAGE_TEXT(SendDate)
    CLSMESSAGE_TEXT(Received)
    CLSMESSAGE_TEXT(ReceiveDate)
    CLSMESSAGE_TEXT(ReturnPath)
#undef CLSMESSAGE_TEXT
    // The "to" header, or the Delivered-To value when there was none.
    const std::string& To_Email() const { return m_To_Email.empty() ? m_DeliveredTo_Email : m_To_Email; }
    void setTo_Email(std::string v) { m_To_Email = std::move(v); }

    void DeleteMimeParts();
    void ClearAttachments();
    // True when the filter is empty or one of its ","-separated items occurs in Tags (any case).
    bool TagsPresent(const std::string& filter) const;
    // Whether a record holding these tags passes the filter (its comma-separated items).
    static bool TagsPass(const std::string& tags, const std::string& filter);

private:
    void ReadHeaderLine(std::string_view name, std::string_view value, std::string_view previous,
                        std::string& rawSubject, bool& sawSubject);
    // enclosingSubtype: the subtype of the multipart the part is one of ("" at the top of the
    // message); it gives the type of a part that names none.
    void NewDecodePart(std::string_view part, int depth, std::string_view enclosingSubtype);
    // subtype: what follows "multipart/" in the type ("mixed", "alternative", "digest" ...).
    void DecodeMultipart(std::string_view body, std::string_view boundary, std::string_view subtype, int depth);
    // Marks the leaves of one alternative from firstLeaf on (formStarts: where each form's leaves
    // begin) with its group number, and those of every form but the one to read as other forms.
    void MarkAlternativeForms(int group, size_t firstLeaf, const std::vector<size_t>& formStarts);
    // Adds a part's name to the attachment list, first made unique among the names listed in this
    // parse; the name the part is listed under is left in `name`.
    void ListAttachment(std::string& name);
    void AddMimePart(std::string contentType, std::string_view body, std::string name, std::string sectionName,
                     std::string_view encoding);
    void CreateStrippedBody();
    // A parsed text is kept once, as its header block and body; the raw text and Messagetext are
    // made from them only when asked for or before either part changes.
    std::string RawText() const;
    std::string& RawForChange();
    void KeepParsedTexts();

    std::string m_RawMessage;
    bool m_RawIsParts = false;         // the raw text is Headers + blank line + MessageBody
    mutable bool m_TextIsParts = false;  // Messagetext is, likewise
    std::optional<std::vector<clsMimeType>> m_MimeParts;
    std::optional<std::vector<std::string>> m_AttachmentNames;
    int m_AttachedMsgCounter = 0;
    int m_UnnamedPartCounter = 0;
    std::unordered_set<std::string> m_ListedNames;   // lower case, during a parse only
    std::unordered_map<std::string, long> m_NextNumbers;   // listed name (lower case) -> first number not known taken
    std::string m_DataForkName;   // the file name the resource fork of the AppleDouble being read gives
    int m_AlternativeCounter = 0;

    std::string m_TextCharset;
    std::string m_SpamTestsFailed, m_XEnvelopeTo;
    bool m_Deleted = false, m_HasAttachment = false, m_Read = false;
    std::string m_Tags;
    int m_FromAccount = 0;
    int32_t m_Colour = 0;
    float m_Size = 0;
    std::string m_Headers, m_Filename, m_DestFolder, m_MessageBody;
    mutable std::string m_Messagetext;
    std::string m_Encrypted, m_Comments, m_Keywords, m_References, m_InReplyTo, m_OrigIP, m_UserAgent, m_To_Email,
        m_DeliveredTo_Email, m_BCC, m_CC, m_Sender, m_ReplyTo, m_Subject, m_From, m_MessageTo, m_MessageID,
        m_SendDate, m_Received, m_ReceiveDate, m_ReturnPath;
};

// Exposed for tests and the benchmark: the MIME header helpers work on one part's header block.
namespace mime_header {
// The part's type in lower case without its parameters; "" when it has none, "text/plain" when its
// value is no type/subtype.
std::string ExtractContentType(std::string_view block);
std::string ExtractContentEncoding(std::string_view block);
// The boundary and the charset parameters of the field the type is read from, in any of their
// legal forms ("" when it names none); the same words anywhere else in the block are no parameters.
std::string ExtractBoundaryString(std::string_view block);
std::string ExtractCharset(std::string_view block);
// The name an unnamed page is listed under.
inline constexpr std::string_view kWebPageName = "View email as web page.html";
// The part's file name: the filename parameter of its Content-Disposition, else the name parameter
// of its Content-Type, each in any of its legal forms; the made-up page name for an unnamed page. A
// name written in raw 8-bit bytes is read in rawCharset, the charset of the message's text.
std::string ExtractFilename(std::string_view block, std::string_view contentType, std::string_view rawCharset = {});
// The charset of a message's text (in its CR LF form), in which its raw 8-bit header text is read:
// the charset its first text part names, else the one its own Content-Type names; "" when neither
// names one. Only as much of the text is read as it takes to find its first text part.
std::string TextCharset(std::string_view message);
// Whether a body sent without a type is a page: one that begins as a page does (blank lines and
// blanks aside), as browsers tell a page from text. Plain text that quotes "<html>" further down
// is text: read as a page it would lose its line breaks and every <address> in it.
bool BeginsAsPage(std::string_view body);
// Whether the block's Content-Disposition says "attachment".
bool DispositionIsAttachment(std::string_view block);
std::string AppendExtension(std::string name, std::string_view contentType);
// The part's Content-ID without its angle brackets ("" when it has none).
std::string ExtractContentID(std::string_view block);
// The name a part that came without one is listed and saved under when it is not the message's
// own text (plain text or a page), or when the sender marked it as an attachment (attached): its
// kind, a number and the extension of its type ("image1.gif", "attachment2.pdf"); `counter` numbers
// the names made for one message. "" for the message's text, and for an attached message, named apart.
std::string NameForUnnamedPart(std::string_view contentType, int& counter, bool attached = false);
}  // namespace mime_header
