#include "mail/transport/frmSendMailNew.h"

#include <QSysInfo>
#include <algorithm>
#include <cctype>
#include <cmath>

#include "mail/settings/SettingsAccess.h"
#include "mail/transport/EncryptedServers.h"
#include "mail/transport/MailConnection.h"
#include "mail/transport/SmtpText.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "shared/cSHAREDHtml2.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/mSHAREDTimeZone.h"

namespace {

constexpr const char* kModule = "clsSendmail";
constexpr const char* kTimeoutText = "Timeout occurred: The SMTP Host did not respond to the request";
constexpr const char* kNoRecipient = "No Recipient E-mail Address Specified";
constexpr const char* kTooMany = "Too many recipients";
constexpr const char* kBadPort = "Invalid Remote Port";
constexpr const char* kNoFile = "The file you tried to attach does not exist";
// A reply longer than this is not an SMTP server talking.
constexpr size_t kMaxReply = 1 << 20;

void Action(const std::string& text) { SharedLog().AddAction(text); }

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// The status text for mail without a login that goes unencrypted.
std::string MailInClearNote(const std::string& host, bool encryptedBefore) {
    return "Not encrypted: " + host +
           (encryptedBefore ? " offered encryption before and does not now" : " offers no encryption") +
           ", the mail goes unencrypted";
}

// The class of a reply: 2 for 2xx and so on; 0 when it has no code.
int ClassOf(int code) { return code / 100; }

}  // namespace

frmSendMailNew::frmSendMailNew(cSHAREDSettings& settings, QObject* parent)
    : QObject(parent),
      settings_(settings),
      sckMail(this,
              [this](QSslSocket* s) {
                  s->setObjectName(QStringLiteral("sckMail"));
                  connect(s, &QSslSocket::connected, this, &frmSendMailNew::sckMail_Connect);
                  connect(s, &QSslSocket::disconnected, this, &frmSendMailNew::sckMail_Close);
                  connect(s, &QSslSocket::readyRead, this, &frmSendMailNew::sckMail_DataArrival);
                  connect(s, &QSslSocket::errorOccurred, this, &frmSendMailNew::sckMail_Error);
                  connect(s, &QSslSocket::bytesWritten, this, &frmSendMailNew::sckMail_SendProgress);
                  connect(s, &QSslSocket::encrypted, this, &frmSendMailNew::sckMail_Encrypted);
                  connect(s, &QSslSocket::sslErrors, this,
                          [this](const QList<QSslError>& errors) { sslErrors_ = errors; });
              }),
      Timer1(new QTimer(this)) {
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &frmSendMailNew::Timer1_Timer);
    lastActivity_.start();
    progressClock_.start();
}

frmSendMailNew::~frmSendMailNew() {
    Timer1->stop();
    if (!sckMail.made()) return;
    sckMail->disconnect(this);
    if (sckMail->state() != QAbstractSocket::UnconnectedState) sckMail->abort();
}

// ---- properties ----------------------------------------------------------------------------

std::vector<std::string> frmSendMailNew::Split(const std::string& v) const {
    std::vector<std::string> out;
    if (v.empty()) return out;
    const char d = delimiter_.empty() ? ';' : delimiter_[0];
    size_t start = 0;
    while (true) {
        size_t p = v.find(d, start);
        out.push_back(v.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    return out;
}

std::string frmSendMailNew::Join(const std::vector<std::string>& list) const {
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) out += delimiter_;
        out += list[i];
    }
    return out;
}

void frmSendMailNew::SaveSetting(const char* name, long value) {
    settings_.sSet(name, Variant(std::to_string(value)));
}

void frmSendMailNew::setConnectRetry(long v) {
    if (v < 1 || v > 20) return;
    connectRetry_ = v;
    SaveSetting("ConnectRetry", v);
}

void frmSendMailNew::setConnectTimeout(long v) {
    if (v < 1 || v > 120) return;
    connectTimeout_ = v;
    SaveSetting("ConnectTimeout", v);
}

void frmSendMailNew::setContentBase(const std::string& v) {
    if (v.empty()) {
        contentBase_ = v;
        return;
    }
    std::string s = v;
    for (char& c : s)
        if (c == '\\') c = '/';
    if (Lower(s).find("http://") == std::string::npos) s = "http://" + s;
    if (s.back() != '/') s += '/';
    contentBase_ = s;
}

