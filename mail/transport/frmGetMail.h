#pragma once
// The POP3 client: one session at a time over one socket, driven by the server's replies. The owner
// starts a session per account with one of the public operations; everything that follows reaches it
// as signals, raised synchronously in the order the session produces them.
//
// Replies are assembled into whole lines and whole multi-line replies, however the network cuts
// them. Every reply's status is tested; an error reply ends the session through POPError and
// Finished. A downloaded message is deleted on the server only after the owner has said, through the
// Stored argument of MessageReceived, that it is safely stored, and the DELE reply is read before any
// reply after it is acted on. A fetch by number first checks that the number still names the message
// the last scan of the account saw there, and asks its unique id, so that a message the owner stores
// from it is remembered as a download remembers one.
//
// Where the server takes commands ahead of its replies (PIPELINING in its CAPA), a download keeps
// it busy: the next header is asked for before each message, and a message whose header passes is
// asked for before the one before it is handed on. Nothing of this reaches the owner out of order.
//
// The connection is encrypted whenever the server allows it, before the user name goes out: from the
// first byte on port 995, else by STLS when the server's CAPA offers it. A server whose certificate
// does not hold ends the session before the password is sent, and so does a server that was reached
// encrypted before and now offers no STLS (EncryptedServers.h).
#include <QObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mail/model/modLoadSaveMsg.h"
#include "mail/transport/MailConnection.h"
#include "mail/transport/Pop3ReplyReader.h"
#include "mail/transport/Pop3Unconfirmed.h"
#include "platform/CaseBlindPath.h"

class cSHAREDSettings;
class clsMessage;
class frmFilters;
class PictureBox;

class frmGetMail : public QObject {
    Q_OBJECT
public:
    // Judges a record and leaves the verdict in it (a filter set's CheckMessage).
    using Judge = std::function<void(clsMessage& Message, bool BayesCheck)>;

    static constexpr int kAccounts = 20;
    static constexpr quint16 kPop3Port = 110;
    static constexpr quint16 kPop3sPort = 995;   // encrypted from the first byte

    // Session modes and protocol states. The state numbers appear in log lines, so they are fixed.
    enum Mode { ModeHeaders = 1, ModeDownload = 2, ModeOneMessage = 3, ModeDeleteAll = 4 };
    enum State : int32_t {
        StGreeting = 0, StUser = 1, StPass = 2, StList = 3, StStat = 4, StTop = 6, StRetr = 7,
        StDeleteCondemned = 8, StDeleteAll = 9, StQuit = 10,
        StDeleteStored = 11,   // DELE of a downloaded message the owner has stored
        StCheckIdentity = 12,  // TOP n 1 before a fetch by number
        StReset = 13,          // RSET: the session's deletions are withdrawn before QUIT
        StUidl = 14,           // UIDL: the unique ids that recognise messages stored before
        StCapa = 15,           // CAPA: whether the server offers STLS
        StStls = 16,           // STLS, then the TLS handshake
    };

    // A reply larger than this is not taken whole: a message over it stays on the server and the
    // session goes on with the next one. MaxMailSize (kilobytes) lowers it for messages the server
    // announced within that size.
    static constexpr long long kMaxMessageBytes = 128ll << 20;

    // `settings` is the main settings store (Corvex.ini): the account keys, MailTimeout and
    // DELETEONRETRIEVE are read from it, and a remembered password is saved through it.
    explicit frmGetMail(cSHAREDSettings& settings, QObject* parent = nullptr);
    ~frmGetMail() override;

    // What downloads cut short by a stop (a log-out, a kill) stored, as their journals name it, made
    // part of each account's memory of stored mail: at the start, before any session.
    static void TakeInInterruptedDownloads(cSHAREDSettings& settings);

    // The desktop session ends (a log-out) while a download may be under way: what it stored is
    // flushed and remembered now, since the program ends without the session's own end.
    void SaveOnSessionEnd();

