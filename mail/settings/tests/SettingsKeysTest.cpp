/*
 * Tests the settings key catalogue. It checks per-reader defaults from an empty store and walks
 * every catalogue key and its expanded slots. It checks name lookup in any spelling, loading a
 * hand-written main settings file whose keys are in mixed case and whose values carry blanks, and
 * typed reads that fail as a type mismatch instead of throwing. Saving is checked to keep
 * passwords scrambled and the file readable by its owner only. The TempFolder's path serves as the
 * program folder, as the folder defaults and MainSettingsFile show.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDate>
#include <QDateTime>

#include "mail/settings/SettingsAccess.h"
#include "mail/settings/SettingsKeys.h"
#include "platform/Clock.h"
#include "shared/cSHAREDSettings.h"
#include "testing/TempFolder.h"

using keys::Reader;
using testing_support::TempFolder;

namespace {

// Returns only the permission bits; a failed stat gives 0, so a missing file fails the 0600
// checks.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

// One expected default: the slot, the reader that reads it, and the value as text.
struct ExpectedDefault {
    keys::Slot slot;
    Reader reader;
    const char* text;   // the default as text
    bool empty;         // the read gives an empty value (a read without a default)
};

}  // namespace

// Each reader keeps the default listed for it, also where readers of one key disagree.
TEST(SettingsKeys, EmptyStoreGivesEachReadersDefault) {
    TempFolder dir(true);
    // Fixes the clock so that the day-based default of LastUpdateCheck is known; it is cleared at
    // the end of the test.
    platform::SetFixedNow(QDateTime(QDate(2024, 3, 10), QTime(12, 0)));
    cSHAREDSettings store;
    const std::string prog = dir.path();

    // Readers of one key can disagree. TITLE(3) gives "Account 4" (number plus one) to most
    // readers, "Account 3" to the mailer menus, and no value to the shell and tray. SERVER(4)
    // gives empty text to some readers and an empty value to others.
    const ExpectedDefault table[] = {
        {keys::SERVER(4), Reader::SettingsWindow, "", false},
        {keys::SERVER(4), Reader::Shell, "", true},
        {keys::SERVER(4), Reader::ShellMenus, "", true},
        {keys::SERVER(4), Reader::ShellTray, "", true},
        {keys::SERVER(4), Reader::Pop3Client, "", false},
        {keys::TITLE(3), Reader::SettingsWindow, "Account 4", false},
        {keys::TITLE(3), Reader::Pop3Client, "Account 4", false},
        {keys::TITLE(3), Reader::ShellMenus, "Account 4", false},
        {keys::TITLE(3), Reader::MailerMenus, "Account 3", false},
        {keys::TITLE(3), Reader::ShellTray, "", true},
        {keys::TITLE(3), Reader::Shell, "", true},
        {keys::CHECK(0), Reader::Pop3Client, "True", false},
        {keys::CHECK(0), Reader::SettingsWindow, "False", false},
        {keys::STOPATLAST(19), Reader::Pop3Client, "True", false},
        {keys::STOPATLAST(19), Reader::SettingsWindow, "False", false},
        {keys::SMTPPORT(2), Reader::SmtpSetup, "25", false},
        {keys::SMTPPORT(2), Reader::SettingsWindow, "25", false},
        {keys::SMTPAuth(2), Reader::SettingsWindow, "False", false},
        {keys::SMTPAuth(2), Reader::SpoolUpload, "", true},
        {keys::SMTPUNAME(2), Reader::SpoolUpload, "", true},
        {keys::REPLYADDRESS(1), Reader::BounceReport, "", true},
        {keys::EXCLUSIVE1_(7), Reader::Any, "", false},
        {keys::langID, Reader::Any, "English", false},
        {keys::ScanOnStart, Reader::SettingsWindow, "1", false},
        {keys::ScanOnStart, Reader::Shell, "", true},
        {keys::BOUNCESUBJECT, Reader::Any, "Failure Notice", false},
        {keys::BOUNCEPREFIX, Reader::Any, "MAILER-DAEMON@", false},
        {keys::ShowScannerFirst, Reader::Shell, "True", false},
        {keys::MailTimeout, Reader::SettingsWindow, "30", false},
        {keys::MailTimeout, Reader::Pop3Client, "30", false},
        {keys::Age0, Reader::SettingsWindow, "30", false},
        {keys::Age1, Reader::Mailer, "14", false},
        {keys::Age2, Reader::Populator, "1", false},
        {keys::DisableAutoUpdateCheck, Reader::SettingsWindow, "", true},
        {keys::DisableAutoUpdateCheck, Reader::UpdateCheck, "True", false},
        {keys::FontSize, Reader::SettingsWindow, "8", false},
        {keys::MsgFontSize, Reader::MessageWindow, "10", false},
        {keys::NewFontName, Reader::MessageWindow, "Arial", false},
        {keys::MainWidth, Reader::Shell, "7668", false},
        {keys::MailerHeight, Reader::Mailer, "8500", false},
        {keys::TreeViewWidth, Reader::Mailer, "2580", false},
        {keys::ServerListHeight, Reader::Mailer, "0", false},
        {keys::Spamminess, Reader::Filters, "0.99", false},
        {keys::SaveToSpamScore, Reader::Filters, "0.7", false},
        {keys::HeaderWords, Reader::Filters, "12", false},
        {keys::Shortcut_(7), Reader::MessageWindow, "Shortcut 7", false},
        {keys::SKIPHINT_("BayesWindow"), Reader::Shell, "False", false},
        {keys::ZorbelLastCleared, Reader::Shell, "", true},
        {keys::ProxyType, Reader::Any, "1", false},
        {keys::LastUpdateCheck, Reader::UpdateCheck, "03/Mar/2024", false},
        {keys::RemotePort, Reader::SmtpSetup, "25", false},
        {keys::ConnectTimeout, Reader::SmtpSetup, "10", false},
        {keys::MessageTimeout, Reader::SmtpSetup, "60", false},
        {keys::ConnectRetry, Reader::SmtpSetup, "3", false},
        {keys::FilterFolder, Reader::Tickets, "", true},
    };
    for (const ExpectedDefault& e : table) {
        SCOPED_TRACE(e.slot.name + " reader " + std::to_string(int(e.reader)));
        // The empty flag and the text are checked separately, because an empty string and an
        // absent value both show as "".
        Variant v = keys::Get(store, e.slot, e.reader);
        EXPECT_EQ(v.isEmpty(), e.empty);
        EXPECT_EQ(v.toString(), e.text);
    }

    // Defaults made from the program folder and the day.
    EXPECT_EQ(keys::GetText(store, keys::MessageFolder).value(), prog + "/Messages");
    EXPECT_EQ(keys::GetText(store, keys::DataFolder).value(), prog);
    EXPECT_EQ(keys::GetText(store, keys::FilterFolder).value(), prog);
    EXPECT_EQ(keys::GetText(store, keys::SpamFolder).value(), prog + "/Messages/SpamBayes");
    // This reader gets the stored-day form as a serial number for the day a week before the fixed
    // day.
    EXPECT_EQ(keys::GetLong(store, keys::LastUpdateCheck, Reader::UpdateScheduler).value(),
              keys::DaySerial(QDate(2024, 3, 3)));
    EXPECT_EQ(keys::DaySerial(QDate(1900, 1, 1)), 2);   // the serials the stored day keys count
    // Readers that supply the default themselves.
    EXPECT_EQ(keys::GetLong(store, keys::MLR_FROMWIDTH, Reader::Mailer, Variant(2400)).value(), 2400);
    platform::SetFixedNow(std::nullopt);
}

// Walking the whole catalogue: every concrete key reads back its reader's default from an empty
// store, and typed reads of the declared form convert it (or fail as a type mismatch, never throw).
TEST(SettingsKeys, EveryCatalogueKeyReadsFromAnEmptyStore) {
    TempFolder dir(true);
    cSHAREDSettings store;
    int slotCount = 0;
    for (const keys::Key* key : keys::AllKeys()) {
        // Every catalogue key must list at least one reader default.
        ASSERT_FALSE(key->defaults.empty()) << key->name;
        for (const keys::Slot& slot : keys::ExpandSlots(*key)) {
            ++slotCount;
            for (const keys::ReaderDefault& rd : key->defaults) {
                SCOPED_TRACE(slot.name);
                // DefaultValue is the reference: Get from an empty store must give the same text
                // and the same emptiness for each reader, with 100 as the caller's fallback.
                Variant want = keys::DefaultValue(store, slot, rd.reader, Variant(100));
                Variant got = keys::Get(store, slot, rd.reader, Variant(100));
                EXPECT_EQ(got.toString(), want.toString());
                EXPECT_EQ(got.isEmpty(), want.isEmpty());
                switch (key->form) {
                case keys::Form::Boolean:
                    // A text default, such as an empty string, can't be read as a boolean, so the
                    // typed read is checked only for non-text defaults.
                    if (!want.isString()) { EXPECT_TRUE(keys::GetBool(store, slot, rd.reader).ok()); }
                    break;
                case keys::Form::Integer:
                case keys::Form::Number:
                case keys::Form::CheckState:
                case keys::Form::WindowState:
                case keys::Form::Digits:
                    EXPECT_TRUE(keys::GetNumber(store, slot, rd.reader, Variant(100)).ok());
                    break;
                default: EXPECT_TRUE(keys::GetText(store, slot, rd.reader).ok()); break;
                }
            }
        }
    }
    // Twenty slotCount for each of the fifteen account keys at least.
    EXPECT_GT(slotCount, 15 * 20);
}

TEST(SettingsKeys, LookupFindsEveryCatalogueNameInAnySpelling) {
    struct Case {
        const char* name;
        const keys::Key* key;   // nullptr: not a catalogue key
        int number;
    };
    // Numbers run from 0 to 19 without leading zeros, and a numbered key written without its
    // number is not found. Shortcut_ takes one digit only, and SKIPHINT_ accepts only known window
    // names. Unnumbered keys report number -1.
    const Case cases[] = {
        {"server0", &keys::SERVER, 0},
        {"SERVER19", &keys::SERVER, 19},
        {"SERVER20", nullptr, 0},
        {"SERVER01", nullptr, 0},
        {"SERVER", nullptr, 0},
        {"smtpauth7", &keys::SMTPAuth, 7},
        {"SMTPAUTH7", &keys::SMTPAuth, 7},
        {"SMTPPort12", &keys::SMTPPORT, 12},
        {"SMTPPwd3", &keys::SMTPPWD, 3},
        {"SMTP3", &keys::SMTP, 3},
        {"Uname5", &keys::UNAME, 5},
        {"Exclusive1_3", &keys::EXCLUSIVE1_, 3},
        {"EXCLUSIVE0_19", &keys::EXCLUSIVE0_, 19},
        {"DisplayName", &keys::DISPLAYNAME_Unnumbered, -1},
        {"DISPLAYNAME2", &keys::DISPLAYNAME, 2},
        {"shortcut_9", &keys::Shortcut_, 9},
        {"Shortcut_10", nullptr, 0},
        {"skiphint_scannerwindow", &keys::SKIPHINT_, -1},
        {"SKIPHINT_Other", nullptr, 0},
        {"LANGID", &keys::langID, -1},
        {"Signature", &keys::SIGNATURE, -1},
        {"MessageFolder", &keys::Main_MessageFolder, -1},
        {"ZORBELALERT_1", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keys::Slot s = keys::Lookup(c.name);
        EXPECT_EQ(s.key, c.key);
        if (c.key) { EXPECT_EQ(s.number, c.number); }
    }
}

// A main settings file written by hand, in whatever case its writers used, reads back through
// the catalogue: an older lower-case file name is the file meant, and key case does not matter.
TEST(SettingsKeys, HandWrittenMixedCaseFileReadsThroughTheCatalogue) {
    TempFolder dir(true);
    // Values keep their blanks where the key holds text, while numeric and boolean values are read
    // past their blanks. ReplyAddress keeps everything after the first comma.
    dir.write("corvex.ini",
              "server0,pop.example.com\r\n"
              "Uname0, bob \r\n"
              "Title0,Home\r\n"
              "check0,0 \r\n"
              "StopAtLast0,true\r\n"
              "SmtpAuth3,-1 \r\n"
              "smtpauth4,FALSE\r\n"
              "SMTPPort3, 587 \r\n"
              "ReplyAddress0,bob@example.com, Bob\r\n"
              "exclusive1_5,me@example.com\r\n"
              "shortcut_3,Kind regards\r\n"
              "skiphint_mailerwindow,-1 \r\n"
              "MAILTIMEOUT, 45 \r\n"
              "spamminess, .95 \r\n"
              "DisableAutoUpdateCheck, 0 \r\n"
              "SMTPAuth5,maybe\r\n");
    // The lower-case file name already on disk is the one taken as the main settings file.
    EXPECT_EQ(keys::MainSettingsFile(), dir.path() + "/corvex.ini");

    cSHAREDSettings store;
    keys::LoadMainSettings(store);
    EXPECT_EQ(keys::GetText(store, keys::SERVER(0)).value(), "pop.example.com");
    // Text values keep their surrounding blanks.
    EXPECT_EQ(keys::GetText(store, keys::UNAME(0)).value(), " bob ");
    EXPECT_EQ(keys::GetText(store, keys::TITLE(0), Reader::MailerMenus).value(), "Home");
    EXPECT_EQ(keys::GetText(store, keys::TITLE(0), Reader::SettingsWindow).value(), "Home");
    EXPECT_FALSE(keys::GetBool(store, keys::CHECK(0), Reader::Pop3Client).value());
    EXPECT_TRUE(keys::GetBool(store, keys::STOPATLAST(0), Reader::SettingsWindow).value());
    EXPECT_TRUE(keys::GetBool(store, keys::SMTPAuth(3), Reader::SpoolUpload).value());
    EXPECT_FALSE(keys::GetBool(store, keys::SMTPAuth(4), Reader::SettingsWindow).value());
    EXPECT_EQ(keys::GetLong(store, keys::SMTPPORT(3), Reader::SmtpSetup).value(), 587);
    // Only the first comma separates the name from the value, so the rest of the line, comma
    // included, is the value.
    EXPECT_EQ(keys::GetText(store, keys::REPLYADDRESS(0)).value(), "bob@example.com, Bob");
    EXPECT_EQ(keys::GetText(store, keys::EXCLUSIVE1_(5)).value(), "me@example.com");
    EXPECT_EQ(keys::GetText(store, keys::Shortcut_(3)).value(), "Kind regards");
    // No Shortcut_4 line is in the file, so its default text is read.
    EXPECT_EQ(keys::GetText(store, keys::Shortcut_(4)).value(), "Shortcut 4");
    EXPECT_TRUE(keys::GetBool(store, keys::SKIPHINT_("MailerWindow")).value());
    EXPECT_DOUBLE_EQ(keys::GetNumber(store, keys::MailTimeout, Reader::Pop3Client).value(), 45);
    EXPECT_DOUBLE_EQ(keys::GetNumber(store, keys::Spamminess, Reader::Filters).value(), 0.95);
    // The updater's zero-means-default test sees a stored 0 as its default, true; its check does not.
    EXPECT_TRUE(keys::GetBool(store, keys::DisableAutoUpdateCheck, Reader::UpdateOffTest).value());
    EXPECT_FALSE(keys::GetBool(store, keys::DisableAutoUpdateCheck, Reader::UpdateCheck).value());

    // A value that does not convert fails the step as a type mismatch instead of reading as false.
    Result<bool> garbled = keys::GetBool(store, keys::SMTPAuth(5), Reader::SpoolUpload);
    ASSERT_FALSE(garbled.ok());
    EXPECT_EQ(garbled.error().number, errs::TypeMismatch);
    // A blank value is no value to a filled read, which gives the reader's default; text stays a mismatch.
    keys::Set(store, keys::SMTPAuth(6), std::string("  "));
    keys::Set(store, keys::ScanOnStart, std::string());
    keys::Set(store, keys::STOPATLAST(6), std::string("-1 "));
    // GetFilled treats the blank value as no value and gives the reader's default, false. A plain
    // GetBool at 773 sees the blanks as text and fails.
    EXPECT_FALSE(keys::AsBool(keys::GetFilled(store, keys::SMTPAuth(6), Reader::SettingsWindow)).value());
    EXPECT_FALSE(keys::GetBool(store, keys::SMTPAuth(6), Reader::SettingsWindow).ok());
    // The empty ScanOnStart gives the settings window's default of 1.
    EXPECT_EQ(keys::AsLong(keys::GetFilled(store, keys::ScanOnStart, Reader::SettingsWindow)).value(), 1);
    EXPECT_TRUE(keys::AsBool(keys::GetFilled(store, keys::STOPATLAST(6), Reader::SettingsWindow)).value());
    EXPECT_EQ(keys::AsBool(keys::GetFilled(store, keys::SMTPAuth(5), Reader::SettingsWindow)).error().number,
              errs::TypeMismatch);
    // An absent SMTPAuth is off, to the settings window as to the spool upload: no mismatch to log.
    EXPECT_FALSE(keys::GetBool(store, keys::SMTPAuth(9), Reader::SettingsWindow).value());
    EXPECT_FALSE(keys::GetBool(store, keys::SMTPAuth(9), Reader::SpoolUpload).value());

    // Writing through the catalogue reaches the same file, with no second file in another case.
    keys::Set(store, keys::SMTPAuth(3), false);
    ASSERT_TRUE(keys::SaveMainSettings(store));
    // Nothing is written under the capitalised name, because the save goes back to the file that
    // was loaded.
    EXPECT_TRUE(TempFolder::read(dir.file("Corvex.ini")).empty());
    // The key is written in its catalogue spelling, in upper case, with the value padded by
    // blanks.
    EXPECT_NE(TempFolder::read(dir.file("corvex.ini")).find("SMTPAUTH3, 0 \r\n"), std::string::npos);
}

TEST(SettingsKeys, TitleInSettingsWindowFallsBackToTheServer) {
    TempFolder dir(true);
    cSHAREDSettings store;
    // Only the server is set; TITLE(2) is left unset.
    keys::Set(store, keys::SERVER(2), std::string("mail.example.org"));
    EXPECT_EQ(keys::GetText(store, keys::TITLE(2), Reader::SettingsWindow).value(), "mail.example.org");
    // The POP3 client's default stays "Account 3": the number plus one, not the server.
    EXPECT_EQ(keys::GetText(store, keys::TITLE(2), Reader::Pop3Client).value(), "Account 3");
}

// The main file holds passwords: stored scrambled, created for the owner alone.
TEST(SettingsKeys, MainFileKeepsPasswordsScrambledAndPrivate) {
    TempFolder dir(true);
    cSHAREDSettings store;
    // Quotes, angle brackets and blanks in the password check that it survives the round trip
    // unchanged.
    const std::string secret = "s3cret \"pass\" <word>";
    keys::SetPassword(store, keys::PWD(1), secret);
    keys::SetPassword(store, keys::SMTPPWD(4), secret);
    ASSERT_TRUE(keys::SaveMainSettings(store));

    // No file existed, so the save creates it under the capitalised name.
    const std::string path = dir.file("Corvex.ini");
    EXPECT_EQ(ModeOf(path), 0600u);
    // The password text does not appear in the file as written.
    EXPECT_EQ(TempFolder::read(path).find("s3cret"), std::string::npos);

    cSHAREDSettings again;
    keys::LoadMainSettings(again);
    EXPECT_EQ(keys::GetPassword(again, keys::PWD(1)).value(), secret);
    EXPECT_EQ(keys::GetPassword(again, keys::SMTPPWD(4)).value(), secret);
    // A slot with no password set gives empty text.
    EXPECT_EQ(keys::GetPassword(again, keys::PWD(2)).value(), "");

    // A password kept in the clear by hand still reads.
    keys::Set(again, keys::ProxyPwd, std::string("plain"));
    EXPECT_EQ(keys::GetPassword(again, keys::ProxyPwd).value(), "plain");
}

TEST(SettingsKeys, OlderWorldReadableMainFileIsTightened) {
    TempFolder dir(true);
    const std::string path = dir.write("Corvex.ini", "SERVER0,pop.example.com\r\n");
    ::chmod(path.c_str(), 0644);
    cSHAREDSettings store;
    keys::LoadMainSettings(store);
    ASSERT_TRUE(keys::SaveMainSettings(store));
    EXPECT_EQ(ModeOf(path), 0600u);
    // The mode is tightened while the content is rewritten unchanged.
    EXPECT_EQ(TempFolder::read(path), "SERVER0,pop.example.com\r\n");
}