void frmSendMailNew::setEncodeType(long v) {
    encodeType_ = v;
    SaveSetting("EncodeType", v);
}

void frmSendMailNew::setPersistentSettings(bool v) {
    persistent_ = v ? -1 : 0;
    SaveSetting("DefaultsSet", persistent_);
}

void frmSendMailNew::setPriority(long v) {
    priority_ = v;
    if (v == 1) priorityText_ = "High";
    else if (v == 3) priorityText_ = "Normal";
    else if (v == 5) priorityText_ = "Low";
}

void frmSendMailNew::setSMTPPort(long v) {
    if (v >= 1 && v <= 65535) {
        port_ = v;
        SaveSetting("RemotePort", v);
        RemoveError(kBadPort);
    } else {
        AddError(kBadPort);
    }
}

void frmSendMailNew::setUseAuthentication(bool v) {
    useAuth_ = v;
    SaveSetting("UseAuthentication", v ? -1 : 0);
}

void frmSendMailNew::setAttachments(std::vector<std::string> paths) {
    attachPaths_ = std::move(paths);
    attachNames_ = attachPaths_;
    RemoveError(kNoFile);
    for (size_t i = 0; i < attachPaths_.size(); ++i) {
        attachPaths_[i] = Trim(attachPaths_[i]);
        if (attachPaths_[i].empty() || !SharedFiles().FileExists(attachPaths_[i])) {
            AddError(kNoFile);
            return;
        }
        attachNames_[i] = Trim(cSharedFileSubs::FileOnly(attachPaths_[i]));
    }
}

void frmSendMailNew::setMessage(const std::string& v) {
    // Lines too long for mail are not broken here: a text part that holds one goes as
    // quoted-printable, whose soft breaks keep the text as it was written.
    message_ = smtp_text::NormaliseLineEnds(v);
    eightBit_ = false;
    for (unsigned char c : message_)
        if (c > 127) {
            eightBit_ = true;
            break;
        }
}

// ---- operations ----------------------------------------------------------------------------

void frmSendMailNew::Initialise(int AccountNum) {
    using keys::Reader;
    const Reader r = Reader::SmtpSetup;
    auto text = [&](const keys::Slot& slot) { return keys::GetText(settings_, slot, r).value_or(""); };
    account_ = AccountNum;
    from_ = text(keys::REPLYADDRESS(AccountNum));
    fromDisplayName_ = text(keys::DISPLAYNAME(AccountNum));
    host_ = text(keys::SMTP(AccountNum));
    username_ = text(keys::UNAME(AccountNum));
    port_ = keys::GetLong(settings_, keys::RemotePort, r).value_or(25);
    if (port_ == 25) port_ = keys::GetLong(settings_, keys::SMTPPORT(AccountNum), r).value_or(25);
    connectTimeout_ = keys::GetLong(settings_, keys::ConnectTimeout, r).value_or(10);
    messageTimeout_ = keys::GetLong(settings_, keys::MessageTimeout, r).value_or(60);
    connectRetry_ = keys::GetLong(settings_, keys::ConnectRetry, r).value_or(3);
    encodeType_ = keys::GetLong(settings_, keys::EncodeType, r).value_or(0);
    useAuth_ = keys::GetBool(settings_, keys::UseAuthentication, r).value_or(false);

    for (int i = 0; i < 64; ++i) uuTable_[i] = char(i == 0 ? 96 : 32 + i);
    to_.clear();
    toNames_.clear();
    cc_.clear();
    ccNames_.clear();
    bcc_.clear();
    attachPaths_.clear();
    attachNames_.clear();
    delimiter_ = ";";
    priority_ = 3;
    priorityText_ = "Normal";
    initialised_ = true;
}

bool frmSendMailNew::Connect() {
    keepConnection_ = true;
    attempts_ = 0;
    ConnectionAttempt();
    return false;
}

void frmSendMailNew::Disconnect() {
    keepConnection_ = false;
    // The server holds the whole message and has not answered yet: a QUIT now would take its
    // acceptance for the answer to QUIT, and the owner would never learn the message went. Its
    // answer decides, and QUIT follows it.
    if (awaitingVerdict_ && sckMail->state() == QAbstractSocket::ConnectedState) return;
    QuitStep();
}

bool frmSendMailNew::AwaitingVerdict() const {
    return awaitingVerdict_ && sckMail->state() == QAbstractSocket::ConnectedState;
}

