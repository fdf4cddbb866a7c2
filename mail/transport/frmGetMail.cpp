#include "mail/transport/frmGetMail.h"

#include <QApplication>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <map>
#include <cmath>
#include <exception>
#include <optional>

#include "mail/filters/frmFilters.h"
#include "mail/model/TextBits.h"
#include "mail/model/clsMessage.h"
#include "mail/model/StringFinder.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modSubs.h"
#include "mail/settings/SettingsAccess.h"
#include "mail/transport/EncryptedServers.h"
#include "mail/transport/MailConnection.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/ui/PictureBox.h"
#include "shared/ui/cSharedProgress.h"
#include "shared/ui/mSHAREDPassword.h"

namespace {
constexpr const char* kModule = "frmGetMail";
constexpr std::uint32_t kWindowColour = 0xFFFFFF;
// A buffer that held a message larger than this is given back once the message is handed on.
constexpr size_t kKeptBuffer = 4u << 20;
// A listing's word is taken for room made in advance only up to this: a larger message grows it.
constexpr size_t kReservedAtMost = 16u << 20;
// A timed-out session logs at most this much of the last data it received.
constexpr size_t kLastDataLogged = 2000;

std::string Num(long long n) { return std::to_string(n); }

std::string TrimBlanks(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && s[a] == ' ') ++a;
    while (b > a && s[b - 1] == ' ') --b;
    return std::string(s.substr(a, b - a));
}

bool ReadWhole(const std::string& text, long long& out) {
    std::string t = TrimBlanks(text);
    if (t.empty()) return false;
    const char* first = t.data();
    if (*first == '+') ++first;
    long long v = 0;
    auto [p, ec] = std::from_chars(first, t.data() + t.size(), v);
    if (ec != std::errc() || p != t.data() + t.size()) return false;
    out = v;
    return true;
}

// A line of a unique-id listing, "n uid" (the reply to "UIDL n" holds one after its "+OK").
bool UidlLine(std::string_view text, long long& n, std::string& uid) {
    const std::string line = TrimBlanks(text);
    const size_t blank = line.find(' ');
    if (blank == std::string::npos || !ReadWhole(line.substr(0, blank), n)) return false;
    uid = TrimBlanks(std::string_view(line).substr(blank + 1));
    return !uid.empty();
}

// The size a reply's status line gives ("+OK 1234 octets"), -1 when it gives none.
double StatusBytes(const std::string& line) {
    const size_t start = line.find(' ');
    if (start == std::string::npos) return -1;
    const size_t end = line.find(' ', start + 1);
    long long n = 0;
    if (!ReadWhole(line.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1), n) || n < 0)
        return -1;
    return double(n);
}

bool ReadNumber(const std::string& text, double& out) {
    std::string t = TrimBlanks(text);
    if (t.empty()) return false;
    double v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || p != t.data() + t.size()) return false;
    out = v;
    return true;
}

// Two decimals at most, without trailing zeros: 4.46, 0.5, 12.
std::string TwoDecimals(double v) {
    std::string s = QString::number(std::round(v * 100.0) / 100.0, 'f', 2).toStdString();
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// Whether a multipart message stops before its closing delimiter, which every whole one ends with
// (the delimiters of parts inside it come before that). Only the header block and the lines that
// begin with the delimiter are looked at.
bool EndsInsidePart(std::string_view text) {
    size_t body = std::string_view::npos;
    for (size_t pos = 0; pos < text.size();) {
        const size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) break;
        if (eol == pos || (eol == pos + 1 && text[pos] == '\r')) {
            body = eol + 1;
            break;
        }
        pos = eol + 1;
    }
    if (body == std::string_view::npos) return false;   // cut inside its headers: nothing to tell by
    const std::string_view header = text.substr(0, body);
    if (mime_header::ExtractContentType(header).rfind("multipart/", 0) != 0) return false;
    const std::string boundary = mime_header::ExtractBoundaryString(header);
    if (boundary.empty()) return false;
    // A closing delimiter at a line's start; the search reads the text once whatever the boundary.
    const mail_text::StringFinder closing("--" + boundary + "--");
    return closing.Find(text, body, [&](size_t at) { return at == body || text[at - 1] == '\n'; }) ==
           std::string_view::npos;
}

// The socket's errors under the numbers the log and the connection test know.
long WinsockNumber(QAbstractSocket::SocketError e) {
    switch (e) {
        case QAbstractSocket::HostNotFoundError: return 11001;
        case QAbstractSocket::ConnectionRefusedError: return 10061;
        case QAbstractSocket::SocketTimeoutError: return 10060;
        case QAbstractSocket::NetworkError: return 10051;
        case QAbstractSocket::RemoteHostClosedError: return 10053;
        case QAbstractSocket::SocketAccessError: return 10013;
        case QAbstractSocket::SocketResourceError: return 10055;
        case QAbstractSocket::AddressInUseError: return 10048;
        case QAbstractSocket::SocketAddressNotAvailableError: return 10049;
        case QAbstractSocket::UnsupportedSocketOperationError: return 10045;
        default: return 10022;
    }
}

bool IsConnectionError(long n) {
    return n == 11001 || n == 11004 || n == 10060 || n == 10051 || n == 10065 || n == 10053;
}
}  // namespace

frmGetMail::frmGetMail(cSHAREDSettings& settings, QObject* parent)
    : QObject(parent),
      settings_(settings),
      Winsock1(this,
               [this](QSslSocket* s) {
                   s->setObjectName("Winsock1");
                   connect(s, &QSslSocket::readyRead, this, &frmGetMail::DataArrival);
                   connect(s, &QAbstractSocket::errorOccurred, this, &frmGetMail::Winsock1_Error);
                   connect(s, &QSslSocket::encrypted, this, &frmGetMail::Winsock1_Encrypted);
                   connect(s, &QSslSocket::sslErrors, this,
                           [this](const QList<QSslError>& errors) { sslErrors_ = errors; });
               }),
      Timer1(new QTimer(this)) {
    setObjectName("frmGetMail");
    // The table's spare last slot is never loaded: no server, not checked.
    accounts_[kAccounts].CHECK = false;
    accounts_[kAccounts].STOPATLAST = false;
    Timer1->setObjectName("Timer1");
    // The progress bar is drawn on a picture box, which needs the window system.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        picStatus_ = std::make_unique<PictureBox>();
        picStatus_->setObjectName("picStatus");
        picStatus_->resize(200, 16);
    }
    connect(Timer1, &QTimer::timeout, this, &frmGetMail::Timer1_Timer);
}

frmGetMail::~frmGetMail() {
    Timer1->stop();
    if (Winsock1.made()) {
        Winsock1->disconnect(this);
        Winsock1->abort();
    }
    // A session cut short by shut-down: what it stored must still be remembered.
    DiscardSession();
}


void frmGetMail::setFilterSets(frmFilters* serverSet, frmFilters* localSet) {
    Judge server, local;
    if (serverSet) server = [serverSet](clsMessage& m, bool bayes) { serverSet->CheckMessage(m, bayes); };
    if (localSet) local = [localSet](clsMessage& m, bool bayes) { localSet->CheckMessage(m, bayes); };
    setJudges(std::move(server), std::move(local));
}

void frmGetMail::setJudges(Judge serverSet, Judge localSet) {
    serverJudge_ = std::move(serverSet);
    localJudge_ = std::move(localSet);
}

std::string frmGetMail::AccountTitle(int AccountNum) const {
    if (AccountNum < 0 || AccountNum > kAccounts) return {};
    return accounts_[AccountNum].TITLE;
}

std::string frmGetMail::Title() const { return AccountTitle(account_); }

void frmGetMail::Log(const std::string& text) { SharedLog().AddAction(text); }

void frmGetMail::Send(const std::string& command) {
    std::string line = command + "\r\n";
    Winsock1->write(line.data(), qint64(line.size()));
    // Out now, not at the next turn of the event loop: the server starts on it while this side
    // goes on with what it holds.
    Winsock1->flush();
}

void frmGetMail::SendQuit() {
    // QUIT makes the server delete what the session marked: every message stored in the session
    // must be on disk first. When it cannot be made so, RSET withdraws the deletions.
    if (batching_) {
        batching_ = false;
        Result<void> synced = modLoadSaveMsg::SyncPending();
        unconfirmed_.SyncJournal();
        if (!synced) {
            ForgetUnsynced();
            if (deletedAny_) {
                Log("Stored messages could not be flushed to disk; nothing is deleted on " + Title());
                SaveUnconfirmed();
                state_ = StReset;
                Send("RSET");
                return;
            }
        }
    }
    if (skippedStored_ > 0)
        Log(Num(skippedStored_) + " message(s) on " + Title() + " were downloaded before and stay on the server");
    skippedStored_ = 0;
    // Should the confirmation of QUIT never arrive, the next session must know what was stored.
    SaveUnconfirmed();
    state_ = StQuit;
    Send("QUIT");
}

void frmGetMail::ForgetUnsynced() {
    // Not surely on disk: a later session must not take them for stored.
    for (const std::string& id : storedIds_) unconfirmed_.Forget(id);
    storedIds_.clear();
}

