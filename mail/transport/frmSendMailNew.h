#pragma once
// The SMTP client: one session at a time over a TCP socket, driven by the server's replies. An owner
// loads an account with Initialise, sets the message properties and either writes the message to a
// file (SpoolToFile) or sends it (Connect, Send ..., Disconnect). It reports only through its
// signals.
//
// Replies are assembled line by line ("250-" continues a reply, "250 " ends it), however the network
// cuts them, and each reply is judged by its class. A server that refuses one message (its sender,
// a recipient, or its content) does not end the session: the client resets the transaction and
// raises MessageRefused, so the owner can go on with its next message. Every other failure ends the
// session through SendFailed.
//
// The connection is encrypted from the first byte on port 465; elsewhere the client says STARTTLS
// when the server's EHLO reply offers it, and greets again over the encrypted connection before it
// logs in or sends mail, with a login or without. A server whose certificate does not hold ends the
// session before anything of the login or the mail is sent. One that was reached encrypted before
// and now offers no STARTTLS gets no password (EncryptedServers.h); mail without a login still goes,
// and the status says it went in clear.
//
// The login takes what the hello reply offers: LOGIN, else PLAIN. Text with 8-bit bytes is declared
// BODY=8BITMIME where the server offers it; elsewhere its 8-bit text parts go as quoted-printable.
// An address beyond ASCII goes in the envelope as written, with SMTPUTF8 on MAIL FROM, where the
// server offers SMTPUTF8; elsewhere its domain goes in its ASCII form (IDNA), and a message with
// an address that cannot be written so (a local part beyond ASCII) is refused before MAIL FROM,
// through MessageRefused, so the owner keeps it and goes on with the next.
#include <QElapsedTimer>
#include <QObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <string>
#include <vector>

#include "mail/transport/MailConnection.h"
#include "platform/Result.h"

class cSHAREDSettings;

class frmSendMailNew : public QObject {
    Q_OBJECT
public:
    // Values the setters keep are written into `settings` (the main settings store).
    explicit frmSendMailNew(cSHAREDSettings& settings, QObject* parent = nullptr);
    ~frmSendMailNew() override;

    // ---- properties ----
    bool AsHTML() const { return asHTML_; }
    void setAsHTML(bool v) { asHTML_ = v; }
    std::string Attachment() const { return Join(attachPaths_); }
    void setAttachment(const std::string& v) { setAttachments(Split(v)); }
    // The paths as a list, for paths that may hold the delimiter themselves.
    void setAttachments(std::vector<std::string> paths);
    std::string BccRecipient() const { return Join(bcc_); }
    void setBccRecipient(const std::string& v) { bcc_ = Split(v); }
    std::string CcDisplayName() const { return Join(ccNames_); }
    void setCcDisplayName(const std::string& v) { ccNames_ = Split(v); }
    std::string CcRecipient() const { return Join(cc_); }
    void setCcRecipient(const std::string& v) { cc_ = Split(v); }
    long ConnectRetry() const { return connectRetry_; }
    void setConnectRetry(long v);
    long ConnectTimeout() const { return connectTimeout_; }
    void setConnectTimeout(long v);
    std::string ContentBase() const { return contentBase_; }
    void setContentBase(const std::string& v);
    std::string Delimiter() const { return delimiter_; }
    void setDelimiter(const std::string& v) { delimiter_ = v.substr(0, 1); }
    long EncodeType() const { return encodeType_; }
    void setEncodeType(long v);
    std::string From() const { return from_; }
    void setFrom(const std::string& v) { from_ = v; }
    std::string InReplyTo() const { return inReplyTo_; }
    void setInReplyTo(const std::string& v) { inReplyTo_ = v; }
    // The References value of an answer (ids separated by blanks or folded lines).
    std::string References() const { return references_; }
    void setReferences(const std::string& v) { references_ = v; }
    std::string FromDisplayName() const { return fromDisplayName_; }
    void setFromDisplayName(const std::string& v) { fromDisplayName_ = v; }
    std::string Message() const { return message_; }
    void setMessage(const std::string& v);
    long MessageTimeout() const { return messageTimeout_; }
    void setMessageTimeout(long v) { messageTimeout_ = v < 0 ? -v : v; }
    std::string Password() const { return password_; }
    void setPassword(const std::string& v) { password_ = v; }
    bool PersistentSettings() const { return persistent_ != 0; }
    void setPersistentSettings(bool v);
    long Priority() const { return priority_; }
    void setPriority(long v);
    bool Receipt() const { return receipt_; }
    void setReceipt(bool v) { receipt_ = v; }
    std::string Recipient() const { return Join(to_); }
    void setRecipient(const std::string& v) { to_ = Split(v); }
    std::string RecipientDisplayName() const { return Join(toNames_); }
    void setRecipientDisplayName(const std::string& v) { toNames_ = Split(v); }
    std::string ReplyToAddress() const { return replyTo_; }
    void setReplyToAddress(const std::string& v) { replyTo_ = v; }
    std::string SMTPHost() const { return host_; }
    void setSMTPHost(const std::string& v) { host_ = v; }
    long SMTPPort() const { return port_; }
    void setSMTPPort(long v);
    std::string Subject() const { return subject_; }
    void setSubject(const std::string& v) { subject_ = v; }
    bool UseAuthentication() const { return useAuth_; }
    void setUseAuthentication(bool v);
    std::string Username() const { return username_; }
    void setUsername(const std::string& v) { username_ = v; }
    // Nobody is there to answer a box (or the owner tells failures itself): a certificate that
    // cannot be trusted is told through SendFailed and the log only.
    bool Unattended() const { return unattended_; }
    void setUnattended(bool v) { unattended_ = v; }