Result<void> frmSendMailNew::Send() {
    if (!initialised_) {
        Action("Sendmail not initialised");
        return RunError{kNotInitialised, "Sendmail not initialised"};
    }
    const int recipients = NonEmptyCount(to_) + NonEmptyCount(cc_) + NonEmptyCount(bcc_);
    if (NonEmptyCount(to_) == 0) AddError(kNoRecipient);
    if (recipients > 100) AddError(kTooMany);
    if (!errors_.empty()) {
        SendFail();
        return {};
    }
    sentBytes_ = 0;
    progressSize_ = qint64(message_.size());
    if (sckMail->state() != QAbstractSocket::ConnectedState) {
        attempts_ = 0;
        ConnectionAttempt();
    } else {
        SendSender();
    }
    return {};
}

std::string frmSendMailNew::ErrorList() const {
    std::string out;
    for (size_t i = 0; i < errors_.size(); ++i) {
        if (i) out += "\r\n";
        out += errors_[i];
    }
    return out;
}

int frmSendMailNew::NonEmptyCount(const std::vector<std::string>& list) const {
    int n = 0;
    for (const std::string& e : list)
        if (!smtp_text::CleanAddress(e).empty()) ++n;
    return n;
}

// ---- the session ---------------------------------------------------------------------------

void frmSendMailNew::ResetDeadline() { lastActivity_.restart(); }

void frmSendMailNew::ConnectionAttempt() {
    Timer1->start(1000);
    ResetDeadline();
    if (attempts_ < 2)
        emit Status("Connecting to Server...");
    else
        emit Status("Connecting to Server... (Attempt " + std::to_string(attempts_) + " of " +
                    std::to_string(connectRetry_) + ")");
    state_ = sGreeting;
    awaitingVerdict_ = false;
    pending_.clear();
    replyLines_.clear();
    authAnnounced_ = false;
    authMechanisms_.clear();
    offers8BitMime_ = false;
    offersSmtpUtf8_ = false;
    inClear_ = false;
    helo_ = false;
    loggedIn_ = false;
    authParamRefused_ = false;
    lastRefusalCode_ = 0;
    refusedText_.clear();
    if (sckMail->state() != QAbstractSocket::UnconnectedState) return;
    Action("Connecting");
    sslErrors_.clear();
    mail_connection::Prepare(*sckMail, sslConfig_);
    mail_connection::Open(*sckMail, {host_, quint16(port_)}, port_ == kSmtpsPort);
}

void frmSendMailNew::SendHello() {
    state_ = sHello;
    // An account without a reply address has no domain to give, and a greeting without a name is
    // refused ("501 Syntax: HELO hostname").
    const std::string domain =
        smtp_text::HelloName(from_, QSysInfo::machineHostName().toStdString(), sckMail->localAddress());
    // EHLO always: only its reply offers STARTTLS, and mail without a login deserves encryption as
    // much as a password does. HELO is for the old server that refuses EHLO.
    const std::string verb = helo_ ? "HELO " : "EHLO ";
    Action("Sending " + verb);
    SendCommand(verb + domain);
}

void frmSendMailNew::sckMail_Encrypted() {
    ResetDeadline();
    Action(mail_connection::EncryptedNote(host_, *sckMail));
    if (account_ >= 0) encrypted_servers::Remember(encrypted_servers::Protocol::Smtp, account_, host_);
    // After STARTTLS the server forgets the first greeting: the session greets it again. On port
    // 465 its greeting is still to come.
    if (state_ == sStartTls) SendHello();
}

void frmSendMailNew::ConnectionAttemptFailed(const std::string& why) {
    ++attempts_;
    if (attempts_ < connectRetry_) {
        ConnectionAttempt();
        return;
    }
    // The reason first: the owner's upload ends with the first failure it hears of.
    Fail(why);
    emit ErrorConnecting();
}

void frmSendMailNew::sckMail_Connect() { open_ = true; }

void frmSendMailNew::sckMail_Close() { open_ = false; }