void frmGetMail::SaveUnconfirmed() { unconfirmed_.Save(); }

void frmGetMail::ConfirmDeletions() {
    for (const std::string& id : deletedIds_) unconfirmed_.Forget(id);
    deletedIds_.clear();
    // Whatever the server no longer holds needs no deleting any more.
    if (uidlListed_) unconfirmed_.KeepOnly(seenIds_, "u:");
    if (walkedAll_) unconfirmed_.KeepOnly(seenIds_, "m:");
    SaveUnconfirmed();
}

long frmGetMail::DeleteOnRetrieve() {
    ErrorTrap trap("DataArrival", kModule);
    return trap.value_or(keys::GetLong(settings_, keys::DELETEONRETRIEVE, keys::Reader::Pop3Client), 0L);
}

void frmGetMail::ShowBar(double current) {
    if (!picStatus_ || intMessages_ <= 0) return;
    // Drawing lets pending events run, a further read among them (it waits for this one).
    SharedProgress().ShowProgressPercent(*picStatus_, current, double(intMessages_));
}

// ---------------------------------------------------------------- public operations

void frmGetMail::GetHeaders(int AccountNum, bool vDeleteSpam, bool /*ShowForm*/, bool ForceCheck) {
    mode_ = ModeHeaders;
    Begintransfer(AccountNum, vDeleteSpam, ForceCheck);
}

void frmGetMail::GetMessages(int AccountNum, bool vDeleteSpam, bool /*ShowForm*/, bool ForceCheck) {
    mode_ = ModeDownload;
    Begintransfer(AccountNum, vDeleteSpam, ForceCheck);
}

void frmGetMail::DeleteAllMail(int AccountNum) {
    mode_ = ModeDeleteAll;
    account_ = AccountNum;
    Begintransfer(AccountNum, false, true);
}

void frmGetMail::GetSpecificMessage(int AccountNum, int MessageNum) {
    ErrorTrap trap("GetSpecificMessage", kModule);
    try {
        cSHAREDSubs subs;
        subs.BusyMouse();
        // Normally the account start of the scan that listed the message left the table and the
        // time limit; with no start yet there would be nothing to connect with.
        if (!tableLoaded_) {
            ReadSettings();
            ReadMailTimeout();
        }
        mode_ = ModeOneMessage;
        requested_ = MessageNum;
        account_ = AccountNum;
        StartSession();
        fetchedStoredBefore_ = false;
        // Read only, to tell whether the message was downloaded before.
        if (AccountNum >= 0 && AccountNum < kAccounts)
            (void)unconfirmed_.Load(Pop3Unconfirmed::FileFor(AccountNum), accounts_[AccountNum].SERVER,
                                    accounts_[AccountNum].UNAME);
        state_ = StGreeting;
        Winsock1->abort();
        ticks_ = 0;
        Timer1->start(1000);
        caption_ = "Retrieving message " + Num(MessageNum);
        if (AccountNum >= 0 && AccountNum < kAccounts)
            ConnectToServer(AccountNum);
        else if (AccountNum < 0 || AccountNum > kAccounts)
            trap(MakeError(errs::SubscriptRange));   // nothing to connect to: the watchdog ends it
        subs.NormalMouse();
    } catch (const std::exception&) {
        trap(MakeError(errs::OutOfMemory));
    }
}

void frmGetMail::SaveOnSessionEnd() {
    // The program ends without the session's own end: what it stored is flushed and its memory
    // saved, so the next start knows every message it downloaded.
    if (!running_) return;
    if (batching_) {
        batching_ = false;
        if (!modLoadSaveMsg::SyncPending()) ForgetUnsynced();
        unconfirmed_.SyncJournal();
    }
    SaveUnconfirmed();
}

void frmGetMail::CancelMail() {
    emit Progress("Mail retrieval cancelled");
    emit Cancelled(Title());
    CleanupAndExit();
}

// ---------------------------------------------------------------- account start

void frmGetMail::TakeInInterruptedDownloads(cSHAREDSettings& settings) {
    ErrorTrap trap("TakeInInterruptedDownloads", kModule);
    using keys::Reader;
    for (int n = 0; n < kAccounts; ++n) {
        const std::string file = Pop3Unconfirmed::FileFor(n);
        if (platform::EntryMode(Pop3Unconfirmed::JournalFor(file)) == 0) continue;
        // Loading takes the journal in and saves the memory with it; one that cannot be read is
        // left as it is and said so in the log.
        Pop3Unconfirmed memory;
        (void)memory.Load(file, trap.value_or(keys::GetText(settings, keys::SERVER(n), Reader::Pop3Client), std::string()),
                          trap.value_or(keys::GetText(settings, keys::UNAME(n), Reader::Pop3Client), std::string()));
    }
}

void frmGetMail::ReadSettings() {
    ticks_ = 0;
    ErrorTrap trap("ReadSettings", kModule);
    using keys::Reader;
    for (int n = 0; n < kAccounts; ++n) {
        Account a;
        a.PWD = trap.value_or(keys::GetPassword(settings_, keys::PWD(n), Reader::Pop3Client), std::string());
        a.UNAME = trap.value_or(keys::GetText(settings_, keys::UNAME(n), Reader::Pop3Client), std::string());
        a.SERVER = trap.value_or(keys::GetText(settings_, keys::SERVER(n), Reader::Pop3Client), std::string());
        a.CHECK = trap.value_or(keys::GetBool(settings_, keys::CHECK(n), Reader::Pop3Client), true);
        a.STOPATLAST = trap.value_or(keys::GetBool(settings_, keys::STOPATLAST(n), Reader::Pop3Client), true);
        a.TITLE = trap.value_or(keys::GetText(settings_, keys::TITLE(n), Reader::Pop3Client),
                                "Account " + Num(n + 1));
        accounts_[n] = std::move(a);
    }
    tableLoaded_ = true;
}

void frmGetMail::ReadMailTimeout() {
    ErrorTrap trap("Begintransfer", kModule);
    long t = trap.value_or(keys::GetLong(settings_, keys::MailTimeout, keys::Reader::Pop3Client), 30L);
    // Seconds, held full width: a long limit must not wrap round to an instant time-out.
    mailTimeout_ = int(std::clamp<long>(t, INT_MIN, INT_MAX));
}

void frmGetMail::Begintransfer(int AccountNum, bool vDelete, bool ForceCheck) {
    try {
        ReadSettings();
        if (AccountNum < 0 || AccountNum > kAccounts) {
            SharedLog().LogError(MakeError(errs::SubscriptRange), "Begintransfer", kModule);
            caption_ = "Error while checking mail";
            account_ = -1;
            return;
        }
        Account& acc = accounts_[AccountNum];
        if (acc.SERVER.empty() && acc.CHECK) keys::Set(settings_, keys::CHECK(AccountNum), Variant(false));
        if (acc.SERVER.empty()) {
            emit NoMailServer();
            return;
        }
        if (!acc.CHECK && !ForceCheck) {
            SharedLog().AddDebug("Mailserver " + Num(AccountNum) + " not automatically checked");
            emit NoMailServer();
            return;
        }
        if (acc.PWD.empty()) {
            bool remember = false, cancelled = false;
            std::string typed = mSHAREDPassword::getpassword(
                "", "Enter password for '" + acc.UNAME + "' on account '" + acc.TITLE + "'", remember, cancelled);
            if (cancelled) {
                PasswordCancelled(AccountNum);
                return;
            }
            acc.PWD = typed;
            if (remember) {
                keys::SetPassword(settings_, keys::PWD(AccountNum), typed);
                if (!keys::SaveMainSettings(settings_))
                    ErrorTrap("Begintransfer", kModule)(MakeError(errs::PathFileAccess));
            }
        }
        cSHAREDDelay().newDoEvents();

        processed_ = 0;
        singleCount_ = 0;
        vDeleteSpam_ = vDelete;
        account_ = AccountNum;
        caption_ = "Reading mail";
        listLines_.clear();
        StartSession();
        const Result<void> memory = unconfirmed_.Load(Pop3Unconfirmed::FileFor(AccountNum), acc.SERVER, acc.UNAME);
        const uint64_t gen = generation_;
        emit DoingServer(acc.TITLE);
        emit Progress("Checking mail on " + acc.TITLE);
        if (gen != generation_) return;   // the owner cancelled from its handler
        if (!memory.ok() && mode_ == ModeDownload) {
            if (const std::string why = StoringRefused(acc.TITLE, unconfirmed_.Unreadable()); !why.empty()) {
                RefuseSession(why);
                return;
            }
        }

        state_ = StGreeting;
        Winsock1->abort();
        ReadMailTimeout();
        {
            ErrorTrap trap("Begintransfer", kModule);
            const double kb = trap.value_or(keys::GetNumber(settings_, keys::MaxMailSize), 0.0);
            maxMailBytes_ = kb > 0 ? (long long)std::min(kb * 1024.0, 9e18) : 0;
        }
        Timer1->start(1000);
        ConnectToServer(AccountNum);
    } catch (const std::exception& e) {
        SharedLog().LogError(RunError{errs::OutOfMemory, e.what()}, "Begintransfer", kModule);
        caption_ = "Error while checking mail";
        account_ = -1;
    }
}