    // ---- public operations ----
    void CancelMail();
    void DeleteAllMail(int AccountNum);
    void GetSpecificMessage(int AccountNum, int MessageNum);
    void GetHeaders(int AccountNum, bool vDeleteSpam, bool ShowForm, bool ForceCheck);
    void GetMessages(int AccountNum, bool vDeleteSpam, bool ShowForm, bool ForceCheck);

    // ---- what the owner provides ----
    // The server set judges every header and message; the local set, downloaded messages the server
    // set left undecided. Without sets nothing is judged.
    void setFilterSets(frmFilters* serverSet, frmFilters* localSet);
    void setJudges(Judge serverSet, Judge localSet);
    // An automatic check: nobody is there to answer a box, so a socket error ends the session at once.
    bool Unattended() const { return unattended_; }
    void setUnattended(bool v) { unattended_ = v; }
    // The port used for a server written without one (POP3's own unless a test or a special set-up
    // says otherwise). "host:port" in the account's server names its own.
    void setServerPort(quint16 port) { port_ = port; }
    // The TLS settings for every connection (the system's trust store unless the owner adds to it);
    // the server's certificate is verified whatever they say.
    void setSslConfiguration(const QSslConfiguration& configuration) { sslConfig_ = configuration; }
    const QSslConfiguration& sslConfiguration() const { return sslConfig_; }

    // ---- what the session shows ----
    int SessionMode() const { return mode_; }
    int32_t SessionState() const { return state_; }
    int CurrentAccount() const { return account_; }
    bool SessionRunning() const { return running_; }
    const std::string& Caption() const { return caption_; }
    PictureBox* picStatus() const { return picStatus_.get(); }
    int MailTimeout() const { return mailTimeout_; }
    // The message the last fetch by number delivered had been downloaded and stored before.
    bool FetchedStoredBefore() const { return fetchedStoredBefore_; }
    // For the owner's SpecificMessage handler when it means to store the message: why it must not
    // (mail is left on the server and the memory of what was stored from there cannot be read, as
    // when a download refuses); empty when it may.
    std::string SpecificMessageRefused();
    // The owner has stored the message SpecificMessage handed it, in the record's file (from its
    // SpecificMessage handler): remembered as a download remembers a message it stores, so the next
    // download does not store it again. Fails when it could not be remembered (the text says why).
    Result<void> SpecificMessageStored(const clsMessage& Message);
    // The last session logged in over a connection its server could not encrypt.
    bool LoggedInInClear() const { return inClear_; }
    std::string AccountTitle(int AccountNum) const;

signals:
    void HeaderReceived(std::shared_ptr<clsMessage> Message);
    // The owner stores the message and sets Stored to true once it is safely on disk; only then is
    // the message deleted on the server. An owner that stores it with SaveMessage has it remembered
    // as stored as soon as its file is whole (modLoadSaveMsg::FileCompleteWatch), before the rest of
    // its storing; any other owner, once it returns with Stored set.
    void MessageReceived(std::shared_ptr<clsMessage> Message, bool& Stored);
    void SpecificMessage(std::shared_ptr<clsMessage> Message);
    void Progress(const std::string& ProgressString);
    void NumberMessagesFound(const std::string& Servername, long NumMessages);
    void POPError(const std::string& Servername, const std::string& ProgressString);
    void DoingServer(const std::string& ServerString);
    void TimedOut(const std::string& Servername, int TimeoutSeconds);
    void Finished(const std::string& Servername, long NumMsg);
    void Cancelled(const std::string& Servername);
    void Busy();
    void NoMailServer();
    void DeletedSpam(long SpamCount);
    void NoMail(const std::string& Servername);
    void NoConnection();

private slots:
    void Timer1_Timer();
    void Winsock1_Error(QAbstractSocket::SocketError socketError);
    void DataArrival();
    void Winsock1_Encrypted();

private:
    struct Account {
        std::string UNAME, PWD, SERVER, TITLE;
        bool CHECK = true;
        bool STOPATLAST = true;
    };