void frmSendMailNew::sckMail_Error(QAbstractSocket::SocketError error) {
    const std::string description = sckMail->errorString().toStdString();
    if (error == QAbstractSocket::SocketAddressNotAvailableError) {
        // The timer goes on: an owner that answers with Disconnect still hears of the end by the time-out.
        if (sckMail->state() != QAbstractSocket::UnconnectedState) sckMail->abort();
        emit ErrorConnecting();
        return;
    }
    if (state_ == sNone) return;
    if (!Timer1->isActive() && sckMail->state() == QAbstractSocket::UnconnectedState) return;  // already failed
    if (error == QAbstractSocket::SslHandshakeFailedError || error == QAbstractSocket::SslInternalError ||
        error == QAbstractSocket::SslInvalidUserDataError) {
        EndBeforeLogin(mail_connection::HandshakeFailure(host_, sslErrors_, sckMail->errorString()));
        return;
    }
    if (error == QAbstractSocket::RemoteHostClosedError) {
        // A server that says why before it hangs up (421 busy) is heard out first: its reason is
        // the one told, else that the connection went.
        if (sckMail->bytesAvailable() > 0) sckMail_DataArrival();
        if (!Timer1->isActive() && sckMail->state() == QAbstractSocket::UnconnectedState) return;  // failed meanwhile
        AddError(refusedText_.empty() ? "The connection to " + host_ + " was lost" : refusedText_);
        SendFail();
        return;
    }
    AddError(description);
    SendFail();
}

void frmSendMailNew::EndBeforeLogin(const std::string& why) {
    // Nothing of the login has left. The user must hear of it: until the server (or the trust
    // store) is put right, no mail goes through this account.
    AddError(why);
    SendFail();
    if (!unattended_) platform::MsgBox(why, platform::vbOKOnly | platform::vbExclamation);
}

void frmSendMailNew::sckMail_SendProgress(qint64 bytes) {
    sentBytes_ += bytes;
    ResetDeadline();
    if (progressClock_.elapsed() < nextReportMs_) return;
    nextReportMs_ = progressClock_.elapsed() + 250;
    long percent = progressSize_ > 0 ? long(std::lround(double(sentBytes_) / double(progressSize_) * 100.0)) : 0;
    if (percent > 100) percent = 100;
    if (percent != lastPercent_) {
        lastPercent_ = percent;
        emit Progress(percent);
    }
}

void frmSendMailNew::sckMail_DataArrival() {
    pending_ += sckMail->readAll().toStdString();
    while (true) {
        size_t eol = pending_.find('\n');
        if (eol == std::string::npos) break;
        std::string line = pending_.substr(0, eol);
        pending_.erase(0, eol + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        replyLines_.push_back(std::move(line));
        const std::string& last = replyLines_.back();
        if (last.size() >= 4 && last[3] == '-') continue;   // the reply goes on

        std::vector<std::string> lines;
        lines.swap(replyLines_);
        std::string whole;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i) whole += "\r\n";
            whole += lines[i];
        }
        int code = 0;
        if (whole.size() >= 3 && std::isdigit((unsigned char)whole[0]) && std::isdigit((unsigned char)whole[1]) &&
            std::isdigit((unsigned char)whole[2]))
            code = std::stoi(whole.substr(0, 3));
        std::string text = whole.size() > 3 ? whole.substr(3) : "";
        size_t a = text.find_first_not_of(" -");
        text = a == std::string::npos ? "" : text.substr(a);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        ResetDeadline();
        HandleReply(code, text, lines);
        if (sckMail->state() != QAbstractSocket::ConnectedState) {
            pending_.clear();
            return;
        }
    }
    size_t held = pending_.size();
    for (const std::string& l : replyLines_) held += l.size();
    if (held > kMaxReply) {
        pending_.clear();
        replyLines_.clear();
        AddError("The SMTP Host sent a reply that is too long");
        SendFail();
    }
}

void frmSendMailNew::SendCommand(const std::string& command) {
    sckMail->write(command.data(), qint64(command.size()));
    sckMail->write("\r\n", 2);
}