void frmGetMail::PasswordCancelled(int AccountNum) {
    // Nothing goes to the server: a login without the password would only be counted there as a
    // failed one. The account is told like any other that was not checked, and the run goes on.
    const std::string title = accounts_[AccountNum].TITLE;
    const std::string text = "Password entry cancelled";
    processed_ = 0;
    singleCount_ = 0;
    account_ = AccountNum;
    inClear_ = false;
    // Whatever an earlier session left goes, as when a session starts.
    Timer1->stop();
    if (Winsock1.made()) Winsock1->abort();
    DiscardSession();
    ++generation_;
    running_ = false;
    const uint64_t gen = generation_;
    Log(text + " for " + title);
    emit DoingServer(title);
    if (gen != generation_) return;
    emit Progress(text);
    if (gen != generation_) return;
    emit POPError(title, text);
    if (gen != generation_) return;
    emit Finished(title, 0);
}

// ---------------------------------------------------------------- session start and end

bool frmGetMail::ConnectToServer(int AccountNum) {
    const auto where = mail_connection::SplitServer(accounts_[AccountNum].SERVER, port_);
    if (!where) {
        host_ = accounts_[AccountNum].SERVER;
        Timer1->stop();
        const uint64_t gen = generation_;
        Log("POP Error: " + where.error().description);
        emit POPError(Title(), where.error().description);
        if (Same(gen)) CleanupAndExit();
        return false;
    }
    host_ = where.value().host;
    sslErrors_.clear();
    mail_connection::Prepare(*Winsock1, sslConfig_);
    mail_connection::Open(*Winsock1, where.value(), where.value().port == kPop3sPort);
    return true;
}

void frmGetMail::SendUser() {
    if (!Winsock1->isEncrypted()) {
        using encrypted_servers::Protocol;
        const int account = account_ < 0 ? kAccounts : account_;
        if (encrypted_servers::Expected(Protocol::Pop3, account, host_)) {
            RefuseSession(encrypted_servers::RefusedInClear(Protocol::Pop3, account, host_));
            return;
        }
        Log(mail_connection::PlainNote(host_));
        inClear_ = true;
        const uint64_t gen = generation_;
        emit Progress(encrypted_servers::InClearNote(host_));
        if (!Same(gen)) return;
    }
    state_ = StUser;
    Send("USER " + accounts_[account_ < 0 ? kAccounts : account_].UNAME);
    Log("Sending USER command");
}

bool frmGetMail::HandleCapabilities() {
    bool stls = false;
    pipelining_ = false;
    size_t start = 0;
    while (start < replyBuffer_.size()) {
        size_t eol = replyBuffer_.find('\n', start);
        if (eol == std::string::npos) eol = replyBuffer_.size();
        std::string word = TrimBlanks(std::string_view(replyBuffer_).substr(start, eol - start));
        while (!word.empty() && (word.back() == '\r' || word.back() == ' ')) word.pop_back();
        for (char& c : word) c = char(std::toupper((unsigned char)c));
        if (word == "STLS") stls = true;
        if (word == "PIPELINING") pipelining_ = true;
        start = eol + 1;
    }
    replyBuffer_.clear();
    if (stls && !Winsock1->isEncrypted()) {
        // What the server offers in clear counts for nothing once the session is encrypted.
        pipelining_ = false;
        state_ = StStls;
        Log("Sending STLS command");
        Send("STLS");
        return true;
    }
    SendUser();
    return true;
}

void frmGetMail::Winsock1_Encrypted() {
    if (!running_) return;
    ticks_ = 0;
    Log(mail_connection::EncryptedNote(host_, *Winsock1));
    encrypted_servers::Remember(encrypted_servers::Protocol::Pop3, account_ < 0 ? kAccounts : account_, host_);
    // On port 995 the greeting is still to come; after STLS the session asks again what the server
    // offers, now that it is known who answers.
    if (state_ != StStls) return;
    state_ = StCapa;
    Send("CAPA");
}

void frmGetMail::RefuseSession(const std::string& why) {
    // Nothing of the login has left: the session ends here, and loudly, since the user's mail
    // cannot be fetched until the server, the trust store or a file of the program is put right.
    Timer1->stop();
    const uint64_t gen = generation_;
    Log("POP Error: " + why);
    emit Progress(why);
    if (!Same(gen)) return;
    emit POPError(Title(), why);
    if (!Same(gen)) return;
    Winsock1->abort();
    if (!unattended_) platform::MsgBox(why, platform::vbOKOnly | platform::vbExclamation);
    if (Same(gen)) CleanupAndExit();
}

void frmGetMail::DiscardSession() {
    if (batching_) {
        // A session that ends without QUIT deletes nothing; what it stored is flushed all the same,
        // and remembered, so that the next session does not store it again.
        batching_ = false;
        if (!modLoadSaveMsg::SyncPending()) ForgetUnsynced();
        unconfirmed_.SyncJournal();
    }
    SaveUnconfirmed();
    uidls_.clear();
    repeatedUidls_.clear();
    sizesOfRepeated_.clear();
    firstOfKey_.clear();
    sameAs_.clear();
    untellable_.clear();
    requestedTop_.clear();
    uidlListed_ = false;
    walkedAll_ = false;
    currentIdentity_.clear();
    seenIds_.clear();
    deletedIds_.clear();
    storedIds_.clear();
    recognisedIds_.clear();
    skippedStored_ = 0;
    deletedAny_ = false;
    pipelining_ = false;
    topAfter_ = 0;
    topBefore_ = 0;
    nextTopBefore_ = 0;
    held_ = Held{};
    replyBytes_ = 0;
    oversize_ = false;
    reader_.Reset();
    replyBuffer_.clear();
    replyBuffer_.shrink_to_fit();
    listing_ = false;
}

void frmGetMail::StartSession() {
    // Nothing of an earlier session that ended half-way may leak into this one.
    DiscardSession();
    ++generation_;
    running_ = true;
    inClear_ = false;
    if (mode_ == ModeDownload) {
        modLoadSaveMsg::BeginDurableBatch();
        batching_ = true;
    }
}

void frmGetMail::CleanupAndExit() {
    Timer1->stop();
    Winsock1->close();   // a QUIT just written still goes out before the connection closes
    listLines_.clear();
    listLines_.shrink_to_fit();
    if (picStatus_) picStatus_->setBackColor(kWindowColour);
    caption_ = "Checking mail";
    DiscardSession();
    ++generation_;
    running_ = false;
    emit Finished(Title(), processed_);
}

// ---------------------------------------------------------------- watchdog and socket errors

void frmGetMail::Timer1_Timer() {
    try {
        Watchdog();
    } catch (const std::exception& e) {
        SharedLog().LogError(RunError{errs::OutOfMemory, e.what()}, "Timer1_Timer", kModule);
    }
}

void frmGetMail::Watchdog() {
    ++ticks_;
    if (ticks_ > 5) emit Progress(Title() + " - Trying to connect: " + Num(mailTimeout_ - ticks_));
    if (ticks_ >= mailTimeout_) {
        ticks_ = 0;
        Log("Last Data string: " + lastData_.substr(0, kLastDataLogged));
        Log("Timed out");
        CancelMail();
        emit TimedOut(Title(), mailTimeout_);
    }
}

void frmGetMail::Winsock1_Error(QAbstractSocket::SocketError socketError) {
    try {
        SocketError(socketError);
    } catch (const std::exception& e) {
        SharedLog().LogError(RunError{errs::OutOfMemory, e.what()}, "Winsock1_Error", kModule);
    }
}

void frmGetMail::SocketError(QAbstractSocket::SocketError socketError) {
    if (!running_) return;   // a connection the client itself closed
    if (socketError == QAbstractSocket::SslHandshakeFailedError || socketError == QAbstractSocket::SslInternalError ||
        socketError == QAbstractSocket::SslInvalidUserDataError) {
        RefuseSession(mail_connection::HandshakeFailure(host_, sslErrors_, Winsock1->errorString()));
        return;
    }
    const uint64_t gen = generation_;
    const bool hungUp = socketError == QAbstractSocket::RemoteHostClosedError;
    if (hungUp) {
        // What the server sent before it went away is handled first: it may be the last reply.
        DataArrival();
        if (!Same(gen)) return;
    }
    const long number = WinsockNumber(socketError);
    const std::string description = platform::ToSystemText(Winsock1->errorString());
    Log("Winsock Error " + Num(number));
    if (hungUp) {
        // The server was reached and went away: this account failed, not the network.
        const std::string text = "The connection to " + host_ + " was lost";
        Log(text);
        emit POPError(Title(), text);
        if (!Same(gen)) return;
    }
    if (IsConnectionError(number) || unattended_) {
        Timer1->stop();
        Winsock1->abort();
        DiscardSession();
        ++generation_;
        running_ = false;
        if (!hungUp) emit NoConnection();
        emit Finished(Title(), singleCount_);
        return;
    }
    platform::MsgBox("Error while connecting to server:\r\n[" + Num(number) + "] " + description, platform::vbOKOnly);
}

// ---------------------------------------------------------------- replies

