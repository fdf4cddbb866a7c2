#pragma once
// The catalogue of every key of the main settings file (Corvex.ini) and the paths file (Paths.ini).
//
// Each key is one entry here with its value form and the default that each of its readers passes;
// code reads and writes a key through its entry (SettingsAccess.h), never through a string literal
// with a default of its own. Where readers of one key pass different defaults, each reader names
// itself (Reader) and gets its own; a reader that is not listed gets the entry's general default.
//
// Per-account keys are entries too: keys::SERVER(n) is the key SERVERn for account n (0 to 19).
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class cSHAREDSettings;

namespace keys {

inline constexpr int kAccountCount = 20;   // accounts are numbered 0 to 19

enum class File { Main, Paths };

// How the writers hand the value to the store.
enum class Form {
    Text,         // kept exactly as typed
    Digits,       // text of digits
    CheckState,   // 0 (clear) or 1 (ticked)
    Boolean,      // kept as -1 or 0; any non-zero value reads as true
    Integer,
    Number,       // integer or floating point
    WindowState,  // 0 normal, 1 minimised, 2 maximised
    Day,          // a day serial number (or, for LastUpdateCheck, a date text)
    FolderPath,
    Scrambled,    // passes through the password scrambler both ways
};

// The parts of the program that read keys with defaults of their own.
enum class Reader {
    Any,              // every reader the entry does not list separately
    SettingsWindow,
    Pop3Client,
    SmtpSetup,        // SMTP client set-up and connection
    SpoolUpload,
    Shell,            // start-up, timers, server-mail list, account dispatch
    ShellMenus,       // the scanner window's account menus and cached-mail rescan
    ShellTray,        // the tray tip and the start-up's account titles
    BounceReport,
    MailerMenus,      // the mailer window's account menus
    Mailer,           // mailer window loading, panes and folder colours
    Populator,        // the message list's row colours
    Filters,          // filter engine and spam classifier
    MessageWindow,
    UpdateCheck,      // the updater's window and check
    UpdateOffTest,    // the updater's test whether automatic checks are off
    UpdateScheduler,
    Tickets,
};

struct Slot;
// A default that depends on the store, the account number or the program folder.
using ComputedDefault = std::string (*)(const cSHAREDSettings& store, const Slot& slot);

struct Default {
    enum class Kind {
        None,      // read without a default: an empty value (0, "", false)
        Text,
        Integer,
        Double,
        Boolean,
        Computed,  // text made by `computed`
        Given,     // the reader passes it (a column's designed width, the message-store root)
    };
    Kind kind = Kind::None;
    std::string_view text{};
    double number = 0;
    ComputedDefault computed = nullptr;
};

constexpr Default NoDefault() { return {}; }
constexpr Default TextDefault(std::string_view t) { return {Default::Kind::Text, t, 0, nullptr}; }
constexpr Default IntDefault(long v) { return {Default::Kind::Integer, {}, double(v), nullptr}; }
constexpr Default DoubleDefault(double v) { return {Default::Kind::Double, {}, v, nullptr}; }
constexpr Default BoolDefault(bool v) { return {Default::Kind::Boolean, {}, v ? 1.0 : 0.0, nullptr}; }
constexpr Default ComputedDefaultOf(ComputedDefault f) { return {Default::Kind::Computed, {}, 0, f}; }
constexpr Default GivenDefault() { return {Default::Kind::Given, {}, 0, nullptr}; }

struct ReaderDefault {
    Reader reader;
    Default value;
    bool zeroMeansDefault = false;   // the read that also gives the default for a stored 0 or false
};

// How a key's name continues after its base.
enum class Numbering {
    None,
    Account,            // SERVER0 .. SERVER19
    AccountUnderscore,  // EXCLUSIVE0_0 .. EXCLUSIVE0_19: the base already ends in '_'
    Digit,              // Shortcut_0 .. Shortcut_9
    Named,              // SKIPHINT_MailerWindow ...: a name from `suffixes`
};

struct Key {
    std::string_view name;                     // as the main writer spells it
    File file = File::Main;
    Form form = Form::Text;
    Numbering numbering = Numbering::None;
    std::span<const std::string_view> variants{};   // other spellings readers use for the same key
    std::span<const ReaderDefault> defaults{};      // the first entry is the general (Reader::Any) one
    std::span<const std::string_view> suffixes{};   // Numbering::Named only