void frmSendMailNew::HandleReply(int code, const std::string& text, const std::vector<std::string>& lines) {
    const int cls = ClassOf(code);
    if (cls == 4 || cls == 5) lastRefusalCode_ = code;
    refusedText_ = cls == 4 || cls == 5 ? text : std::string();
    switch (state_) {
    case sNone:
        return;
    case sGreeting: {
        // Whatever the greeting says, the hello follows: a server that will not serve us says so to
        // the hello as well, and that answer is the one reported.
        if (!open_) {
            ConnectionAttemptFailed(text);
            return;
        }
        SendHello();
        return;
    }
    case sHello:
        if (code == 220) return;   // the rest of a greeting
        if (cls == 5 && !helo_ && !useAuth_) {
            // A server from before EHLO. A login needs EHLO's offer of AUTH, so only mail
            // without one is tried again with HELO.
            helo_ = true;
            SendHello();
            return;
        }
        if (cls != 2) {
            Fail(text);
            return;
        }
        authAnnounced_ = false;
        offers8BitMime_ = false;
        offersSmtpUtf8_ = false;
        authMechanisms_.clear();
        {
            bool startTls = false;
            for (size_t i = 1; i < lines.size(); ++i) {
                std::string kw = Lower(lines[i].size() > 4 ? lines[i].substr(4) : "");
                while (!kw.empty() && kw.back() == ' ') kw.pop_back();
                if (kw.rfind("auth", 0) == 0 && (kw.size() == 4 || kw[4] == ' ' || kw[4] == '=')) {
                    authAnnounced_ = true;
                    // "AUTH LOGIN PLAIN", or the older "AUTH=LOGIN PLAIN" some servers still add.
                    for (size_t p = 5; p < kw.size();) {
                        const size_t end = std::min(kw.find(' ', p), kw.size());
                        std::string mechanism = kw.substr(p, end - p);
                        for (char& c : mechanism) c = char(std::toupper((unsigned char)c));
                        if (!mechanism.empty() &&
                            std::find(authMechanisms_.begin(), authMechanisms_.end(), mechanism) == authMechanisms_.end())
                            authMechanisms_.push_back(mechanism);
                        p = end + 1;
                    }
                }
                if (kw == "starttls") startTls = true;
                if (kw == "8bitmime") offers8BitMime_ = true;
                if (kw == "smtputf8") offersSmtpUtf8_ = true;
            }
            if (!sckMail->isEncrypted()) {
                if (startTls) {
                    state_ = sStartTls;
                    Action("Sending STARTTLS");
                    SendCommand("STARTTLS");
                    return;
                }
                using encrypted_servers::Protocol;
                const bool encryptedBefore = encrypted_servers::Expected(Protocol::Smtp, account_, host_);
                if (useAuth_ && encryptedBefore) {
                    EndBeforeLogin(encrypted_servers::RefusedInClear(Protocol::Smtp, account_, host_));
                    return;
                }
                // Without a login there is no password to protect: mail that could go before
                // still goes, and the user is told it went in clear.
                Action(mail_connection::PlainNote(host_));
                inClear_ = true;
                const std::string note =
                    useAuth_ ? encrypted_servers::InClearNote(host_) : MailInClearNote(host_, encryptedBefore);
                if (!useAuth_) Action(note);
                emit Status(note);
            }
        }
        if (useAuth_)
            Authenticate();
        else
            emit Connected();
        return;
    case sAuth:
        if (code != 334) {
            Fail(text);
            return;
        }
        state_ = sUser;
        Action("Sending Username ...");
        SendCommand(cSHAREDHtml2().EncodeMime64String(username_));
        return;
    case sUser:
        if (code != 334) {
            Fail(text);
            return;
        }
        state_ = sPass;
        Action("Sending Password ...");
        SendCommand(cSHAREDHtml2().EncodeMime64String(password_));
        return;
    case sPass:
        if (cls != 2) {
            Fail(text);
            emit ErrorConnecting();
            return;
        }
        loggedIn_ = true;
        emit Connected();
        return;
    case sFrom:
        if (cls == 2) {
            toPos_ = ccPos_ = bccPos_ = 0;
            given_.clear();
            NextRecipient();
        } else if (cls == 5 && authParamSent_ && !authParamRefused_) {
            // Some servers announce AUTH but refuse its MAIL parameter: say it without.
            authParamRefused_ = true;
            SendSender();
        } else {
            Refuse(text, code);
        }
        return;
    case sTo:
    case sCc:
    case sBcc:
        if (cls == 2)
            NextRecipient();
        else
            Refuse(text, code);
        return;
    case sData:
        if (cls == 3)
            TransmitMessage();
        else
            Refuse(text, code);
        return;
    case sMessage:
        awaitingVerdict_ = false;
        if (cls != 2) {
            Refuse(text, code);
            return;
        }
        if (!keepConnection_) QuitStep();
        emit Progress(100);
        emit Status("Transmission Complete...");
        emit SendSuccessful();
        return;
    case sReset: {
        if (!resetting_) return;
        resetting_ = false;
        if (cls != 2) {
            Fail(text);
            return;
        }
        std::string why;
        why.swap(refusal_);
        emit MessageRefused(why);
        return;
    }
    case sStartTls:
        if (code != 220) {
            Fail(mail_connection::RefusedUpgrade(host_, text));
            return;
        }
        // Whatever came after the server's yes was sent in clear and is no part of the encrypted
        // session: it is dropped before the handshake.
        pending_.clear();
        replyLines_.clear();
        Action("Starting TLS with " + host_);
        sckMail->startClientEncryption();
        return;
    case sQuit:
        if (cls != 2) {
            Fail(text);
            return;
        }
        Timer1->stop();
        sckMail->abort();
        emit Disconnected();
        return;
    default:
        return;
    }
}