    void Watchdog();
    void SocketError(QAbstractSocket::SocketError socketError);
    void Begintransfer(int AccountNum, bool vDelete, bool ForceCheck);
    void ReadSettings();
    void ReadMailTimeout();
    // Ends an account's start whose password prompt the user cancelled.
    void PasswordCancelled(int AccountNum);
    void CleanupAndExit();
    void StartSession();
    void DiscardSession();
    // Connects to the account's server; false (the session ended) when its name cannot be used.
    bool ConnectToServer(int AccountNum);
    // The session logs in once the connection is as safe as the server allows.
    void SendUser();
    bool HandleCapabilities();
    // Ends the session before the login, telling the user why (a box unless unattended).
    void RefuseSession(const std::string& why);

    // Reply handling; each returns false when the session it belonged to has ended (or, for STLS,
    // when the rest of what was read must not be taken).
    bool HandleStatus(const std::string& line, const std::string& asSent);
    void HandleData(std::string_view line);
    bool HandleEnd();
    bool HandleStat(const std::string& line);
    bool HandleHeader();
    // The record of header n, judged by the server set; nothing when the session ended meanwhile.
    std::shared_ptr<clsMessage> ReadHeader(long long n, std::string& identity);
    bool HandleHeaderAhead();
    // What the verdict on the current header calls for; `retrSent`: its RETR has gone out already.
    // `deletes`: the message is to be deleted once stored (settled as its RETR went out).
    bool ActOnHeader(const std::shared_ptr<clsMessage>& rec, bool retrSent, bool deletes);
    bool ContinueWithHeld();
    void SendRetr(long long n);
    // The message the reply being read is about.
    long long ReplyNumber() const;
    bool HandleMessage();
    // A message the server sent far shorter than it announced is neither stored nor deleted.
    bool CutShort() const;
    bool CheckIdentity();
    // The message at the number asked for is not the one the scan listed there: the session ends.
    bool NoLongerListed();
    bool HandleUidl();
    void FirstHeader();
    // How the memory of stored messages knows message n, whose "TOP n 1" reply is `topReply`.
    std::string StoredIdentity(const clsMessage& header, std::string_view topReply, long long n);
    // The same for a message the server lists with unique id `uid`; `repeated`: the id may name
    // another message too (the listing repeats it, or no listing was seen).
    std::string UidlIdentity(const std::string& uid, std::string_view topReply, long long n, bool repeated);
    bool RecognisedAsStored();
    struct Handover;
    // What remembering the session's current message needs, taken before the owner gets it;
    // `byUniqueIds`: the server names it by a unique id.
    Handover MakeHandover(bool byUniqueIds) const;
    // Remembers a message handed over, just stored in `rec`'s file, where a later session must
    // know it again, whether or not its session is still there; `deletes`: it is to be deleted on
    // the server. Fails when the note could not be written.
    Result<void> RememberStored(const Handover& h, const clsMessage& rec, bool deletes);
    // The same for a message whose file is (or is about to be) `file`, `bytes` long.
    Result<void> RememberStoredAs(const Handover& h, const clsMessage& rec, bool deletes, const std::string& file,
                                  std::int64_t bytes);
    // The same for a message whose session ended while the owner stored it.
    Result<void> RememberAfterSession(const Handover& h, const std::string& file, std::int64_t bytes);
    // Takes back the remembering of a message handed over whose owner says after all that it is not
    // stored (its file was whole once, so it may be gone again).
    void ForgetStored(const Handover& h);
    // Logs and gives back why a stored message of the account could not be remembered.
    RunError NotRemembered(const std::string& accountTitle, const RunError& error);
    // Why nothing may be stored from the account while its memory reads as `unreadable` (see
    // SpecificMessageRefused); empty when it may.
    std::string StoringRefused(const std::string& accountTitle, const std::string& unreadable);
    // The reply to "UIDL n" before a fetch by number.
    bool HandleUidlOfRequested(const std::string& line, bool ok);
    void SaveUnconfirmed();
    void ForgetUnsynced();
    void ConfirmDeletions();
    long DeleteOnRetrieve();
    // `reply` goes to the log; the owner gets the reply as the server sent it, line end and all.
    void ErrorPath(const std::string& reply, const std::string& asSent);
    void NextOrStop(bool logLastLine);
    // Sends `command`, and with it the TOP of message `next` where the server takes commands ahead
    // of its replies: the server prepares that header while this side works on the reply before it.
    void SendThenTop(const std::string& command, long long next);
    // Raises an event that hands a message to the owner, with the watchdog held meanwhile; `h`
    // is what the owner may ask to be remembered meanwhile.
    void HandToOwner(Handover& h, const std::function<void()>& raise);
    // Remembers the message handed over in `h` the moment the owner's storing of `rec` makes its
    // file whole (modLoadSaveMsg::FileCompleteWatch), for as long as the watch lasts; `deletes`: it
    // is to be deleted on the server.
    modLoadSaveMsg::FileCompleteWatch WatchStoring(Handover& h, const clsMessage& rec, bool deletes);
    void Send(const std::string& command);
    void SendQuit();
    void Log(const std::string& text);
    void ShowBar(double current);
    std::string Title() const;
    bool Same(uint64_t generation) const { return generation == generation_ && running_; }
    static std::string Identity(const clsMessage& rec, const std::string& headerText);

