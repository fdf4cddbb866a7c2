/*
 * Defines the catalogue of settings keys and how a stored name maps to one of them. Each Key holds
 * a base name, the file it lives in, its stored form, a numbering scheme, accepted spellings,
 * per-reader defaults and named suffixes. Calling a Key with a number or suffix gives a Slot
 * naming one stored entry. ExpandSlots lists every slot a key can have, and Lookup goes the other
 * way, trying AllKeys in order until one matches. Every default table starts with its Any entry,
 * because DefaultFor falls back to the first entry. Computed defaults are worked out at read time
 * from the clock, the program folder or other keys in the same store.
 */
#include "mail/settings/SettingsKeys.h"

#include <QByteArray>
#include <algorithm>
#include <cctype>

#include "mail/settings/SettingsAccess.h"
#include "platform/CaseBlindPath.h"
#include "platform/Clock.h"
#include "platform/ProgramFolder.h"

namespace keys {

namespace {

using K = Default::Kind;
using R = Reader;
using SV = std::string_view;

// Lengths must match before any byte is compared. Each byte is cast to unsigned char because
// toupper is undefined for negative char values.
bool EqualsNoCase(SV a, SV b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// --- computed defaults ----------------------------------------------------------------------

std::string AccountTitleFromNumber(const cSHAREDSettings&, const Slot& s) {
    // Account slots count from 0, so slot 0 is titled "Account 1".
    return "Account " + std::to_string(s.number + 1);
}
// The mailer's own account menus count from 0.
std::string AccountTitleZeroBased(const cSHAREDSettings&, const Slot& s) {
    // Slot 0 is titled "Account 0" here.
    return "Account " + std::to_string(s.number);
}
// The settings window titles a slot that has a server after its server.
std::string AccountTitleInSettingsWindow(const cSHAREDSettings& store, const Slot& s) {
    // kSERVER has no SettingsWindow entry, so an absent server falls back to the empty-text
    // default. A failed read also gives "". For slot 2, a blank server gives "Account 3" and a
    // named server gives that server's name.
    std::string server = GetText(store, SERVER(s.number), Reader::SettingsWindow).value_or("");
    // A server of blanks is no server.
    const bool none = server.find_first_not_of(' ') == std::string::npos;
    return none ? AccountTitleFromNumber(store, s) : server;
}
std::string ShortcutText(const cSHAREDSettings&, const Slot& s) {
    // Shortcut_ slot 4 gives "Shortcut 4".
    return "Shortcut " + std::to_string(s.number);
}
std::string ProgramFolderDefault(const cSHAREDSettings&, const Slot&) {
    return platform::ProgramFolder();
}
std::string MessageFolderDefault(const cSHAREDSettings&, const Slot&) {
    return platform::ProgramFolder() + "/Messages";
}
std::string SpamArchiveDefault(const cSHAREDSettings& paths, const Slot&) {
    // Reads MessageFolder from the store it is handed, which is meant to be the paths store. The
    // folder default is used again only if that read fails, since an absent key already gets it
    // through kMessageFolder. The archive is the "SpamBayes" folder below it.
    return GetText(paths, MessageFolder).value_or(MessageFolderDefault(paths, {})) + "/SpamBayes";
}
// Seven days before today, as the scheduler's day serial number and as the check's date text.
std::string WeekAgoSerial(const cSHAREDSettings&, const Slot&) {
    // The serial counts days from 30 December 1899 through DaySerial.
    return std::to_string(DaySerial(platform::Now().date().addDays(-7)));
}
std::string WeekAgoText(const cSHAREDSettings&, const Slot&) {
    // Month names are fixed English text, whatever the system language.
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    QDate d = platform::Now().date().addDays(-7);
    char buf[16];
    // For a clock at 5 March 2024, seven days back gives "27/Feb/2024". Those 11 characters plus
    // the terminator fit the 16-byte buffer.
    std::snprintf(buf, sizeof buf, "%02d/%s/%04d", d.day(), kMonths[d.month() - 1], d.year());
    return buf;
}

// --- defaults of the entries ----------------------------------------------------------------

constexpr ReaderDefault kEmptyText[] = {{R::Any, TextDefault("")}};
constexpr ReaderDefault kNone[] = {{R::Any, NoDefault()}};
constexpr ReaderDefault kFalse[] = {{R::Any, BoolDefault(false)}};
constexpr ReaderDefault kZero[] = {{R::Any, IntDefault(0)}};
// The caller's `given` argument to Get becomes the default, as the column widths use it.
constexpr ReaderDefault kGiven[] = {{R::Any, GivenDefault()}};

// Every read of the server in the shell (dispatch, server-mail list, menus, tray) passes no default.
constexpr ReaderDefault kSERVER[] = {{R::Any, TextDefault("")},
                                     {R::Shell, NoDefault()},
                                     {R::ShellMenus, NoDefault()},
                                     {R::ShellTray, NoDefault()}};
// The scanner window's menus and rescan count accounts from 1; the start-up and the tray tip pass
// no default at all.
constexpr ReaderDefault kTITLE[] = {
    {R::Any, ComputedDefaultOf(AccountTitleFromNumber)},
    {R::SettingsWindow, ComputedDefaultOf(AccountTitleInSettingsWindow)},
    {R::MailerMenus, ComputedDefaultOf(AccountTitleZeroBased)},
    {R::ShellTray, NoDefault()},
    {R::Shell, NoDefault()},
};
// Shared by CHECK and STOPATLAST: absent means on for every reader except the settings window,
// which shows it off.
constexpr ReaderDefault kCHECK[] = {{R::Any, BoolDefault(true)},
                                    {R::SettingsWindow, BoolDefault(false)}};
// The settings window gets the text "25" for its field; every other reader gets the number 25.
constexpr ReaderDefault kSMTPPORT[] = {{R::Any, IntDefault(25)},
                                       {R::SettingsWindow, TextDefault("25")}};
// An absent key is a flag that is off, for the settings window as for the spool upload.
constexpr ReaderDefault kSMTPAuth[] = {{R::Any, BoolDefault(false)}, {R::SpoolUpload, NoDefault()}};
constexpr ReaderDefault kSpoolNone[] = {{R::Any, TextDefault("")}, {R::SpoolUpload, NoDefault()}};
constexpr ReaderDefault kREPLYADDRESS[] = {{R::Any, TextDefault("")},
                                           {R::BounceReport, NoDefault()}};

// The update server the version file, release notes and installer come from.
constexpr ReaderDefault kUpdateServer[] = {{R::Any, TextDefault("http://updates.corvex.example.org")}};
constexpr ReaderDefault kLangID[] = {{R::Any, TextDefault("English")}};
// Only the settings window gets a default (1); other readers see an absent key as empty.
constexpr ReaderDefault kScanOnStart[] = {{R::Any, NoDefault()}, {R::SettingsWindow, IntDefault(1)}};
constexpr ReaderDefault kWindowZeroShellNone[] = {{R::Any, NoDefault()},
                                                  {R::SettingsWindow, IntDefault(0)}};
constexpr ReaderDefault kBOUNCESUBJECT[] = {{R::Any, TextDefault("Failure Notice")}};
constexpr ReaderDefault kBOUNCEPREFIX[] = {{R::Any, TextDefault("MAILER-DAEMON@")}};
constexpr ReaderDefault kTrue[] = {{R::Any, BoolDefault(true)}};
constexpr ReaderDefault kMailTimeout[] = {{R::Any, IntDefault(30)},
                                          {R::SettingsWindow, TextDefault("30")}};
constexpr ReaderDefault kAge0[] = {{R::Any, IntDefault(30)}, {R::SettingsWindow, TextDefault("30")}};
constexpr ReaderDefault kAge1[] = {{R::Any, IntDefault(14)}, {R::SettingsWindow, TextDefault("14")}};
constexpr ReaderDefault kAge2[] = {{R::Any, IntDefault(1)}, {R::SettingsWindow, TextDefault("1")}};
// Only the UpdateOffTest entry sets the entry's third field, which the other entries leave at its
// default.
constexpr ReaderDefault kDisableAutoUpdateCheck[] = {
    {R::Any, NoDefault()},
    {R::UpdateCheck, BoolDefault(true)},
    {R::UpdateOffTest, BoolDefault(true), true},
};
constexpr ReaderDefault kFontSize[] = {{R::Any, IntDefault(8)}, {R::SettingsWindow, TextDefault("8")}};
constexpr ReaderDefault kMsgFontSize[] = {{R::Any, IntDefault(10)}};
constexpr ReaderDefault kNewFontName[] = {{R::Any, TextDefault("Arial")}};

constexpr ReaderDefault kMainWidth[] = {{R::Any, IntDefault(7668)}};
constexpr ReaderDefault kMainHeight[] = {{R::Any, IntDefault(7300)}};
constexpr ReaderDefault kMailerWidth[] = {{R::Any, IntDefault(9864)}};
constexpr ReaderDefault kMailerHeight[] = {{R::Any, IntDefault(8500)}};
constexpr ReaderDefault kTreeViewWidth[] = {{R::Any, IntDefault(2580)}};

constexpr ReaderDefault kSpamminess[] = {{R::Any, DoubleDefault(0.99)}};
constexpr ReaderDefault kSaveToSpamScore[] = {{R::Any, DoubleDefault(0.7)}};
constexpr ReaderDefault kHeaderWords[] = {{R::Any, IntDefault(12)}};
constexpr ReaderDefault kSpamWordCount[] = {{R::Any, IntDefault(2)}};
constexpr ReaderDefault kShortcut[] = {{R::Any, ComputedDefaultOf(ShortcutText)}};
constexpr ReaderDefault kProxyType[] = {{R::Any, IntDefault(1)}};
// The general reader gets a day serial string, while the update check gets the date text, both for
// seven days before now.
constexpr ReaderDefault kLastUpdateCheck[] = {{R::Any, ComputedDefaultOf(WeekAgoSerial)},
                                              {R::UpdateCheck, ComputedDefaultOf(WeekAgoText)}};
constexpr ReaderDefault kRemotePort[] = {{R::Any, IntDefault(25)}};
constexpr ReaderDefault kConnectTimeout[] = {{R::Any, IntDefault(10)}};
constexpr ReaderDefault kMessageTimeout[] = {{R::Any, IntDefault(60)}};
constexpr ReaderDefault kConnectRetry[] = {{R::Any, IntDefault(3)}};

constexpr ReaderDefault kMessageFolder[] = {{R::Any, ComputedDefaultOf(MessageFolderDefault)}};
constexpr ReaderDefault kProgramFolder[] = {{R::Any, ComputedDefaultOf(ProgramFolderDefault)}};
// The Tickets reader gets no default, so it can tell an absent folder from the program folder.
constexpr ReaderDefault kFilterFolder[] = {{R::Any, ComputedDefaultOf(ProgramFolderDefault)},
                                           {R::Tickets, NoDefault()}};
// Depends on MessageFolder in the same store, so a changed message folder moves the spam archive
// with it.
constexpr ReaderDefault kSpamFolder[] = {{R::Any, ComputedDefaultOf(SpamArchiveDefault)}};

// --- spellings --------------------------------------------------------------------------------

constexpr SV vUNAME[] = {"Uname"};
constexpr SV vSMTPPORT[] = {"SMTPPort"};
constexpr SV vSMTPAuth[] = {"SMTPAUTH"};
constexpr SV vSMTPUNAME[] = {"SMTPUname"};
constexpr SV vSMTPPWD[] = {"SMTPPwd"};
constexpr SV vREPLYADDRESS[] = {"ReplyAddress"};
constexpr SV vDISPLAYNAME[] = {"DisplayName"};
constexpr SV vEXCLUSIVE0[] = {"Exclusive0_"};
constexpr SV vEXCLUSIVE1[] = {"Exclusive1_"};
constexpr SV vSIGNATURE[] = {"Signature"};

// SKIPHINT_ expands to one slot per name, e.g. "SKIPHINT_MailerWindow".
constexpr SV kHintNames[] = {"MailerWindow", "ScannerWindow", "BayesWindow"};

// An unnumbered key with no other spellings or suffixes, in the main file unless another file is
// named.
constexpr Key Plain(SV name, Form form, std::span<const ReaderDefault> d, File file = File::Main) {
    return Key{name, file, form, Numbering::None, {}, d, {}};
}
// A key numbered per account, always in the main file.
constexpr Key Account(SV name, Form form, std::span<const ReaderDefault> d,
                      std::span<const SV> variants = {}) {
    return Key{name, File::Main, form, Numbering::Account, variants, d, {}};
}

}  // namespace

// Account keys.
const Key SERVER = Account("SERVER", Form::Text, kSERVER);
const Key UNAME = Account("UNAME", Form::Text, kEmptyText, vUNAME);
const Key PWD = Account("PWD", Form::Scrambled, kEmptyText);
const Key TITLE = Account("TITLE", Form::Text, kTITLE);
const Key CHECK = Account("CHECK", Form::Boolean, kCHECK);
const Key STOPATLAST = Account("STOPATLAST", Form::Boolean, kCHECK);
const Key SMTP = Account("SMTP", Form::Text, kEmptyText);
const Key SMTPPORT = Account("SMTPPORT", Form::Digits, kSMTPPORT, vSMTPPORT);
const Key SMTPAuth = Account("SMTPAuth", Form::Boolean, kSMTPAuth, vSMTPAuth);
const Key SMTPUNAME = Account("SMTPUNAME", Form::Text, kSpoolNone, vSMTPUNAME);
const Key SMTPPWD = Account("SMTPPWD", Form::Scrambled, kSpoolNone, vSMTPPWD);
const Key REPLYADDRESS = Account("REPLYADDRESS", Form::Text, kREPLYADDRESS, vREPLYADDRESS);
const Key DISPLAYNAME = Account("DISPLAYNAME", Form::Text, kEmptyText, vDISPLAYNAME);
// AccountUnderscore is expanded and matched like Account, so slot 2 is "EXCLUSIVE0_2".
const Key EXCLUSIVE0_ = Key{"EXCLUSIVE0_", File::Main, Form::Text, Numbering::AccountUnderscore,
                            vEXCLUSIVE0, kEmptyText, {}};
const Key EXCLUSIVE1_ = Key{"EXCLUSIVE1_", File::Main, Form::Text, Numbering::AccountUnderscore,
                            vEXCLUSIVE1, kEmptyText, {}};
// Shares its name with the numbered DISPLAYNAME, which Lookup tries first. "DISPLAYNAME3" matches
// the account key. Plain "DISPLAYNAME" has no digits after the base, so the account key rejects it
// and it lands here.
const Key DISPLAYNAME_Unnumbered = Plain("DISPLAYNAME", Form::Text, kEmptyText);

// Settings window.
const Key langID = Plain("langID", Form::Text, kLangID);
const Key ScanOnStart = Plain("ScanOnStart", Form::CheckState, kScanOnStart);
const Key RetrieveOnStart = Plain("RetrieveOnStart", Form::CheckState, kWindowZeroShellNone);
const Key DisableReadOnServer = Plain("DisableReadOnServer", Form::CheckState, kWindowZeroShellNone);
const Key DELAY = Plain("DELAY", Form::Digits, kZero);
const Key AUTODELETE = Plain("AUTODELETE", Form::CheckState, kZero);
const Key AUDIO = Plain("AUDIO", Form::CheckState, kZero);
const Key STARTMIN = Plain("STARTMIN", Form::CheckState, kWindowZeroShellNone);
const Key DELETEONRETRIEVE = Plain("DELETEONRETRIEVE", Form::CheckState, kZero);
const Key BOUNCESUBJECT = Plain("BOUNCESUBJECT", Form::Text, kBOUNCESUBJECT);
const Key BOUNCEPREFIX = Plain("BOUNCEPREFIX", Form::Text, kBOUNCEPREFIX);
const Key ShowScannerFirst = Plain("ShowScannerFirst", Form::Boolean, kTrue);
const Key MaxMailSize = Plain("MaxMailSize", Form::Digits, kZero);
const Key MailTimeout = Plain("MailTimeout", Form::Number, kMailTimeout);
const Key Age0 = Plain("Age0", Form::Digits, kAge0);
const Key Age1 = Plain("Age1", Form::Digits, kAge1);
const Key Age2 = Plain("Age2", Form::Digits, kAge2);
const Key DisableAutoUpdateCheck = Plain("DisableAutoUpdateCheck", Form::Boolean, kDisableAutoUpdateCheck);
const Key FontSize = Plain("FontSize", Form::Digits, kFontSize);
const Key MsgFontSize = Plain("MsgFontSize", Form::Digits, kMsgFontSize);
const Key NewFontName = Plain("NewFontName", Form::Text, kNewFontName);

// Window sizes and layout.
const Key MainWidth = Plain("MainWidth", Form::Number, kMainWidth);
const Key MainHeight = Plain("MainHeight", Form::Number, kMainHeight);
// Where a window stood (twips from the desktop's top left): a window opens there again.
const Key MainLeft = Plain("MainLeft", Form::Number, kNone);
const Key MainTop = Plain("MainTop", Form::Number, kNone);
const Key MailerLeft = Plain("MailerLeft", Form::Number, kNone);
const Key MailerTop = Plain("MailerTop", Form::Number, kNone);
const Key MainWindowState = Plain("MainWindowState", Form::WindowState, kZero);
const Key MailerWindowState = Plain("MailerWindowState", Form::WindowState, kZero);
const Key MailerWidth = Plain("MailerWidth", Form::Number, kMailerWidth);
const Key MailerHeight = Plain("MailerHeight", Form::Number, kMailerHeight);
const Key TreeViewWidth = Plain("TreeViewWidth", Form::Number, kTreeViewWidth);
const Key TreeViewHeight = Plain("TreeViewHeight", Form::Number, kZero);
const Key ListViewHeight = Plain("ListViewHeight", Form::Number, kZero);
const Key MessageViewHeight = Plain("MessageViewHeight", Form::Number, kZero);
const Key ServerListHeight = Plain("ServerListHeight", Form::Number, kZero);
const Key MLR_ICONWIDTH = Plain("MLR_ICONWIDTH", Form::Number, kGiven);
const Key MLR_SIZEWIDTH = Plain("MLR_SIZEWIDTH", Form::Number, kGiven);
const Key MLR_FROMWIDTH = Plain("MLR_FROMWIDTH", Form::Number, kGiven);
const Key MLR_SUBJECTWIDTH = Plain("MLR_SUBJECTWIDTH", Form::Number, kGiven);
const Key MLR_SENTWIDTH = Plain("MLR_SENTWIDTH", Form::Number, kGiven);
const Key MLR_RECVWIDTH = Plain("MLR_RECVWIDTH", Form::Number, kGiven);

// Other keys.
const Key CMSMODE = Plain("CMSMODE", Form::Boolean, kFalse);
const Key NoCache = Plain("NoCache", Form::Boolean, kFalse);
const Key Tweaks = Plain("Tweaks", Form::Boolean, kFalse);
const Key SpamCount = Plain("SpamCount", Form::Number, kZero);
const Key Spamminess = Plain("Spamminess", Form::Number, kSpamminess);
const Key SaveToSpamScore = Plain("SaveToSpamScore", Form::Number, kSaveToSpamScore);
const Key HeaderWords = Plain("HeaderWords", Form::Integer, kHeaderWords);
const Key SpamWordCount = Plain("SpamWordCount", Form::Integer, kSpamWordCount);
// Digit numbering gives ten slots, "Shortcut_0" to "Shortcut_9".
const Key Shortcut_ = Key{"Shortcut_", File::Main, Form::Text, Numbering::Digit, {}, kShortcut, {}};
const Key MergeDataFile = Plain("MergeDataFile", Form::Text, kEmptyText);
const Key MergeTemplateFile = Plain("MergeTemplateFile", Form::Text, kEmptyText);
const Key DontShowSystrayWarning = Plain("DontShowSystrayWarning", Form::Boolean, kFalse);
// Slots come from kHintNames rather than numbers.
const Key SKIPHINT_ = Key{"SKIPHINT_", File::Main, Form::Boolean, Numbering::Named, {}, kFalse, kHintNames};
const Key ZorbelLastCleared = Plain("ZorbelLastCleared", Form::Day, kNone);
const Key ProxyType = Plain("ProxyType", Form::Integer, kProxyType);
const Key ProxyServer = Plain("ProxyServer", Form::Text, kEmptyText);
const Key ProxyPort = Plain("ProxyPort", Form::Text, kEmptyText);
const Key ProxyUser = Plain("ProxyUser", Form::Text, kEmptyText);
const Key ProxyPwd = Plain("ProxyPwd", Form::Scrambled, kEmptyText);
const Key LastUpdateCheck = Plain("LastUpdateCheck", Form::Day, kLastUpdateCheck);
const Key UpdateServer = Plain("UpdateServer", Form::Text, kUpdateServer);
const Key RemotePort = Plain("RemotePort", Form::Integer, kRemotePort);
const Key ConnectTimeout = Plain("ConnectTimeout", Form::Integer, kConnectTimeout);
const Key MessageTimeout = Plain("MessageTimeout", Form::Integer, kMessageTimeout);
const Key ConnectRetry = Plain("ConnectRetry", Form::Integer, kConnectRetry);
const Key EncodeType = Plain("EncodeType", Form::Integer, kZero);
const Key UseAuthentication = Plain("UseAuthentication", Form::Boolean, kFalse);
const Key DefaultsSet = Plain("DefaultsSet", Form::Boolean, kNone);

// Older keys of the main file.
const Key Main_MessageFolder = Plain("MessageFolder", Form::FolderPath, kNone);
const Key Main_DataFolder = Plain("DataFolder", Form::FolderPath, kNone);
const Key Main_FilterFolder = Plain("FilterFolder", Form::FolderPath, kNone);
// The spam classifier still reads this one; its default is the message store + "/SpamBayes/".
const Key Main_SpamFolder = Plain("SpamFolder", Form::FolderPath, kGiven);
const Key Main_ImportMailStore = Plain("ImportMailStore", Form::FolderPath, kNone);
// A main-file key built by hand so it can carry its one other spelling.
const Key SIGNATURE = Key{"SIGNATURE", File::Main, Form::Text, Numbering::None, vSIGNATURE, kEmptyText, {}};

// Paths file.
const Key MessageFolder = Plain("MessageFolder", Form::FolderPath, kMessageFolder, File::Paths);
const Key DataFolder = Plain("DataFolder", Form::FolderPath, kProgramFolder, File::Paths);
const Key FilterFolder = Plain("FilterFolder", Form::FolderPath, kFilterFolder, File::Paths);
const Key SpamFolder = Plain("SpamFolder", Form::FolderPath, kSpamFolder, File::Paths);
const Key ImportMailStore = Plain("ImportMailStore", Form::FolderPath, kEmptyText, File::Paths);

// ---------------------------------------------------------------------------------------------

Slot::Slot(const Key& k) : key(&k), name(k.name), number(-1) {}

// The number is written in decimal after the base, so TITLE(2) is "TITLE2" with number 2.
Slot Key::operator()(int n) const {
    return Slot(this, std::string(name) + std::to_string(n), n);
}

// Suffix slots carry number -1, like unnumbered slots.
Slot Key::operator()(std::string_view suffix) const {
    return Slot(this, std::string(name) + std::string(suffix), -1);
}

// The table must not be empty. With no entry for the reader, the first entry applies, which in
// every table here is the Any entry.
const ReaderDefault& Key::DefaultFor(Reader reader) const {
    for (const ReaderDefault& d : defaults)
        if (d.reader == reader) return d;
    return defaults.front();
}

// Order matters to Lookup, where the first key that matches wins, as with the two DISPLAYNAME
// keys.
std::span<const Key* const> AllKeys() {
    static const Key* const all[] = {
        &SERVER, &UNAME, &PWD, &TITLE, &CHECK, &STOPATLAST, &SMTP, &SMTPPORT, &SMTPAuth,
        &SMTPUNAME, &SMTPPWD, &REPLYADDRESS, &DISPLAYNAME, &EXCLUSIVE0_, &EXCLUSIVE1_,
        &DISPLAYNAME_Unnumbered,
        &langID, &ScanOnStart, &RetrieveOnStart, &DisableReadOnServer, &DELAY, &AUTODELETE, &AUDIO,
        &STARTMIN, &DELETEONRETRIEVE, &BOUNCESUBJECT, &BOUNCEPREFIX, &ShowScannerFirst,
        &MaxMailSize, &MailTimeout, &Age0, &Age1, &Age2, &DisableAutoUpdateCheck, &FontSize,
        &MsgFontSize, &NewFontName,
        &MainWidth, &MainHeight, &MainLeft, &MainTop, &MailerLeft, &MailerTop, &MainWindowState, &MailerWindowState, &MailerWidth,
        &MailerHeight, &TreeViewWidth, &TreeViewHeight, &ListViewHeight, &MessageViewHeight,
        &ServerListHeight, &MLR_ICONWIDTH, &MLR_SIZEWIDTH, &MLR_FROMWIDTH, &MLR_SUBJECTWIDTH,
        &MLR_SENTWIDTH, &MLR_RECVWIDTH,
        &CMSMODE, &NoCache, &Tweaks, &SpamCount, &Spamminess, &SaveToSpamScore, &HeaderWords,
        &SpamWordCount, &Shortcut_, &MergeDataFile, &MergeTemplateFile, &DontShowSystrayWarning,
        &SKIPHINT_, &ZorbelLastCleared, &ProxyType, &ProxyServer, &ProxyPort, &ProxyUser,
        &ProxyPwd, &LastUpdateCheck, &UpdateServer, &RemotePort, &ConnectTimeout, &MessageTimeout,
        &ConnectRetry, &EncodeType, &UseAuthentication, &DefaultsSet,
        &Main_MessageFolder, &Main_DataFolder, &Main_FilterFolder, &Main_SpamFolder,
        &Main_ImportMailStore, &SIGNATURE,
        &MessageFolder, &DataFolder, &FilterFolder, &SpamFolder, &ImportMailStore,
    };
    return all;
}

// Account keys give kAccountCount slots numbered from 0, digit keys give ten, and named keys give
// one per suffix.
std::vector<Slot> ExpandSlots(const Key& key) {
    std::vector<Slot> out;
    switch (key.numbering) {
    case Numbering::None: out.emplace_back(key); break;
    case Numbering::Account:
    case Numbering::AccountUnderscore:
        for (int n = 0; n < kAccountCount; ++n) out.push_back(key(n));
        break;
    case Numbering::Digit:
        for (int d = 0; d <= 9; ++d) out.push_back(key(d));
        break;
    case Numbering::Named:
        for (SV s : key.suffixes) out.push_back(key(s));
        break;
    }
    return out;
}

namespace {
// Does `name` (any case) consist of `base` followed by the numbering of `key`? Gives the slot.
bool MatchKey(const Key& key, SV base, SV name, Slot& out) {
    // The base is compared without regard to case, so "server3" matches SERVER.
    if (name.size() < base.size() || !EqualsNoCase(name.substr(0, base.size()), base)) return false;
    SV rest = name.substr(base.size());
    switch (key.numbering) {
    case Numbering::None:
        if (!rest.empty()) return false;
        out = Slot(key);
        return true;
    case Numbering::Account:
    case Numbering::AccountUnderscore:
    case Numbering::Digit: {
        // One or two digits only. For key SMTP and the name "SMTPPORT3", the rest "PORT3" fails
        // here, leaving SMTPPORT to match.
        if (rest.empty() || rest.size() > 2) return false;
        if (!std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        // "03" is refused so that each slot has exactly one name; "0" alone is accepted.
        if (rest.size() == 2 && rest[0] == '0') return false;   // no leading zeros
        int n = std::stoi(std::string(rest));
        // A number past the last account or past 9 matches nothing, so an entry such as
        // "Shortcut_10" belongs to no key.
        int limit = key.numbering == Numbering::Digit ? 9 : kAccountCount - 1;
        if (n > limit) return false;
        out = key(n);
        return true;
    }
    case Numbering::Named:
        // Suffixes also match in any case, and the slot takes the catalogue's spelling of the
        // suffix.
        for (SV s : key.suffixes)
            if (EqualsNoCase(rest, s)) {
                out = key(s);
                return true;
            }
        return false;
    }
    return false;
}
}  // namespace

Slot Lookup(std::string_view name, File file) {
    // Where one base begins another (SMTP, SMTPPORT), the shorter one cannot match the longer name:
    // what follows it ("PORT3") is not an account number.
    for (const Key* key : AllKeys()) {
        // Keys of the other file are skipped, so same-named keys in the main and paths files do
        // not collide.
        if (key->file != file) continue;
        Slot s;
        if (MatchKey(*key, key->name, name, s)) return s;
        for (SV v : key->variants)
            if (MatchKey(*key, v, name, s)) return s;
    }
    // A default-constructed Slot means the name belongs to no key of this file.
    return {};
}

namespace {
std::string BesideProgram(const char* fileName) {
    // ResolvePath finds a file of that name in another letter case, so "corvex.ini" written by an
    // older version is the same file as "Corvex.ini".
    return platform::ResolvePath(platform::ProgramFolder() + "/" + fileName);
}
}  // namespace

// The main file is the one that holds the scrambled passwords.
std::string MainSettingsFile() { return BesideProgram("Corvex.ini"); }
std::string PathsSettingsFile() { return BesideProgram("Paths.ini"); }

}  // namespace keys
