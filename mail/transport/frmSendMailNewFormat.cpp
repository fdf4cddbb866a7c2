// The outgoing message text of the SMTP client: the file the outbox holds, which is also what is
// transmitted later.
#include <QDate>
#include <QLocale>
#include <QMimeDatabase>
#include <cmath>
#include <cstdio>

#include "mail/transport/SmtpText.h"
#include "mail/transport/frmSendMailNew.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSHAREDHtml2.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSharedFileSubs.h"

namespace {

// Attachments are encoded a piece at a time; 11400 bytes make exactly 200 lines of 76 characters.
constexpr size_t kChunk = 11400;
constexpr size_t kBase64Line = 76;
constexpr const char* kCRLF = "\r\n";

// The whole file, or the error that names it.
Result<std::string> LoadAttachment(const std::string& path) {
    std::string content;
    cSharedFileSubs& files = SharedFiles();
    if (!files.LoadTextFile(path, content)) {
        RunError err = files.LastError();
        if (err.number == 0) err = MakeError(errs::FileNotFound);
        err.description = path + ": " + err.description;
        return err;
    }
    return content;
}

}  // namespace

std::string frmSendMailNew::FormatMail(const std::string& strIn) { return PrepareLines(strIn, true); }

std::string frmSendMailNew::PrepareLines(const std::string& text, bool stuffDots) {
    if (text.empty()) return text;
    std::string sep;
    if (text.find("\r\n") != std::string::npos) sep = "\r\n";
    else if (text.find('\r') != std::string::npos) sep = "\r";

    std::string out;
    out.reserve(text.size() + text.size() / 64);
    size_t pos = 0;
    bool first = true;
    while (true) {
        size_t end = sep.empty() ? std::string::npos : text.find(sep, pos);
        std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (!first) out += sep;
        first = false;
        if (stuffDots && !line.empty() && line[0] == '.') line.insert(line.begin(), '.');
        if (line.size() > smtp_text::kMaxLineLength) {
            if (sep.empty()) sep = kCRLF;
            size_t from = 0;
            while (line.size() - from >= smtp_text::kMaxLineLength + 1) {
                // The last blank at or before position 998 (1-based) ends the piece and stays on it.
                size_t cut = line.rfind(' ', from + smtp_text::kMaxLineLength - 1);
                size_t len = (cut == std::string::npos || cut < from) ? smtp_text::kMaxLineLength : cut - from + 1;
                out.append(line, from, len);
                out += sep;
                from += len;
            }
            out.append(line, from, std::string::npos);
        } else {
            out += line;
        }
        if (end == std::string::npos) break;
        pos = end + sep.size();
    }
    return out;
}

std::string frmSendMailNew::GetContentType(const std::string& strFile, const std::string& strDefault) {
    const size_t dot = strFile.rfind('.');
    if (dot == std::string::npos) return strDefault;
    // Only the extension counts: whole-name patterns ("README*", "Makefile*", "*.tar.gz", "*~") must
    // not decide the type of "README.xyz" or "a.tar.gz".
    const QString ext = QString::fromUtf8(strFile.data() + dot, qsizetype(strFile.size() - dot));
    static QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(QStringLiteral("x") + ext, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault()) return strDefault;
    const QString pattern = QStringLiteral("*") + ext;
    for (const QString& glob : type.globPatterns())
        if (glob.compare(pattern, Qt::CaseInsensitive) == 0) return type.name().toStdString();
    return strDefault;
}

std::string frmSendMailNew::Boundary() const {
    const QDateTime now = platform::Now();
    const double days = double(QDate(1899, 12, 30).daysTo(now.date())) + now.time().msecsSinceStartOfDay() / 86400000.0;
    char digits[32];
    std::snprintf(digits, sizeof digits, "%017.8f", days);
    std::string text = digits;
    const QString point = QLocale::system().decimalPoint();
    if (point.size() == 1 && point[0].unicode() < 128 && point[0] != QLatin1Char('.'))
        for (char& c : text)
            if (c == '.') c = char(point[0].unicode());
    return "----_=_NextPart_000_" + text;
}

std::string frmSendMailNew::SenderValue() const {
    const std::string address = smtp_text::CleanAddress(from_);
    const std::string name = fromDisplayName_.empty() ? address : fromDisplayName_;
    return smtp_text::EncodePhrase(name) + " <" + address + ">";
}