void frmGetMail::DataArrival() {
    if (inArrival_) return;   // the outer call goes on reading once the inner work is done
    inArrival_ = true;
    ErrorTrap trap("DataArrival", kModule);
    try {
        while (Winsock1->bytesAvailable() > 0) {
            const QByteArray chunk = Winsock1->readAll();
            if (!running_) continue;   // after the end of a session: nobody is listening
            const uint64_t gen = generation_;
            ticks_ = 0;
            Timer1->start(1000);
            lastData_.assign(chunk.constData(), size_t(chunk.size()));
            reader_.Append(std::string_view(chunk.constData(), size_t(chunk.size())));
            bool alive = true;
            while (alive) {
                std::string_view line;
                const auto piece = reader_.Next(line);
                if (piece == Pop3ReplyReader::Piece::None) break;
                if (piece == Pop3ReplyReader::Piece::TooLong) {
                    const std::string text = "Server line longer than " + Num(Pop3ReplyReader::kMaxLine) + " bytes";
                    ErrorPath(text, text);
                    alive = false;
                } else if (piece == Pop3ReplyReader::Piece::Status) {
                    alive = HandleStatus(std::string(line), std::string(reader_.LastStatusAsSent()));
                } else if (piece == Pop3ReplyReader::Piece::Data) {
                    HandleData(line);
                } else {
                    alive = HandleEnd();
                }
                alive = alive && Same(gen);
            }
            if (!Same(gen)) continue;
            reader_.Compact();
        }
    } catch (const std::exception& e) {
        SharedLog().LogError(RunError{errs::OutOfMemory, std::string(e.what()) + " (" + lastData_.substr(0, 200) +
                                                             ") & STATE: " + Num(state_)},
                             "DataArrival", kModule);
    }
    inArrival_ = false;
    // Data that came while an event handler ran (a new session's greeting among it) is read now.
    if (Winsock1->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &frmGetMail::DataArrival, Qt::QueuedConnection);
}

bool frmGetMail::HandleStatus(const std::string& line, const std::string& asSent) {
    const bool ok = !line.empty() && line[0] == '+';
    if (!listing_ || state_ == StGreeting || state_ == StDeleteCondemned || state_ == StQuit)
        Log(Title() + ": " + line);

    if (!ok && state_ == StTop && topBefore_ != 0) {
        // The header asked for ahead was refused: that is dealt with once the message before it
        // has been handled, as if the reply had come then.
        Held& h = HoldAhead();
        h.failure = line;
        h.failureAsSent = asSent;
        return true;
    }
    // The TOP one past the last message is how a scan without STOPATLAST learns it is done.
    if (!ok && state_ == StTop && current_ > intMessages_) {
        listing_ = false;
        SendQuit();
        return true;
    }
    if (state_ == StReset) {
        // Deletions withdrawn: QUIT ends the session cleanly. Refused: the connection is closed
        // without QUIT, which deletes nothing either.
        if (ok) {
            deletedIds_.clear();
            SendQuit();
            return true;
        }
        Log("POP Error: " + line);
        CleanupAndExit();
        return false;
    }
    if (!ok && (state_ == StDeleteStored || state_ == StDeleteCondemned)) {
        // The message stays on the server; the rest of the mailbox is no reason to give up.
        const uint64_t gen = generation_;
        Log("POP Error: " + line);
        Log("Message " + Num(current_ - 1) + " was not deleted; it stays on " + Title());
        emit POPError(Title(), asSent);
        if (!Same(gen)) return false;
        NextOrStop(state_ == StDeleteCondemned);
        return true;
    }
    if (!ok && state_ == StCapa) {
        // A server that lists no capabilities offers no STLS either.
        SendUser();
        return true;
    }
    if (!ok && state_ == StStls) {
        const std::string why = mail_connection::RefusedUpgrade(host_, line);
        ErrorPath(why, why);
        return false;
    }
    if (state_ == StUidl && mode_ == ModeOneMessage) return HandleUidlOfRequested(line, ok);
    if (!ok && state_ == StUidl) {
        // No unique ids: messages are known by Message-ID and size instead.
        FirstHeader();
        return true;
    }
    if (!ok) {
        ErrorPath(line, asSent);
        return false;
    }

    const uint64_t gen = generation_;
    switch (state_) {
        case StGreeting:
            listing_ = false;
            if (mode_ != ModeOneMessage) caption_ = "Connecting to " + Title() + " ...";
            intMessages_ = 0;
            current_ = 0;
            emit Progress("Connecting to " + Title() + " ...");
            if (!Same(gen)) return false;
            if (Winsock1->isEncrypted()) {
                SendUser();
                return true;
            }
            state_ = StCapa;
            Send("CAPA");
            return true;
        case StCapa:
            replyBuffer_.clear();
            BeginReply();
            return true;
        case StStls:
            // Whatever came after the server's yes was sent in clear and is no part of the
            // encrypted session: it is dropped before the handshake.
            reader_.Reset();
            Log("Starting TLS with " + host_);
            Winsock1->startClientEncryption();
            return false;
        case StUser:
            emit Progress("Authorising on " + Title() + " ...");
            if (!Same(gen)) return false;
            Log("Sending PASS command");
            state_ = StPass;
            Send("PASS " + accounts_[account_ < 0 ? kAccounts : account_].PWD);
            return true;
        case StPass:
            state_ = StList;
            Log("Sending LIST command");
            Send("LIST");
            return true;
        case StList:
            listing_ = true;
            replyBuffer_ = line + "\r\n";
            BeginReply();
            return true;
        case StStat:
            return HandleStat(line);
        case StTop:
        case StCheckIdentity:
        case StUidl:
            replyBuffer_.clear();
            BeginReply();
            return true;
        case StRetr: {
            // The message is gathered in memory as it arrives, room for it made once from the size
            // the listing announced.
            replyBuffer_.clear();
            const double announced = AnnouncedBytes(mode_ == ModeOneMessage ? requested_ : current_);
            retrAnnounced_ = StatusBytes(line);
            if (retrAnnounced_ < 0) retrAnnounced_ = announced;
            if (announced > 0 && announced < double(ReplyLimit()))
                replyBuffer_.reserve(size_t(std::min(announced, double(kReservedAtMost))) + 64);
            BeginReply();
            return true;
        }
        case StDeleteCondemned:
            deletedAny_ = true;
            if (!currentIdentity_.empty()) deletedIds_.insert(currentIdentity_);
            NextOrStop(true);
            emit DeletedSpam(1);
            return Same(gen);
        case StDeleteStored:
            deletedAny_ = true;
            if (!currentIdentity_.empty()) deletedIds_.insert(currentIdentity_);
            NextOrStop(false);
            return true;
        case StDeleteAll:
            deletedAny_ = true;
            emit Progress("Deleted " + Num(current_) + " of " + Num(intMessages_));
            if (!Same(gen)) return false;
            if (current_ < intMessages_) {
                ++current_;
                Send("DELE " + Num(current_));
            } else {
                // Once QUIT confirms, the mailbox is empty: nothing stored before is left there.
                uidlListed_ = walkedAll_ = true;
                SendQuit();
            }
            return true;
        case StQuit:
            listing_ = false;
            ConfirmDeletions();
            if (mode_ != ModeOneMessage) {
                emit Progress(intMessages_ != 0 ? Title() + " scan complete" : "No mail on " + Title());
                if (!Same(gen)) return false;
            }
            CleanupAndExit();
            return false;
        default:
            return true;
    }
}

void frmGetMail::BeginReply() {
    replyBytes_ = 0;
    replyBareLf_ = 0;
    // Settled once a reply: its lines are counted against it one by one.
    replyLimit_ = ReplyLimit();
    oversize_ = false;
    reader_.ExpectMultiline();
}

long long frmGetMail::ReplyLimit() const {
    // MaxMailSize bounds a message the server announced within it; one the filters passed knowing
    // it was bigger (a rule that wants it) and a listing get the general bound.
    if ((state_ != StTop && state_ != StRetr) || maxMailBytes_ <= 0) return kMaxMessageBytes;
    const double announced = AnnouncedBytes(ReplyNumber());
    if (announced < 0) return kMaxMessageBytes;
    return announced <= double(maxMailBytes_) ? maxMailBytes_ : kMaxMessageBytes;
}

long long frmGetMail::ReplyNumber() const {
    if (mode_ == ModeOneMessage) return requested_;
    return state_ == StTop && topBefore_ != 0 ? topBefore_ : current_;
}

double frmGetMail::AnnouncedBytes(long long n) const {
    if (n < 1 || n >= (long long)listLines_.size()) return -1;
    const std::string& l = listLines_[size_t(n)];
    const size_t blank = l.find(' ');
    double announced = 0;
    if (blank == std::string::npos || !ReadNumber(l.substr(blank + 1), announced)) return -1;
    return announced;
}

void frmGetMail::HandleData(std::string_view line) {
    replyBytes_ += (long long)line.size();
    if (line.size() >= 1 && line.back() == '\n' && (line.size() < 2 || line[line.size() - 2] != '\r')) ++replyBareLf_;
    if (oversize_) return;
    if (replyBytes_ > replyLimit_) {
        // The rest of the reply is read and dropped; the end of it decides what happens.
        oversize_ = true;
        replyBuffer_.clear();
        replyBuffer_.shrink_to_fit();
        return;
    }
    replyBuffer_.append(line.data(), line.size());
}