    // The concrete key of account / digit n.
    Slot operator()(int n) const;
    // The concrete key for a named suffix.
    Slot operator()(std::string_view suffix) const;

    // The reader's default as listed (the general one when the reader is not listed).
    const ReaderDefault& DefaultFor(Reader reader) const;
};

// One concrete key: an entry with its number or suffix applied.
struct Slot {
    const Key* key = nullptr;
    std::string name;   // the full key name, e.g. "SERVER3"
    int number = -1;    // account number or digit; -1 when the key has none

    Slot() = default;
    Slot(const Key& k);  // a key without numbering
    Slot(const Key* k, std::string n, int num) : key(k), name(std::move(n)), number(num) {}
    bool valid() const { return key != nullptr; }
};

// Every catalogue entry, in catalogue order.
std::span<const Key* const> AllKeys();
// Every concrete key an entry stands for (twenty for an account key, ten for a digit key ...).
std::vector<Slot> ExpandSlots(const Key& key);
// The catalogue entry of a key name of that file in any letter case and spelling ("smtpauth7",
// "Exclusive1_3"); an empty slot (key == nullptr) when the name is not in the catalogue.
Slot Lookup(std::string_view name, File file = File::Main);

// The settings files, beside the program. An existing file of that name in another letter case is
// the file meant, so every writer and reader reaches the one file.
std::string MainSettingsFile();
std::string PathsSettingsFile();

// ---------------------------------------------------------------------------------------------
// The catalogue.

// Account keys (n = 0 to 19).
extern const Key SERVER, UNAME, PWD, TITLE, CHECK, STOPATLAST, SMTP, SMTPPORT, SMTPAuth, SMTPUNAME,
    SMTPPWD, REPLYADDRESS, DISPLAYNAME, EXCLUSIVE0_, EXCLUSIVE1_;
// DISPLAYNAME without an account number (read, never written).
extern const Key DISPLAYNAME_Unnumbered;

// Edited in the settings window.
extern const Key langID, ScanOnStart, RetrieveOnStart, DisableReadOnServer, DELAY, AUTODELETE, AUDIO,
    STARTMIN, DELETEONRETRIEVE, BOUNCESUBJECT, BOUNCEPREFIX, ShowScannerFirst, MaxMailSize,
    MailTimeout, Age0, Age1, Age2, DisableAutoUpdateCheck, FontSize, MsgFontSize, NewFontName;

// Window sizes and layout (twips).
extern const Key MainWidth, MainHeight, MainLeft, MainTop, MailerLeft, MailerTop, MainWindowState, MailerWindowState, MailerWidth,
    MailerHeight, TreeViewWidth, TreeViewHeight, ListViewHeight, MessageViewHeight,
    ServerListHeight, MLR_ICONWIDTH, MLR_SIZEWIDTH, MLR_FROMWIDTH, MLR_SUBJECTWIDTH,
    MLR_SENTWIDTH, MLR_RECVWIDTH;

// Other keys of the main file.
extern const Key CMSMODE, NoCache, Tweaks, SpamCount, Spamminess, SaveToSpamScore, HeaderWords,
    SpamWordCount, Shortcut_, MergeDataFile, MergeTemplateFile, DontShowSystrayWarning, SKIPHINT_,
    ZorbelLastCleared, ProxyType, ProxyServer, ProxyPort, ProxyUser, ProxyPwd, LastUpdateCheck, UpdateServer,
    RemotePort, ConnectTimeout, MessageTimeout, ConnectRetry, EncodeType, UseAuthentication,
    DefaultsSet;

// Keys of older versions still found in main files; the start-up moves or removes them.
extern const Key Main_MessageFolder, Main_DataFolder, Main_FilterFolder, Main_SpamFolder,
    Main_ImportMailStore, SIGNATURE;

// Keys of the paths file.
extern const Key MessageFolder, DataFolder, FilterFolder, SpamFolder, ImportMailStore;

// Text that names reminder-alert keys the scanner window clears once a day (matched with case).
inline constexpr std::string_view kZorbelAlertMarker = "ZORBELALERT_";

}  // namespace keys