std::string frmSendMailNew::AddressListValue(const std::vector<std::string>& addresses,
                                             const std::vector<std::string>& names, bool withNames) const {
    std::string out;
    for (size_t i = 0; i < addresses.size(); ++i) {
        const std::string address = smtp_text::CleanAddress(addresses[i]);
        if (address.empty()) continue;
        if (!out.empty()) out += ", \r\n    ";
        if (withNames && i < names.size()) {
            const std::string name = names[i].empty() ? address : names[i];
            out += smtp_text::EncodePhrase(name) + " ";
        }
        out += "<" + address + ">";
    }
    return out;
}

Result<void> frmSendMailNew::AppendBase64File(std::string& out, const std::string& path) {
    Result<std::string> loaded = LoadAttachment(path);
    if (!loaded.ok()) return loaded.error();
    const std::string content = std::move(loaded).value();
    cSHAREDHtml2 html;
    for (size_t at = 0; at < content.size(); at += kChunk) {
        const std::string encoded = html.EncodeMime64String(content.substr(at, kChunk));
        if (encoded.empty()) return MakeError(errs::InvalidCall);
        for (size_t l = 0; l < encoded.size(); l += kBase64Line) {
            out.append(encoded, l, kBase64Line);
            out += kCRLF;
        }
    }
    SharedDelay().RegularDoEvents();
    return {};
}

Result<void> frmSendMailNew::AppendAttachmentPart(std::string& out, const std::string& boundary,
                                                  const std::string& name, const std::string& path) {
    const std::string quoted = smtp_text::ParameterText(name);
    const std::string type = GetContentType(name, "application/octet-stream");
    if (type == "message/rfc822") return AppendAttachedMessage(out, boundary, quoted, path);
    out += "--" + boundary + kCRLF;
    out += smtp_text::AttachmentHeaders(type, "base64", quoted);
    if (Result<void> r = AppendBase64File(out, path); !r.ok()) return r;
    out += "\r\n\r\n";
    return {};
}

Result<void> frmSendMailNew::AppendAttachedMessage(std::string& out, const std::string& boundary,
                                                   const std::string& quotedName, const std::string& path) {
    Result<std::string> loaded = LoadAttachment(path);
    if (!loaded.ok()) return loaded.error();
    // A message travels with CR LF line ends and without the lines the store keeps in it for
    // itself; its bytes are otherwise sent as they are, so the recipient's reader shows it as the
    // message that was received. Whether the server takes 8-bit text is known only once the message
    // is sent, which carries it as a file where the server does not.
    const std::string message = smtp_text::WithoutOwnHeaderLines(smtp_text::NormaliseLineEnds(loaded.value()));
    out += "--" + boundary + kCRLF;
    using Form = smtp_text::AttachedMessageForm;
    const Form form = smtp_text::FormForAttachedMessage(message, true);
    if (form == Form::AsFile) {
        out += smtp_text::AttachedMessageAsFile(message) + kCRLF;
    } else {
        out += smtp_text::AttachmentHeaders("message/rfc822", form == Form::SevenBit ? "7bit" : "8bit", quotedName);
        // The line end after the message belongs to the delimiter that follows it.
        out += message + kCRLF;
    }
    SharedDelay().RegularDoEvents();
    return {};
}

std::string frmSendMailNew::UUEncodeString(const std::string& text) const {
    if (text.size() > 63) return "";
    std::string line(1, uuTable_[text.size() & 63]);
    for (size_t g = 0; g < text.size(); g += 3) {
        unsigned char b[3] = {0, 0, 0};
        size_t n = std::min<size_t>(3, text.size() - g);
        for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(text[g + i]);
        const int v[4] = {b[0] >> 2, ((b[0] & 3) << 4) | (b[1] >> 4), ((b[1] & 15) << 2) | (b[2] >> 6), b[2] & 63};
        for (size_t i = 0; i < n + 1; ++i) line += uuTable_[v[i]];
        if (g + 3 >= text.size()) {
            if (n == 1) line += "==";
            else if (n == 2) line += "=";
        }
    }
    return line;
}

void frmSendMailNew::AppendUUEncodedFile(std::string& out, const std::string& path) {
    std::string content;
    SharedFiles().LoadTextFile(path, content);
    int lines = 0;
    for (size_t at = 0; at < content.size(); at += 45) {
        out += UUEncodeString(content.substr(at, 45));
        out += kCRLF;
        if (++lines % 51 == 0) SharedDelay().RegularDoEvents();
    }
    out += "`\r\nend\r\n";
}