bool frmGetMail::SkipOversize() {
    oversize_ = false;
    const std::string limit = Num(ReplyLimit());
    replyBuffer_.clear();
    if (state_ == StList || state_ == StUidl) {
        const std::string text = "Message list longer than " + limit + " bytes";
        ErrorPath(text, text);
        return false;
    }
    return LeaveOnServer("is larger than " + limit + " bytes");
}

bool frmGetMail::LeaveOnServer(const std::string& why) {
    const long long n = mode_ == ModeOneMessage ? requested_ : current_;
    const std::string text = "Message " + Num(n) + " on " + Title() + " " + why + "; it stays on the server";
    Log(text);
    const uint64_t gen = generation_;
    emit POPError(Title(), text);
    if (!Same(gen)) return false;
    if (mode_ == ModeOneMessage) {
        SendQuit();
        return true;
    }
    ++current_;
    NextOrStop(false);
    return true;
}

bool frmGetMail::HandleEnd() {
    if (oversize_ && state_ == StTop && topBefore_ != 0) {
        // Told once the message before it has been handled.
        oversize_ = false;
        replyBuffer_.clear();
        HoldAhead().oversize = true;
        return true;
    }
    if (oversize_) return SkipOversize();
    switch (state_) {
        case StList: {
            // Element 0 is the status line, element n the line of message n.
            listLines_.clear();
            size_t start = 0;
            while (start < replyBuffer_.size()) {
                size_t end = replyBuffer_.find("\r\n", start);
                if (end == std::string::npos) end = replyBuffer_.size();
                listLines_.emplace_back(replyBuffer_, start, end - start);
                start = end + 2;
            }
            replyBuffer_.clear();
            Log("Sending STAT command");
            const uint64_t gen = generation_;
            emit Progress("Listing messages");
            if (!Same(gen)) return false;
            state_ = StStat;
            Send("STAT");
            return true;
        }
        case StTop: return HandleHeader();
        case StRetr: return HandleMessage();
        case StCheckIdentity: return CheckIdentity();
        case StUidl: return HandleUidl();
        case StCapa: return HandleCapabilities();
        default: return true;
    }
}

bool frmGetMail::HandleStat(const std::string& line) {
    const uint64_t gen = generation_;
    emit Progress("Getting Message Count");
    if (!Same(gen)) return false;
    std::string s = TrimBlanks(line);
    Log("strData = '" + s + "'");
    const size_t b1 = s.find(' ');
    if (b1 == std::string::npos) {
        // Nothing to go on: the watchdog ends the session.
        intMessages_ = 0;
        totalSize_ = 0;
        return true;
    }
    const size_t b2 = s.find(' ', b1 + 1);
    std::string countText, sizeText;
    if (b2 != std::string::npos) {
        countText = s.substr(b1, b2 - b1);
        sizeText = s.substr(s.rfind(' ') + 1);
    } else {
        countText = s.substr(0, b1);
        sizeText = s.substr(b1 + 1);
    }
    // A count or size that is no number keeps the value it had; the log says which reply it was.
    auto mismatch = [&] {
        SharedLog().LogError(RunError{errs::TypeMismatch, std::string(RunErrorText(errs::TypeMismatch)) + " (" + line +
                                                              ") & STATE: " + Num(state_)},
                             "DataArrival", kModule);
    };
    if (!ReadWhole(countText, intMessages_)) mismatch();
    if (!ReadNumber(sizeText, totalSize_)) mismatch();
    Log("intMessages = '" + Num(intMessages_) + "'");
    Log("TotalSize = '" + TwoDecimals(totalSize_) + "'");
    emit NumberMessagesFound(Title(), long(intMessages_));
    if (!Same(gen)) return false;

    switch (mode_) {
        case ModeOneMessage: {
            // A refused fetch tells the owner why, as the check of the message's identity does.
            if (intMessages_ < requested_ || requested_ < 1) {
                Log("Invalid msg number. Sending QUIT command");
                emit Progress("Message " + Num(requested_) + " on " + Title() + " is no longer on the server");
                if (!Same(gen)) return false;
                SendQuit();
                return true;
            }
            const auto& seen = scanIds_[account_ < 0 ? kAccounts : account_];
            if (seen.find(requested_) == seen.end()) {
                const std::string text = "Message " + Num(requested_) + " was not listed by a scan of " + Title();
                Log(text + ". Sending QUIT command");
                emit Progress(text);
                if (!Same(gen)) return false;
                SendQuit();
                return true;
            }
            // With a line of its body, as a scan reads it: a message whose id the server repeats is
            // known by both.
            state_ = StCheckIdentity;
            Send("TOP " + Num(requested_) + " 1");
            return true;
        }
        case ModeDeleteAll:
            if (intMessages_ < 1) {
                uidlListed_ = walkedAll_ = true;   // nothing stored before is left there
                SendQuit();
                return true;
            }
            current_ = 1;
            state_ = StDeleteAll;
            Send("DELE 1");
            return true;
        default:
            // A new scan: what the numbers named before no longer counts.
            scanIds_[account_ < 0 ? kAccounts : account_].clear();
            if (intMessages_ < 1) {
                // An empty mailbox holds nothing stored before.
                uidlListed_ = walkedAll_ = true;
                Log("No mail. Sending QUIT command");
                emit NoMail(Title());
                if (!Same(gen)) return false;
                SendQuit();
                return true;
            }
            ShowBar(0);
            if (!Same(gen)) return false;
            emit Progress(Num(intMessages_) + " message(s) on " + Title() + "   (" + TwoDecimals(totalSize_ / 1024.0) +
                          " kb)");
            if (!Same(gen)) return false;
            // A download must know each message again in a later session; a scan asks only when
            // there is something to recognise.
            if (mode_ == ModeDownload || !unconfirmed_.Empty()) {
                state_ = StUidl;
                Send("UIDL");
                return true;
            }
            FirstHeader();
            return true;
    }
}

void frmGetMail::FirstHeader() {
    state_ = StTop;
    current_ = 1;
    Send("TOP 1 1");
}

bool frmGetMail::HandleUidl() {
    size_t start = 0;
    while (start < replyBuffer_.size()) {
        size_t end = replyBuffer_.find("\r\n", start);
        if (end == std::string::npos) end = replyBuffer_.size();
        const std::string_view line = std::string_view(replyBuffer_).substr(start, end - start);
        start = end + 2;
        long long n = 0;
        std::string uid;
        if (!UidlLine(line, n, uid)) continue;
        uidls_[n] = uid;
    }
    replyBuffer_.clear();
    TellApartRepeatedUidls();
    // What the server still holds, for the memory to keep: the id of a message it lists once, and
    // whatever was stored under the header of a message of a listed id (the header of each is read
    // only as the session comes to it); each id once, however often the server lists it.
    for (const auto& [n, uid] : uidls_) {
        if (repeatedUidls_.count(uid)) continue;
        seenIds_.insert(Pop3Unconfirmed::ByUidl(uid));
        unconfirmed_.CollectUnder(Pop3Unconfirmed::HeaderKeysOf(uid), seenIds_);
    }
    for (const std::string& uid : repeatedUidls_) unconfirmed_.CollectUnder(Pop3Unconfirmed::HeaderKeysOf(uid), seenIds_);
    uidlListed_ = true;
    FirstHeader();
    return true;
}

void frmGetMail::TellApartRepeatedUidls() {
    // A unique id is to name one message, but some servers list one twice. Where the server lists
    // them is no way to know them by: a server may list them in another order next time, or one of
    // them no more. Such a message is known by its header (UidlIdentity).
    repeatedUidls_.clear();
    sizesOfRepeated_.clear();
    std::unordered_map<std::string, int> count;
    for (const auto& [n, uid] : uidls_)
        if (++count[uid] == 2) repeatedUidls_.insert(uid);
    if (repeatedUidls_.empty()) return;
    for (const auto& [n, uid] : uidls_)
        if (repeatedUidls_.count(uid)) ++sizesOfRepeated_[{uid, (long long)AnnouncedBytes(n)}];
}

std::string frmGetMail::UidlIdentity(const std::string& uid, std::string_view topReply, long long n, bool repeated) {
    const std::string plain = Pop3Unconfirmed::ByUidl(uid);
    // An id listed once names its message alone, as it always did, unless a message of that id was
    // stored while the id was repeated: then the id alone may stand for a message gone since (a
    // memory kept by a lost QUIT), and only the header tells whether this one was stored.
    if (!repeated && !unconfirmed_.HoldsAnyUnder(Pop3Unconfirmed::HeaderKeysOf(uid))) return plain;
    const std::string byHeader = Pop3Unconfirmed::ByUidlAndHeader(uid, topReply);
    if (byHeader.empty()) {
        // Nothing to know it by in a later session: never taken for a message stored before.
        untellable_.insert(n);
        return {};
    }
    if (unconfirmed_.Contains(byHeader)) return byHeader;
    // An earlier version knew the later messages of a repeated id by the id and their size. Where the
    // size still names one message of the id, mail left on the server is taken as stored under it,
    // now under its header; nothing is deleted on so little, so downloads that delete fetch it again.
    const long long bytes = (long long)AnnouncedBytes(n);
    const std::string bySize = Pop3Unconfirmed::ByUidl(uid + " " + Num(bytes));
    if (const auto it = sizesOfRepeated_.find({uid, bytes});
        bytes >= 0 && it != sizesOfRepeated_.end() && it->second == 1 && unconfirmed_.Contains(bySize)) {
        unconfirmed_.Forget(bySize);
        if (DeleteOnRetrieve() != 1) unconfirmed_.Add(byHeader);
    }
    return byHeader;
}