    // ---- operations ----
    void Initialise(int AccountNum);
    bool Connect();
    void Disconnect();
    // The server holds a whole message and has not yet said whether it took it.
    bool AwaitingVerdict() const;
    // The code of the last refusal the server gave in this session (0: none), for the owner to say
    // what can be done about it: the explanations carry the reply's text only.
    int LastRefusalCode() const { return lastRefusalCode_; }
    // This session's mail (and login, if any) went over a connection its server could not encrypt.
    bool SentInClear() const { return inClear_; }
    // "Sendmail not initialised" (23000) when Initialise never ran; every other failure is raised.
    Result<void> Send();
    // Writes the outgoing message file; false when the checks failed or the file was not written.
    bool SpoolToFile(const std::string& Filename);
    // The transmission-ready form of a text: leading dots doubled, lines over 998 characters broken.
    std::string FormatMail(const std::string& strIn);
    // The content type of a file by its extension, or strDefault.
    static std::string GetContentType(const std::string& strFile, const std::string& strDefault = {});
    // One file as a part of a multipart/mixed body opened with `boundary`: the part's headers naming
    // it `name`, then its bytes in Base64; a message file (message/rfc822) goes unencoded. Fails,
    // naming the path, when the file cannot be read.
    static Result<void> AppendAttachmentPart(std::string& out, const std::string& boundary, const std::string& name,
                                             const std::string& path);
    // The whole outgoing message text that SpoolToFile writes.
    std::string OutgoingText();

    // ---- what the session holds (for the owner and tests) ----
    int SessionState() const { return state_; }
    bool IsConnected() const { return sckMail->state() == QAbstractSocket::ConnectedState; }
    std::string ErrorList() const;

    static constexpr long kNotInitialised = 23000;
    static constexpr long kSmtpsPort = 465;   // encrypted from the first byte

    // The TLS settings for every connection (the system's trust store unless the owner adds to it);
    // the server's certificate is verified whatever they say.
    void setSslConfiguration(const QSslConfiguration& configuration) { sslConfig_ = configuration; }
    const QSslConfiguration& sslConfiguration() const { return sslConfig_; }

signals:
    void Connected();
    void ErrorConnecting();
    void ReadyForMail();
    void Disconnected();
    void SendSuccessful();
    void SendFailed(const std::string& Explanation);
    void Status(const std::string& Status);
    void Progress(long PercentComplete);
    // The server refused this message; the session stays open for the next one.
    void MessageRefused(const std::string& Explanation);

private slots:
    void sckMail_Connect();
    void sckMail_Close();
    void sckMail_DataArrival();
    void sckMail_Error(QAbstractSocket::SocketError error);
    void sckMail_SendProgress(qint64 bytes);
    void Timer1_Timer();
    void sckMail_Encrypted();

private:
    enum State {
        sNone = 0, sGreeting = 1, sHello = 2, sAuth = 3, sUser = 4, sPass = 5, sFrom = 6, sTo = 7, sCc = 8,
        sBcc = 9, sData = 10, sMessage = 11, sReset = 12, sQuit = 13,
        sStartTls = 14   // STARTTLS, then the TLS handshake
    };

    std::vector<std::string> Split(const std::string& v) const;
    std::string Join(const std::vector<std::string>& list) const;
    void SaveSetting(const char* name, long value);