std::string frmSendMailNew::OutgoingText() {
    const bool mime = encodeType_ == 0;
    const bool multipart = mime && !attachPaths_.empty();
    smtp_text::Transmitted body = smtp_text::ForTransmission(message_);
    // A line longer than mail carries: in the MIME form the text goes as quoted-printable, whose
    // soft breaks give it back as written; the plain form can only break it.
    const bool longLines = smtp_text::HasLongLine(body.bytes);
    const char* encoding = eightBit_ ? "8bit" : "7bit";
    if (longLines && mime) {
        body.bytes = smtp_text::QuotedPrintable(body.bytes);
        encoding = "quoted-printable";
    } else if (longLines) {
        body.bytes = PrepareLines(body.bytes, false);
    }
    std::string t;
    t.reserve(message_.size() + 1024);
    auto line = [&](const std::string& s) {
        t += s;
        t += kCRLF;
    };
    const std::string sender = SenderValue();
    line("From: " + sender);
    line("To: " + AddressListValue(to_, toNames_, true));
    if (std::string cc = AddressListValue(cc_, ccNames_, true); !cc.empty()) line("Cc: " + cc);
    if (std::string bcc = AddressListValue(bcc_, {}, false); !bcc.empty()) line("Bcc: " + bcc);
    if (std::string reply = smtp_text::CleanAddress(replyTo_); !reply.empty()) line("Reply-to: <" + reply + ">");
    if (std::string irt = smtp_text::CleanHeaderValue(inReplyTo_); !irt.empty()) line("In-Reply-To: " + irt);
    if (std::string refs = smtp_text::ReferencesValue(references_, {}); !refs.empty()) line("References: " + refs);
    line("Message-ID: " + smtp_text::NewMessageId(from_));
    line("Subject: " + smtp_text::EncodeHeaderText(subject_));

    std::string boundary;
    if (mime) {
        line("MIME-Version: 1.0");
        line("X-Priority: " + std::to_string(priority_));
        line("X-MSMail-Priority: " + priorityText_);
        line("X-Mailer: Corvex " + cSHAREDSubs().AppVersion());
        if (receipt_) line("Disposition-Notification-To: " + sender);
        if (multipart) {
            boundary = Boundary();
            line("Content-Type: multipart/mixed;");
            line("\tboundary=\"" + boundary + "\"");
            line("");
            line("This is a multi-part message in MIME format.");
            line("");
            line("--" + boundary);
        }
        line(asHTML_ ? "Content-Type: text/html;" : "Content-Type: text/plain;");
        line("\tcharset=\"" + body.charset + "\"");
        line(std::string("Content-Transfer-Encoding: ") + encoding);
        if (asHTML_ && !contentBase_.empty())
            line("Content-Base: \"" + smtp_text::CleanHeaderValue(contentBase_) + "\"");
    }
    // The empty line that ends the headers and two more before the text, which ends with its own
    // line end.
    line(kCRLF);
    line(kCRLF + body.bytes);
    return t;
}

bool frmSendMailNew::SpoolToFile(const std::string& Filename) {
    if (asHTML_ && encodeType_ == 1) AddError("Sending HTML requires MIME encoding");
    if (NonEmptyCount(to_) == 0) AddError("No Recipient E-mail Address Specified");
    if (NonEmptyCount(to_) + NonEmptyCount(cc_) + NonEmptyCount(bcc_) > 100) AddError("Too many recipients");
    if (!errors_.empty()) {
        SendFail();
        return false;
    }

    std::string text = OutgoingText();
    const bool mime = encodeType_ == 0;
    std::string boundary;
    if (mime && !attachPaths_.empty()) {
        // OutgoingText opened the multipart body with this boundary.
        const size_t b = text.find("\tboundary=\"");
        boundary = text.substr(b + 11, text.find('"', b + 11) - b - 11);
    }
    for (size_t i = 0; i < attachPaths_.size(); ++i) {
        if (mime) {
            Result<void> r = AppendAttachmentPart(text, boundary, attachNames_[i], attachPaths_[i]);
            if (!r.ok()) {
                // A message without the attachment the user chose is not the message: nothing is spooled.
                AddError(r.error().description);
                SendFail();
                return false;
            }
        } else {
            // Not a header parameter: the name stands as it is, only kept on its line.
            text += "begin 600 " +
                    smtp_text::CleanHeaderValue(platform::SystemText(attachNames_[i])) +
                    kCRLF;
            AppendUUEncodedFile(text, attachPaths_[i]);
        }
    }
    if (!boundary.empty()) text += "--" + boundary + "--\r\n\r\n";

    if (!SharedFiles().WriteTextFile(Filename, text)) {
        AddError("Unable to spool message. Disk full/error?");
        SendFail();
        return false;
    }
    return true;
}