void frmSendMailNew::Authenticate() {
    auto offered = [this](const char* mechanism) {
        return std::find(authMechanisms_.begin(), authMechanisms_.end(), mechanism) != authMechanisms_.end();
    };
    if (offered("LOGIN")) {
        state_ = sAuth;
        Action("Authenticating ...");
        SendCommand("AUTH LOGIN");
        return;
    }
    if (offered("PLAIN")) {
        // The whole login in one line (RFC 4616): no name, the user name, the password.
        state_ = sPass;
        Action("Authenticating ...");
        Action("Sending AUTH PLAIN");
        SendCommand("AUTH PLAIN " + cSHAREDHtml2().EncodeMime64String(std::string(1, '\0') + username_ +
                                                                     std::string(1, '\0') + password_));
        return;
    }
    std::string offers;
    for (const std::string& m : authMechanisms_) offers += (offers.empty() ? "" : " ") + m;
    Fail("The server " + host_ + " offers no login this program can use (LOGIN or PLAIN); it offers " +
         (offers.empty() ? std::string("no login at all") : offers));
    emit ErrorConnecting();
}

std::string frmSendMailNew::EnvelopeAddress(const std::string& address, std::string& why) const {
    const std::string clean = smtp_text::CleanAddress(address);
    if (offersSmtpUtf8_) return clean;
    std::string reason;
    std::string ascii = smtp_text::AsciiEnvelopeAddress(clean, reason);
    if (ascii.empty() && !clean.empty())
        why = "The address " + clean + " cannot go to " + host_ + ": " + reason +
              ", and the server takes addresses in ASCII only (it does not offer SMTPUTF8)";
    return ascii;
}

void frmSendMailNew::SendSender() {
    Action("Sending From:");
    lastRefusalCode_ = 0;
    state_ = sFrom;
    // Every address of the envelope is checked before the transaction starts: a message this server
    // cannot take is refused here, whole, and the session goes on with the next message.
    std::string why;
    const std::string sender = EnvelopeAddress(from_, why);
    bool beyondAscii = smtp_text::NeedsEncoding(sender);
    for (const std::vector<std::string>* list : {&to_, &cc_, &bcc_})
        for (const std::string& a : *list) {
            if (!why.empty()) break;
            beyondAscii = smtp_text::NeedsEncoding(EnvelopeAddress(a, why)) || beyondAscii;
        }
    if (!why.empty()) {
        Refuse(why, 0);
        return;
    }
    authParamSent_ = authAnnounced_ && loggedIn_ && !authParamRefused_;
    std::string command = "MAIL FROM: <" + sender + ">";
    if (eightBit_ && offers8BitMime_) command += " BODY=8BITMIME";
    // Addresses in UTF-8 go only where SMTPUTF8 is offered (EnvelopeAddress), and must say so.
    if (beyondAscii) command += " SMTPUTF8";
    if (authParamSent_) command += " AUTH=" + smtp_text::XText(sender);
    SendCommand(command);
}