std::string frmGetMail::StoredIdentity(const clsMessage& header, std::string_view topReply, long long n) {
    if (auto it = uidls_.find(n); it != uidls_.end()) {
        const bool repeated = repeatedUidls_.count(it->second) != 0;
        std::string identity = UidlIdentity(it->second, topReply, n, repeated);
        if (repeated && !identity.empty()) {
            const auto [first, isFirst] = firstOfKey_.emplace(identity, n);
            if (!isFirst && first->second != n) sameAs_[n] = first->second;
        }
        return identity;
    }
    long long bytes = -1;
    if (n >= 1 && n < (long long)listLines_.size()) {
        const std::string& l = listLines_[size_t(n)];
        const size_t blank = l.find(' ');
        if (blank == std::string::npos || !ReadWhole(l.substr(blank + 1), bytes)) bytes = -1;
    }
    return Pop3Unconfirmed::ByMessageId(TrimBlanks(header.MessageID()), bytes);
}

std::string frmGetMail::Identity(const clsMessage& rec, const std::string& headerText) {
    if (!TrimBlanks(rec.MessageID()).empty()) return "id:" + TrimBlanks(rec.MessageID());
    // The header block ends at the first empty line, which is the very first line of a message
    // without headers, or where the header lines end when no empty line follows them; what follows
    // it differs between "TOP n 1" and "TOP n 0".
    const std::optional<mail_text::HeaderBlockEnd> end = mail_text::FindHeaderBlockEnd(headerText);
    std::string_view block(headerText.data(), headerText.rfind("\r\n", 0) == 0 ? 0 : end ? end->lines : headerText.size());
    return "hd:" + std::to_string(std::hash<std::string_view>{}(block)) + ":" + std::to_string(block.size());
}

bool frmGetMail::HandleHeader() {
    if (state_ == StTop && topBefore_ != 0) return HandleHeaderAhead();
    auto rec = ReadHeader(current_, currentIdentity_);
    return rec && ActOnHeader(rec, false, false);
}

std::shared_ptr<clsMessage> frmGetMail::ReadHeader(long long n, std::string& identity) {
    const uint64_t gen = generation_;
    auto rec = std::make_shared<clsMessage>();
    rec->CreateFromText(replyBuffer_, true);
    rec->setFromAccount(account_);
    if (n >= 0 && n < (long long)listLines_.size()) {
        const std::string& l = listLines_[size_t(n)];
        size_t blank = l.find(' ');
        double bytes = 0;
        if (blank == std::string::npos) rec->setSize(1);
        else if (ReadNumber(l.substr(blank + 1), bytes))
            rec->setSize(float(std::round(bytes / 1024.0 * 100.0) / 100.0));
    } else if (n >= 0 && n < (long long)listLines_.size() + 2) {
        // The split LIST reply goes on with its closing "." and the empty text after the last line
        // end; a number that falls on either finds no size there.
        rec->setSize(1);
    }
    ++processed_;
    rec->MessageNumThisAcc = int32_t(n);
    identity = StoredIdentity(*rec, replyBuffer_, n);
    scanIds_[account_ < 0 ? kAccounts : account_][n] = {Identity(*rec, replyBuffer_), identity};
    if (!identity.empty()) seenIds_.insert(identity);
    if (n >= intMessages_) walkedAll_ = true;
    if (serverJudge_) serverJudge_(*rec, true);
    replyBuffer_.clear();
    if (!Same(gen)) return nullptr;
    return rec;
}

bool frmGetMail::HandleHeaderAhead() {
    // The header of the message after the one being fetched: judged now, acted on once that
    // message has been handled, so the owner sees everything in the order of the mailbox.
    const uint64_t gen = generation_;
    Held& h = HoldAhead();
    h.rec = ReadHeader(h.n, h.identity);
    if (!h.rec) return false;
    // A message that will be fetched is asked for at once: the server sends it while this side
    // stores the one before. Not when a DELE must come first: that of the message before it, once
    // stored, takes this one's RETR along; nor when this one is to be deleted once stored.
    if (retrDeletes_ || !WillFetch(h)) return Same(gen);
    const bool deletes = DeleteOnRetrieve() == 1;
    if (!Same(gen)) return false;
    if (deletes) return true;
    SendRetr(h.n, {}, h);
    return true;
}

bool frmGetMail::WillFetch(const Held& h) const {
    // What the verdict on the held header will call for: a RETR, and nothing before it (no earlier
    // session's copy to recognise).
    if (!h.valid || !h.rec || h.retrSent || h.oversize || !h.failure.empty() || mode_ != ModeDownload) return false;
    const clsMessage& r = *h.rec;
    return !r.Deleted() && !r.BlockedSender && !r.BlockedRecip && !r.Ignored && !unconfirmed_.Contains(h.identity) &&
           !sameAs_.count(h.n) && !untellable_.count(h.n);
}

frmGetMail::Held& frmGetMail::HoldAhead() {
    // The reply to the TOP asked for ahead is in: the RETR of the current message comes next.
    held_ = Held{};
    held_.valid = true;
    held_.n = topBefore_;
    topBefore_ = 0;
    state_ = StRetr;
    return held_;
}

void frmGetMail::SendRetr(long long n) {
    Held none;
    SendRetr(n, {}, none);
}

void frmGetMail::SendRetr(long long n, const std::string& before, Held& ahead) {
    // With the next header asked for first, its reply comes ahead of this message, and is judged
    // while the server sends the message.
    const std::string first = before.empty() ? std::string() : before + "\r\n";
    if (ahead.valid) {
        ahead.retrSent = true;
        ahead.deletes = DeleteOnRetrieve() == 1;
    }
    if (pipelining_ && n + 1 <= intMessages_) {
        nextTopBefore_ = n + 1;
        Send(first + "TOP " + Num(n + 1) + " 1\r\nRETR " + Num(n));
    } else {
        nextTopBefore_ = 0;
        Send(first + "RETR " + Num(n));
    }
}

bool frmGetMail::ContinueWithHeld() {
    Held h = std::move(held_);
    held_ = Held{};
    currentIdentity_ = h.identity;
    if (!h.failure.empty()) {
        // The server refused the header: as if that reply had come now.
        ErrorPath(h.failure, h.failureAsSent);
        return false;
    }
    if (h.oversize) {
        state_ = StTop;
        oversize_ = true;
        return SkipOversize();
    }
    return ActOnHeader(h.rec, h.retrSent, h.deletes);
}

bool frmGetMail::ActOnHeader(const std::shared_ptr<clsMessage>& rec, bool retrSent, bool deletes) {
    const uint64_t gen = generation_;
    const std::string of = Num(current_) + " of " + Num(intMessages_);
    if (rec->Deleted() || rec->BlockedSender || rec->BlockedRecip) {
        if (vDeleteSpam_) {
            emit Progress("Deleting message " + of);
            if (!Same(gen)) return false;
            state_ = StDeleteCondemned;
            SendThenTop("DELE " + Num(current_), current_ + 1);
            ++current_;
            return true;
        }
        emit Progress("Skipping message " + of + " (" + rec->FilterReason + ")");
        if (!Same(gen)) return false;
        emit HeaderReceived(rec);
        if (!Same(gen)) return false;
        ++current_;
        NextOrStop(true);
        return true;
    }
    if (rec->Ignored) {
        emit Progress("Ignoring message " + of);
        if (!Same(gen)) return false;
        ++current_;
        emit HeaderReceived(rec);
        if (!Same(gen)) return false;
        NextOrStop(true);
        return true;
    }
    if (mode_ == ModeHeaders) {
        emit Progress("Passed message " + of);
        if (!Same(gen)) return false;
        emit HeaderReceived(rec);
        if (!Same(gen)) return false;
        ++current_;
        NextOrStop(true);
        return true;
    }
    if (mode_ == ModeDownload && !retrSent && (sameAs_.count(current_) || untellable_.count(current_)) &&
        DeleteOnRetrieve() != 1) {
        // Mail left on the server is stored once under what it is known by, never a second time.
        // Where downloads are deleted, each is fetched, stored and deleted in this session, and
        // nothing later is taken for it.
        const std::string text =
            "Message " + Num(current_) + " on " + Title() +
            (sameAs_.count(current_) ? " has the unique id and header of message " + Num(sameAs_[current_]) +
                                           "; it is taken as that message and stays on the server"
                                     : " has the unique id of another message and no header to tell it by; it stays on "
                                       "the server");
        Log(text);
        emit Progress("Skipping message " + of + " (same unique id)");
        if (!Same(gen)) return false;
        ++current_;
        NextOrStop(false);
        return true;
    }
    if (mode_ == ModeDownload && !retrSent && RecognisedAsStored()) {
        // Stored by a session whose deletions the server never confirmed: a second copy would
        // double it. Deleting finishes what that session began.
        const bool remove = DeleteOnRetrieve() == 1;
        // Mail left on the server is met again at every check: one line a session tells of it.
        if (remove) Log("Message " + Num(current_) + " on " + Title() + " was stored before; deleting it");
        else ++skippedStored_;
        emit Progress((remove ? "Deleting message " : "Skipping message ") + of + " (already stored)");
        if (!Same(gen)) return false;
        ++current_;
        if (remove) {
            state_ = StDeleteStored;
            SendThenTop("DELE " + Num(current_ - 1), current_);
        } else {
            NextOrStop(false);
        }
        return true;
    }
    Log("Sending RETR " + Num(current_));
    if (!retrSent) {
        // Whether the message is deleted once stored is settled as it is asked for.
        retrDeletes_ = DeleteOnRetrieve() == 1;
        SendRetr(current_);
    } else {
        retrDeletes_ = deletes;
    }
    topBefore_ = nextTopBefore_;
    nextTopBefore_ = 0;
    state_ = topBefore_ != 0 ? StTop : StRetr;
    return true;
}