    cSHAREDSettings& settings_;
    mail_connection::LazySocket Winsock1;
    QTimer* Timer1;
    std::unique_ptr<PictureBox> picStatus_;
    Judge serverJudge_, localJudge_;
    bool unattended_ = false;
    quint16 port_ = kPop3Port;
    mail_connection::LazyConfiguration sslConfig_;
    std::string host_;                 // the server of the session, as the user knows it
    QList<QSslError> sslErrors_;       // what the handshake found wrong with the certificate

    std::array<Account, kAccounts + 1> accounts_{};
    bool tableLoaded_ = false;

    int mode_ = 0;
    long requested_ = 0;
    int account_ = 0;
    bool vDeleteSpam_ = false;
    int mailTimeout_ = 0;
    int ticks_ = 0;
    long processed_ = 0;
    long singleCount_ = 0;
    std::string lastData_;
    std::vector<std::string> listLines_;
    int32_t state_ = StGreeting;
    std::string caption_ = "Checking mail";

    // Bounds of the multi-line reply being received.
    long long replyBytes_ = 0;
    long long replyBareLf_ = 0;      // its lines that end in LF alone
    double retrAnnounced_ = -1;      // the size announced for the message being fetched
    long long replyLimit_ = 0;   // what the reply being received may hold (ReplyLimit at its start)
    bool oversize_ = false;
    long long maxMailBytes_ = 0;   // MaxMailSize in bytes, 0 for none
    long long ReplyLimit() const;
    // The size the listing gave message n, -1 when it gave none.
    double AnnouncedBytes(long long n) const;
    void BeginReply();
    bool SkipOversize();
    // Tells why the message being fetched stays on the server, and goes on without it.
    bool LeaveOnServer(const std::string& why);
    // Downloaded files waiting to be made durable, and what QUIT would delete.
    bool batching_ = false;
    bool deletedAny_ = false;

    // The session block.
    long long intMessages_ = 0;
    double totalSize_ = 0;
    long long current_ = 0;
    std::string replyBuffer_;
    bool listing_ = false;