void frmSendMailNew::NextRecipient() {
    // An address named twice (a reply to all that holds the sender again, the same person in To
    // and Cc) is named to the server once: many servers deliver once per RCPT.
    auto next = [&](std::vector<std::string>& list, size_t& pos) -> std::string {
        while (pos < list.size()) {
            std::string why;   // SendSender found every address sendable
            std::string a = EnvelopeAddress(list[pos++], why);
            if (a.empty()) continue;
            const std::string key = Lower(a);
            if (std::find(given_.begin(), given_.end(), key) != given_.end()) continue;
            given_.push_back(key);
            return a;
        }
        return {};
    };
    if (std::string a = next(to_, toPos_); !a.empty()) {
        Action("Sending To:" + a);
        state_ = sTo;
        SendCommand("RCPT TO: <" + a + ">");
        return;
    }
    if (std::string a = next(cc_, ccPos_); !a.empty()) {
        Action("Sending CC:" + std::to_string(ccPos_ - 1));
        state_ = sCc;
        SendCommand("RCPT TO: <" + a + ">");
        return;
    }
    if (std::string a = next(bcc_, bccPos_); !a.empty()) {
        Action("Sending BCC:" + std::to_string(bccPos_ - 1));
        state_ = sBcc;
        SendCommand("RCPT TO: <" + a + ">");
        return;
    }
    Action("Sending DATA code");
    state_ = sData;
    SendCommand("DATA");
}

void frmSendMailNew::TransmitMessage() {
    Action("Sending Message");
    state_ = sMessage;
    std::string payload;
    if (!smtp_text::HasHeader(message_, "Date")) {
        mSHAREDTimeZone::ZoneInformation info;
        std::string zone;
        mSHAREDTimeZone::LocalZoneOffset(info, zone);
        payload = "Date: " + smtp_text::DateHeaderValue(platform::Now(), zone) + "\r\n";
    }
    // A server that never said it takes 8-bit text gets it in quoted-printable, which it can carry.
    // What no encoding can mend (a header, a part that is no text, the plain form without MIME
    // headers) is broken into lines mail carries.
    // A server without SMTPUTF8 got the envelope's domains in ASCII (SendSender); the header names
    // the same addresses, and carries no text beyond ASCII to it either.
    const std::string message = offersSmtpUtf8_ ? message_ : smtp_text::WithAsciiAddressDomains(message_);
    payload += smtp_text::DotStuff(
        PrepareLines(smtp_text::AsMailCanCarry(message, eightBit_ && !offers8BitMime_), false));
    payload += "\r\n\r\n.\r\n";
    awaitingVerdict_ = true;
    sckMail->write(payload.data(), qint64(payload.size()));
}

void frmSendMailNew::QuitStep() {
    state_ = sQuit;
    if (sckMail->state() == QAbstractSocket::ConnectedState) {
        Action("Sending QUIT");
        SendCommand("QUIT");
    }
    // With no connection nothing answers; a timer still running ends the session at its deadline.
}

void frmSendMailNew::Fail(const std::string& text) {
    AddError(text);
    SendFail();
}

void frmSendMailNew::Refuse(const std::string& text, int code) {
    // A refusal of this one message leaves the session usable for the next, unless the server is
    // closing the connection (421) or the owner sends only this message.
    if (code == 421 || !keepConnection_ || sckMail->state() != QAbstractSocket::ConnectedState) {
        Fail(text);
        return;
    }
    Action(text);
    refusal_ = text;
    state_ = sReset;
    resetting_ = true;
    SendCommand("RSET");
}

void frmSendMailNew::Timer1_Timer() {
    const qint64 idle = lastActivity_.elapsed();
    const qint64 limit = qint64(messageTimeout_) * 1000;
    if (idle >= 10000) emit Status("Retrying ... " + std::to_string(std::lround(double(limit - idle) / 1000.0)));
    if (idle >= limit) {
        Timer1->stop();
        AddError(kTimeoutText);
        SendFail();
    }
}

// ---- errors --------------------------------------------------------------------------------

void frmSendMailNew::AddError(const std::string& text) {
    Action(text);
    for (const std::string& e : errors_)
        if (Lower(e) == Lower(text)) return;
    std::string entry;
    for (char c : text)
        if (c != '\r') entry += c;
    errors_.push_back(entry);
}

void frmSendMailNew::RemoveError(const std::string& text) {
    for (auto it = errors_.begin(); it != errors_.end(); ++it)
        if (Lower(*it) == Lower(text)) {
            errors_.erase(it);
            return;
        }
}

void frmSendMailNew::SendFail() {
    Timer1->stop();
    awaitingVerdict_ = false;
    std::string explanation = ErrorList();
    if (sckMail->state() != QAbstractSocket::UnconnectedState) sckMail->abort();
    Action(explanation);
    errors_.clear();
    emit SendFailed(explanation);
}