    void ConnectionAttempt();
    void ConnectionAttemptFailed(const std::string& why);
    void EndBeforeLogin(const std::string& why);
    void SendHello();
    // Logs in with what the hello reply offers: LOGIN, else PLAIN.
    void Authenticate();
    void HandleReply(int code, const std::string& text, const std::vector<std::string>& lines);
    void SendCommand(const std::string& command);
    void SendSender();
    void NextRecipient();
    void SendDataCommand();
    void TransmitMessage();
    void QuitStep();
    void Fail(const std::string& text);
    void Refuse(const std::string& text, int code);
    void ResetDeadline();

    void AddError(const std::string& text);
    void RemoveError(const std::string& text);
    void SendFail();

    int NonEmptyCount(const std::vector<std::string>& list) const;
    // The address as this session's envelope names it: as written where the server offers
    // SMTPUTF8, else in ASCII (smtp_text::AsciiEnvelopeAddress). Empty, with `why` set to the
    // reason the message cannot go to this server, when it cannot be written so.
    std::string EnvelopeAddress(const std::string& address, std::string& why) const;
    std::string SenderValue() const;
    std::string AddressListValue(const std::vector<std::string>& addresses, const std::vector<std::string>& names,
                                 bool withNames) const;
    // Long lines broken; with stuffDots also the dots doubled.
    std::string PrepareLines(const std::string& text, bool stuffDots);
    static Result<void> AppendBase64File(std::string& out, const std::string& path);
    // A message file as the part AppendAttachmentPart writes for it: the message itself, unencoded
    // (message/rfc822 allows nothing else), or a file where it cannot go so.
    static Result<void> AppendAttachedMessage(std::string& out, const std::string& boundary,
                                              const std::string& quotedName, const std::string& path);
    void AppendUUEncodedFile(std::string& out, const std::string& path);
    std::string UUEncodeString(const std::string& text) const;
    std::string Boundary() const;

    cSHAREDSettings& settings_;
    mail_connection::LazySocket sckMail;
    QTimer* Timer1;
    mail_connection::LazyConfiguration sslConfig_;
    QList<QSslError> sslErrors_;   // what the handshake found wrong with the certificate

    // properties
    bool asHTML_ = false, receipt_ = false, useAuth_ = false;
    std::vector<std::string> attachPaths_, attachNames_, bcc_, cc_, ccNames_, to_, toNames_;
    long connectRetry_ = 3, connectTimeout_ = 10, encodeType_ = 0, messageTimeout_ = 60, persistent_ = 0;
    long priority_ = 3, port_ = 25;
    std::string priorityText_ = "Normal";
    std::string contentBase_, delimiter_ = ";", from_, inReplyTo_, references_, fromDisplayName_, message_, password_;
    std::string replyTo_, host_, subject_, username_;
    bool eightBit_ = false;

    // session
    int state_ = sNone;
    bool awaitingVerdict_ = false;   // the message's end went out and its reply has not come
    int lastRefusalCode_ = 0;
    std::string refusedText_;   // the last reply's text when it refused, for a hang-up that follows
    long attempts_ = 0;
    QElapsedTimer lastActivity_;
    bool open_ = false;
    bool unattended_ = false;
    bool keepConnection_ = false;
    bool authAnnounced_ = false;   // the hello reply offered AUTH
    std::vector<std::string> authMechanisms_;   // what it offered, upper case
    bool offers8BitMime_ = false;  // the hello reply offered 8BITMIME
    bool offersSmtpUtf8_ = false;  // the hello reply offered SMTPUTF8
    bool inClear_ = false;         // the session goes unencrypted
    bool helo_ = false;            // the server refused EHLO: greeted with HELO
    int account_ = -1;             // the account Initialise loaded
    bool loggedIn_ = false;        // the server accepted our login in this session
    bool authParamSent_ = false;   // the current MAIL FROM carries AUTH=
    bool authParamRefused_ = false;
    bool resetting_ = false;       // RSET sent after a refused message
    std::vector<std::string> errors_;
    size_t toPos_ = 0, ccPos_ = 0, bccPos_ = 0;
    std::vector<std::string> given_;   // addresses named to the server for the current message, lower case
    qint64 sentBytes_ = 0, progressSize_ = 0;
    long lastPercent_ = -1;
    QElapsedTimer progressClock_;
    qint64 nextReportMs_ = 0;   // the earliest progress report, on progressClock_
    bool initialised_ = false;
    std::string pending_;                 // reply bytes not yet ending a line
    std::vector<std::string> replyLines_; // lines of the reply being assembled
    std::string refusal_;                 // why the current message was refused (while resetting)
    char uuTable_[64]{};
};