frmGetMail::Handover frmGetMail::MakeHandover(bool byUniqueIds) const {
    const int slot = account_ < 0 ? kAccounts : account_;
    Handover h;
    h.mode = mode_;
    h.generation = generation_;
    h.memoryFile = unconfirmed_.File();
    h.server = accounts_[slot].SERVER;
    h.user = accounts_[slot].UNAME;
    h.title = accounts_[slot].TITLE;
    h.identity = currentIdentity_;
    h.byUniqueIds = byUniqueIds;
    h.unreadable = unconfirmed_.Unreadable();
    return h;
}

Result<void> frmGetMail::RememberStored(const Handover& h, const clsMessage& rec, bool deletes) {
    // Remembered: what this session deletes (until QUIT confirms it), and what it leaves on a
    // server that names its messages with unique ids, so a later session does not store it again.
    // An ignored message stays on the server even when downloads are deleted: remembered, a later
    // session would delete it.
    const std::string& file = rec.StoredFilename();
    const std::optional<platform::FileFacts> facts = platform::Stat(file);
    return RememberStoredAs(h, rec, deletes, file, facts ? facts->size : -1);
}

Result<void> frmGetMail::RememberStoredAs(const Handover& h, const clsMessage& rec, bool deletes,
                                          const std::string& file, std::int64_t bytes) {
    if (h.identity.empty() || !(deletes ? !rec.Ignored : h.byUniqueIds)) return {};
    if (!Same(h.generation)) return RememberAfterSession(h, file, bytes);
    const Result<void> noted = unconfirmed_.AddStored(h.identity, file, bytes);
    storedIds_.insert(h.identity);
    return noted;
}

Result<void> frmGetMail::RememberAfterSession(const Handover& h, const std::string& file, std::int64_t bytes) {
    // The session is over, and whatever it flushed and saved came before this message was
    // remembered: the message is flushed here, and its mailbox's memory saved with it. The
    // session's own memory object is used while it still holds that mailbox, so that nothing it
    // saves later leaves the message out.
    auto failed = [&](const RunError& error) { return NotRemembered(h.title, error); };
    if (h.memoryFile.empty()) return {};
    auto handle = platform::FileHandle::Open(file, platform::FileHandle::Mode::Read);
    if (!handle.ok()) return failed(handle.error());
    if (Result<void> synced = handle.value().SyncFileSystem(); !synced.ok()) return failed(synced.error());
    Pop3Unconfirmed other;
    const bool same = unconfirmed_.File() == h.memoryFile;
    Pop3Unconfirmed& memory = same ? unconfirmed_ : other;
    if (!same) {
        if (Result<void> loaded = other.Load(h.memoryFile, h.server, h.user); !loaded.ok()) return failed(loaded.error());
    }
    if (Result<void> noted = memory.AddStored(h.identity, file, bytes); !noted.ok()) return failed(noted.error());
    // A session of the same mailbox under way saves it at its own end.
    if (!(same && running_) && !memory.Save()) return failed(RunError{errs::PathFileAccess, "Could not write " + h.memoryFile});
    return {};
}

void frmGetMail::ForgetStored(const Handover& h) {
    // A session over has saved the memory with the message in it; its journal line, kept until a
    // save, counts only while the message's file is there in full, which is a message stored.
    if (!Same(h.generation) || h.identity.empty()) return;
    unconfirmed_.Withdraw(h.identity);
    storedIds_.erase(h.identity);
}

std::string frmGetMail::StoringRefused(const std::string& accountTitle, const std::string& unreadable) {
    // Without the memory every message left on the server would be stored once more, at every check.
    if (unreadable.empty() || DeleteOnRetrieve() == 1) return {};
    return unreadable + ". It lists the messages downloaded from " + accountTitle +
           " before, so nothing is downloaded from there until it can be read again.";
}

std::string frmGetMail::SpecificMessageRefused() {
    if (!handover_ || handover_->mode != ModeOneMessage) return {};
    return StoringRefused(handover_->title, handover_->unreadable);
}

Result<void> frmGetMail::SpecificMessageStored(const clsMessage& Message) {
    if (!handover_ || handover_->mode != ModeOneMessage) return {};
    Handover& h = *handover_;
    h.confirmed = true;
    // The fetch leaves the message on the server: the next download skips it, or deletes it where
    // downloads are deleted, as a message it stored itself. A file saved under the watch was
    // remembered as it took its name.
    const Result<void> noted = h.noted ? *h.noted : RememberStored(h, Message, DeleteOnRetrieve() == 1);
    if (noted.ok() || !Same(h.generation)) return noted;   // told already, after the session
    return NotRemembered(h.title, noted.error());
}

RunError frmGetMail::NotRemembered(const std::string& accountTitle, const RunError& error) {
    const std::string text =
        error.description + ". The next download from " + accountTitle + " may store this message a second time";
    Log(text);
    return RunError{error.number, text};
}

bool frmGetMail::RecognisedAsStored() {
    // One remembered message accounts for one message on the server: another one that shares its
    // identity (two messages with one Message-ID and size, where the server has no unique ids), or
    // the one this session has just stored, is a message of its own and is downloaded.
    if (!unconfirmed_.Contains(currentIdentity_) || storedIds_.count(currentIdentity_)) return false;
    return recognisedIds_.insert(currentIdentity_).second;
}

bool frmGetMail::NoLongerListed() {
    const std::string text = "Message " + Num(requested_) + " on " + Title() + " is no longer the message the scan listed";
    Log(text + ". Sending QUIT command");
    const uint64_t gen = generation_;
    emit Progress(text);
    if (!Same(gen)) return false;
    SendQuit();
    return true;
}

bool frmGetMail::CheckIdentity() {
    clsMessage rec;
    rec.CreateFromText(replyBuffer_, true);
    const auto& seen = scanIds_[account_ < 0 ? kAccounts : account_];
    auto it = seen.find(requested_);
    const bool same = it != seen.end() && it->second.header == Identity(rec, replyBuffer_);
    requestedTop_ = std::move(replyBuffer_);
    replyBuffer_.clear();
    if (!same) return NoLongerListed();
    // Known as a download would know it, should the owner store it: by its unique id where the
    // server gives one (asked next), else by its Message-ID and size.
    currentIdentity_ = StoredIdentity(rec, requestedTop_, requested_);
    state_ = StUidl;
    Send("UIDL " + Num(requested_));
    return true;
}

bool frmGetMail::HandleUidlOfRequested(const std::string& line, bool ok) {
    // "+OK n uid"; a server without unique ids refuses, and the identity stays as it was.
    long long n = 0;
    std::string uid;
    const size_t blank = line.find(' ');
    if (ok && blank != std::string::npos && UidlLine(std::string_view(line).substr(blank + 1), n, uid) &&
        n == requested_) {
        uidls_[n] = uid;
        // Known by its own header where the scan's listing repeated the id: the server may have
        // listed another message of the id at this number since; where the scan saw the id once, as
        // a download would know it; without a listing, by what holds whether the id is repeated or not.
        const auto& seen = scanIds_[account_ < 0 ? kAccounts : account_];
        const auto it = seen.find(requested_);
        const bool scanSawItAlone = it != seen.end() && it->second.stored == Pop3Unconfirmed::ByUidl(uid);
        currentIdentity_ = UidlIdentity(uid, requestedTop_, n, !scanSawItAlone);
        requestedTop_.clear();
        // Another message of the id than the one listed, though alike in Message-ID and size.
        if (it != seen.end() && it->second.stored.rfind(Pop3Unconfirmed::HeaderKeysOf(uid), 0) == 0 &&
            it->second.stored != currentIdentity_)
            return NoLongerListed();
    }
    requestedTop_.clear();
    Log("Sending RETR " + Num(requested_) + " command");
    // The current number stays as the greeting left it: a fetch by number walks no messages.
    state_ = StRetr;
    Send("RETR " + Num(requested_));
    return true;
}