    Pop3ReplyReader reader_;
    bool running_ = false;       // a session is under way on the socket
    bool inClear_ = false;       // the session's login went unencrypted
    uint64_t generation_ = 0;    // changes whenever a session starts or ends
    bool inArrival_ = false;
    // Commands sent ahead of the replies (see the top of this file).
    bool pipelining_ = false;
    long long topAfter_ = 0;        // a TOP whose reply follows the reply awaited (after a DELE)
    long long topBefore_ = 0;       // a TOP whose reply comes before the RETR of the current message
    long long nextTopBefore_ = 0;   // the same for the RETR just sent ahead
    bool retrDeletes_ = false;      // the message being fetched is deleted once stored
    // The header after the current message, judged and waiting for that message to be handled.
    struct Held {
        bool valid = false;
        long long n = 0;
        std::shared_ptr<clsMessage> rec;
        std::string identity;
        bool retrSent = false;           // its RETR has gone out
        bool deletes = false;            // and it is to be deleted once stored
        bool oversize = false;           // its header reply was too large
        std::string failure, failureAsSent;   // the server refused its TOP
    };
    Held held_;
    // The message with the owner (MessageReceived, SpecificMessage). The owner may let events run
    // while it stores it, and the connection's end may be handled meanwhile: the message must still
    // be remembered, in the memory of the mailbox it came from, once the owner has stored it.
    struct Handover {
        int mode = 0;                 // of the session it came from
        uint64_t generation = 0;
        std::string memoryFile, server, user, title;
        std::string identity;         // as the memory knows it
        bool byUniqueIds = false;
        std::string unreadable;       // why the session's memory could not be read
        // Filled while the owner stores it: what remembering it gave as its file took its name,
        // whether another message of its identity was remembered already then, and (a fetch by
        // number) whether the owner said it stored it (SpecificMessageStored).
        std::optional<Result<void>> noted;
        bool journaled = false;       // noted in the journal as its file was about to take its name
        bool knownBefore = false;
        bool confirmed = false;
    };
    Handover* handover_ = nullptr;   // the one the owner holds now, if any
    Held& HoldAhead();
    // Whether the verdict on a held header will ask for its message and nothing before it.
    bool WillFetch(const Held& h) const;
    // The RETR of message n behind `before` (a command that must go first, or nothing), the next
    // header asked for ahead of it; `ahead` is the held header it fetches, if any.
    void SendRetr(long long n, const std::string& before, Held& ahead);

    // Messages stored but not yet confirmed deleted on the server, for the session's account.
    Pop3Unconfirmed unconfirmed_;
    std::unordered_map<long long, std::string> uidls_;   // this session's UIDL listing, by number
    // The ids the listing gives more than one message, how many of them have each size there (for
    // the keys of earlier versions), the first message known by each key of such an id, the
    // messages whose header is the same as an earlier one's, and those with no header to tell them
    // by.
    std::unordered_set<std::string> repeatedUidls_;
    std::map<std::pair<std::string, long long>, int> sizesOfRepeated_;
    std::unordered_map<std::string, long long> firstOfKey_;
    std::unordered_map<long long, long long> sameAs_;
    std::set<long long> untellable_;
    void TellApartRepeatedUidls();
    std::string requestedTop_;           // the "TOP n 1" reply of a fetch by number
    bool uidlListed_ = false;
    std::string currentIdentity_;        // of the message the session is at
    std::set<std::string> seenIds_;      // every message identity the session met
    std::set<std::string> deletedIds_;   // deleted in this session (committed at QUIT)
    std::set<std::string> storedIds_;    // stored and remembered in this session
    std::set<std::string> recognisedIds_;   // remembered ones this session took as stored before
    long skippedStored_ = 0;             // left on the server, stored by an earlier session
    bool walkedAll_ = false;             // every message's header was read

    // What each account's last scan saw under each message number: the header's identity, and the
    // one the memory of stored messages knows it by.
    struct Scanned {
        std::string header, stored;
    };
    std::array<std::unordered_map<long long, Scanned>, kAccounts + 1> scanIds_;
    bool fetchedStoredBefore_ = false;
};