bool frmGetMail::CutShort() const {
    // Counted with every line end as CR LF, as the server counts them, a whole message comes to
    // its announced size. Half of it leaves room for a server that counts otherwise or only
    // estimates; less is a message the server cut off. So is a shorter one that stops inside one of
    // its own parts, whatever the margin.
    const double received = double(replyBytes_ + replyBareLf_);
    if (retrAnnounced_ <= 0 || received >= retrAnnounced_) return false;
    return received * 2 < retrAnnounced_ || EndsInsidePart(replyBuffer_);
}

bool frmGetMail::HandleMessage() {
    if (CutShort()) {
        replyBuffer_.clear();
        return LeaveOnServer("arrived cut short (" + Num(replyBytes_ + replyBareLf_) + " of " +
                             Num((long long)retrAnnounced_) + " bytes)");
    }
    const uint64_t gen = generation_;
    auto rec = std::make_shared<clsMessage>();
    rec->CreateFromText(replyBuffer_, false);
    replyBuffer_.clear();
    if (replyBuffer_.capacity() > kKeptBuffer) replyBuffer_.shrink_to_fit();
    rec->RemoveReceiveDate();
    // To the second, as written: the zone is not looked up again for every message of a download.
    rec->setReceiveDate(platform::NowToTheSecond().toString("yyyy-MM-dd HH:mm:ss").toStdString());
    rec->setFromAccount(account_);
    rec->setRead(false);
    ++processed_;
    rec->MessageNumThisAcc = int32_t(current_);

    if (mode_ == ModeOneMessage) {
        const auto& seen = scanIds_[account_ < 0 ? kAccounts : account_];
        const auto it = seen.find(requested_);
        fetchedStoredBefore_ =
            unconfirmed_.Contains(currentIdentity_) || (it != seen.end() && unconfirmed_.Contains(it->second.stored));
        emit Progress("Selected message downloaded");
        if (!Same(gen)) return false;
        processed_ = requested_;
        ++singleCount_;
        // An owner that saves it to the store has it remembered as a download has its messages
        // remembered: as its file takes its name, before anything else runs.
        Handover handover = MakeHandover(uidls_.count(requested_) != 0);
        {
            const auto watch = WatchStoring(handover, *rec, DeleteOnRetrieve() == 1);
            HandToOwner(handover, [&] { emit SpecificMessage(rec); });
        }
        // A file that took its name and that the owner then did not keep as the message stored.
        if (!handover.confirmed && handover.noted && handover.noted->ok() && !handover.knownBefore)
            ForgetStored(handover);
        if (!Same(gen)) return false;
        SendQuit();
        return true;
    }

    Log("Checking message against server filters");
    if (serverJudge_) serverJudge_(*rec, true);
    if (!Same(gen)) return false;
    if (!rec->Ignored && !rec->Deleted() && !rec->BlockedSender && !rec->BlockedRecip && !rec->Suspicious &&
        rec->DestFolder().empty()) {
        Log("Checking message against local filters");
        if (localJudge_) localJudge_(*rec, false);
        if (!Same(gen)) return false;
    }
    Log("Raising event to pass downloaded message to calling routine");
    const bool deleteAll = retrDeletes_;
    bool stored = false;
    Handover handover = MakeHandover(uidlListed_);
    // Remembered as the owner's storing makes the message's file whole, before the owner goes on to
    // list, tag or file it: a run killed meanwhile would leave the file unremembered, and the next
    // download would store the message again. The note is written just before the whole file takes
    // its name; a run killed between the two leaves a note whose file is not there, which the next
    // session ignores. A session that ended meanwhile has the message remembered after the owner
    // returns, once the file is surely there.
    {
        const auto watch = WatchStoring(handover, *rec, deleteAll);
        HandToOwner(handover, [&] { emit MessageReceived(rec, stored); });
    }
    // An owner that stores it otherwise says so only now: remembered before anything else can run,
    // since the owner may have let the connection's end be handled already, and the next event
    // handler or progress drawing may let it in.
    std::optional<Result<void>>& noted = handover.noted;
    if (stored && !noted) noted = RememberStored(handover, *rec, deleteAll);
    if (!stored && noted && noted->ok() && !handover.knownBefore) ForgetStored(handover);
    if (!Same(gen)) return false;

    if (stored) {
        const std::string to = rec->DestFolder().empty() ? std::string("Inbox") : rec->DestFolder();
        emit Progress("Downloaded Message " + Num(current_) + " of " + Num(intMessages_) + " to " + to);
    } else {
        // Told like any other message the session leaves on the server, so that the account's row
        // says so after the run.
        const std::string text = "Message " + Num(current_) + " on " + Title() + " could not be stored; it stays on the server";
        Log(text);
        emit POPError(Title(), text);
    }
    if (!Same(gen)) return false;
    if (current_ > intMessages_) intMessages_ = current_;
    ShowBar(double(current_));
    if (!Same(gen)) return false;

    if (stored) {
        if (noted && !noted->ok() && !deleteAll) {
            // Mail left on the server that is not surely remembered would be stored again at the next
            // check. The message stays stored (QUIT still tries to save the memory whole); nothing
            // more is fetched.
            const std::string text = noted->error().description + ". The download from " + Title() +
                                     " stops here, so that no message is stored twice";
            ErrorPath(text, text);
            return false;
        }
    }
    if (!rec->Ignored && deleteAll) {
        if (stored) {
            state_ = StDeleteStored;
            // The next message, when it will be fetched, is asked for behind the DELE: the server
            // sends it while the DELE's reply is read.
            if (pipelining_ && held_.n == current_ + 1 && WillFetch(held_))
                SendRetr(held_.n, "DELE " + Num(current_), held_);
            else
                SendThenTop("DELE " + Num(current_), current_ + 1);
            ++current_;
            return true;
        }
    }
    ++current_;
    NextOrStop(false);
    return true;
}

modLoadSaveMsg::FileCompleteWatch frmGetMail::WatchStoring(Handover& h, const clsMessage& rec, bool deletes) {
    return modLoadSaveMsg::FileCompleteWatch(
        &rec, [this, &h, deletes](const clsMessage& saved, const std::string& file, std::int64_t bytes, bool named) {
            if (!Same(h.generation)) return;
            if (!named || !h.noted) {
                if (!h.noted) h.knownBefore = unconfirmed_.Contains(h.identity);
                h.noted = RememberStoredAs(h, saved, deletes, file, bytes);
                h.journaled = h.noted->ok() && !h.identity.empty() && (deletes ? !saved.Ignored : h.byUniqueIds);
            }
            // Known for good from here on, whatever becomes of the file: the user may read, move or
            // delete it before the session ends, and a stop before then must not lose the note.
            if (named && h.journaled && h.noted->ok()) h.noted = unconfirmed_.ConfirmStored(h.identity, file, bytes);
        });
}

void frmGetMail::HandToOwner(Handover& h, const std::function<void()>& raise) {
    // The owner may take its time over a message (a box waiting for the user, a slow disk) while
    // the server waits for the next command: that is no silence of the server, and the watchdog
    // must not end the session under the owner's feet.
    const uint64_t gen = generation_;
    Timer1->stop();
    {
        struct Holding {
            Handover*& slot;
            Handover* outer;
            ~Holding() { slot = outer; }
        } holding{handover_, handover_};
        handover_ = &h;
        raise();
    }
    if (!Same(gen)) return;
    ticks_ = 0;
    Timer1->start(1000);
}

void frmGetMail::SendThenTop(const std::string& command, long long next) {
    // Only for a message the server listed: the TOP past the last one is an error reply, which
    // ends a session only when it is the reply awaited.
    if (!pipelining_ || next > intMessages_ || next < 1 || (held_.valid && held_.n == next)) {
        Send(command);
        return;
    }
    topAfter_ = next;
    Send(command + "\r\nTOP " + Num(next) + " 1");
}

void frmGetMail::NextOrStop(bool logLastLine) {
    if (held_.valid && held_.n == current_) {
        ContinueWithHeld();
        return;
    }
    if (topAfter_ != 0) {
        // Asked for already: its reply follows the one just handled.
        const bool ahead = topAfter_ == current_;
        topAfter_ = 0;
        if (ahead) {
            state_ = StTop;
            return;
        }
    }
    const bool stopAtLast = accounts_[account_ < 0 ? kAccounts : account_].STOPATLAST;
    if (stopAtLast && current_ > intMessages_) {
        if (logLastLine) Log("Got last message. Sending QUIT");
        SendQuit();
        return;
    }
    state_ = StTop;
    Send("TOP " + Num(current_) + " 1");
}

void frmGetMail::ErrorPath(const std::string& reply, const std::string& asSent) {
    const uint64_t gen = generation_;
    listing_ = false;
    replyBuffer_.clear();
    Log("POP Error: " + reply);
    SendQuit();
    emit POPError(Title(), asSent);
    if (Same(gen)) CleanupAndExit();
}
