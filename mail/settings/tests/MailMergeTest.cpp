#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <map>
#include <string>

#include "mail/model/StoreSettings.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modAttachments.h"
#include "mail/model/modMailSubs.h"
#include "mail/model/modSubs.h"
#include "mail/settings/frmExport.h"
#include "mail/settings/frmMailMerge.h"
#include "mail/transport/frmSendMailWrapperNew.h"
#include "platform/Dialogs.h"
#include "shared/CsvRecords.h"
#include "shared/MailAddress.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedHtmlTags.h"
#include "shared/cSharedLogging.h"
#include "testing/ModalSteps.h"
#include "mail/transport/tests/UploadOutbox.h"
#include "testing/SmtpPeer.h"
#include "mail/settings/tests/StoreToolFixture.h"
#include "testing/TempFolder.h"

using testing_support::TempFolder;
using namespace store_tool_testing;

namespace {

struct MergeFixture : StoreFixture {
    TempFolder files;
    void SetUp() override {
        StoreFixture::SetUp();
        // Account 0 has no reply address; account 2 is the first that has one.
        main.StoreSetting("REPLYADDRESS2", Variant(std::string("sales@corvex.test")));
        main.StoreSetting("SMTP2", Variant(std::string("127.0.30.1")));
    }
    // Name -> text of every outbox file.
    static std::map<std::string, std::string> Outbox() {
        std::map<std::string, std::string> out;
        QDir dir(QString::fromStdString(modSubs::OutboxPath));
        for (const QString& f : dir.entryList({"*.eml"}, QDir::Files))
            out[f.toStdString()] = TempFolder::read(modSubs::OutboxPath + "/" + f.toStdString());
        return out;
    }
    // The whole merge, its dialog given the two files and Go.
    void RunWhole(const std::string& data, const std::string& templ) {
        testing_support::WhenWindowShown<frmMailMerge>(
            [&](frmMailMerge& d) {
                d.txtDataFile->setText(QString::fromStdString(data));
                d.txtTemplateFile->setText(QString::fromStdString(templ));
                d.cmdGo->click();
            },
            200);
        frmSendMailWrapperNew spooler(main);
        mail_merge::DoMailMerge(nullptr, [&](clsMessage& m) { return spooler.SpoolMessage(m); }, modSubs::OutboxPath);
    }
    // Account 2, the one that sends merged mail, goes through the peer.
    void SendThrough(const testing_support::SmtpPeer& peer) {
        main.StoreSetting("SMTP2", Variant(peer.Address()));
        main.StoreSetting("SMTPPORT2", Variant(std::to_string(peer.Port())));
    }
    // The content of every message the peer took, by its one recipient.
    static std::map<std::string, std::string> ByRecipient(const testing_support::SmtpPeer& peer) {
        std::map<std::string, std::string> out;
        for (const auto& m : peer.Messages()) {
            if (m.rcptTos.size() != 1) ADD_FAILURE() << m.rcptTos.size() << " recipients for " << m.content;
            if (!m.rcptTos.empty()) out[m.rcptTos[0]] = m.content;
        }
        return out;
    }
    mail_merge::Report Run(const std::string& templ, const std::string& data) {
        frmSendMailWrapperNew spooler(main);
        return mail_merge::Merge(templ, data, [&](clsMessage& m) { return spooler.SpoolMessage(m); },
                                 modSubs::OutboxPath);
    }
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(MergeText, ColumnsReplacementAndControlCharacters) {
    EXPECT_EQ(mail_merge::EmailColumn({"$NAME", " $email ", "$EMAIL"}), 1);
    EXPECT_EQ(mail_merge::EmailColumn({"$NAME", "$MAIL"}), -1);
    EXPECT_EQ(htmltags::ReplaceAll("Dear $first, $FIRST$First", "$FIRST", "Ann", false), "Dear Ann, AnnAnn");
    // A code that begins a later one is replaced inside it too.
    EXPECT_EQ(htmltags::ReplaceAll("$NAME $NAMEFULL", "$NAME", "x", false), "x xFULL");
    EXPECT_EQ(htmltags::ReplaceAll("same", "", "x", false), "same");
    for (const char* bad : {"a@b.c\n", "a@b.c\rBcc: x@y.z", "a\t@b.c", "a@b.c\x7f"})
        EXPECT_TRUE(mail_merge::HasControlCharacters(bad)) << bad;
    EXPECT_FALSE(mail_merge::HasControlCharacters(" a@b.c "));
}

TEST_F(MergeFixture, OneOutboxMessagePerRowThroughTheReplyAddressAccount) {
    const std::string templ =
        "subject: Hello $FIRST Subject: news\r\n\r\n--\r\nDear $first,\r\nyour note: $NOTE\r\nsent to $EMAIL\r\n";
    const std::string data =
        "$EMAIL,$FIRST,$NOTE\r\n"
        " ann@example.org ,Ann,\"Smith, John\", and more\r\n"   // the last value takes the fields after it
        "bob at example,Bob,x\r\n"                              // no "@": skipped
        "eve@example.org\rBcc: victim@example.org,Eve,x\r\n"     // a lone CR ends a line: neither half goes
        "short,row\r\n"                                          // too few values: named
        "cy@example.org,Cy,plain\r\n";
    const mail_merge::Report r = Run(templ, data);
    EXPECT_EQ(r.Saved, 2);
    EXPECT_EQ(r.Skipped, 2);
    EXPECT_EQ(r.Failed, 0);
    EXPECT_EQ(r.Processed(), 6);
    ASSERT_EQ(r.Lines.size(), 1u);
    EXPECT_TRUE(Has(r.Lines[0], "Line 5: \"Bcc: victim@example.org\" is not one e-mail address")) << r.Lines[0];
    EXPECT_EQ(r.Text().substr(0, r.Text().find("\r\nLine")),
              "Processed 6 name(s)\r\n2 saved to the outbox and \r\n2 had invalid email address(es) (skipped)\r\n"
              "2 had fewer values than field codes (skipped): line(s) 4, 6");

    const auto outbox = Outbox();
    ASSERT_EQ(outbox.size(), 2u);
    ASSERT_TRUE(outbox.count("02_outbound_0.eml") && outbox.count("02_outbound_1.eml"));
    const std::string& ann = outbox.at("02_outbound_0.eml");
    EXPECT_TRUE(Has(ann, "ann@example.org")) << ann;
    EXPECT_TRUE(Has(ann, "Subject: Hello Ann  news")) << ann;
    EXPECT_TRUE(Has(ann, "sales@corvex.test")) << ann;
    EXPECT_TRUE(Has(ann, "Dear Ann,\r\nyour note: Smith, John, and more")) << ann;
    EXPECT_FALSE(Has(ann, "--\r\nDear")) << ann;
    for (const auto& [name, text] : outbox) EXPECT_FALSE(Has(text, "victim")) << name;
    EXPECT_TRUE(Has(outbox.at("02_outbound_1.eml"), "your note: plain"));
    EXPECT_EQ(modMailSubs::ReadUnreadTag(modSubs::OutboxPath), 2);
}

// A template without a CR has no subject line, even when it begins with "Subject:": the whole
// text, codes replaced, is the body.
TEST_F(MergeFixture, TemplateWithoutALineEndHasNoSubject) {
    const mail_merge::Report r = Run("Subject: Hi $NAME", "$EMAIL,$NAME\r\nann@example.org,Ann\r\n");
    EXPECT_EQ(r.Saved, 1);
    const auto outbox = Outbox();
    ASSERT_EQ(outbox.size(), 1u);
    const std::string& text = outbox.begin()->second;
    EXPECT_FALSE(Has(text, "$NAME")) << text;
    EXPECT_FALSE(Has(text, "Subject: Subject:")) << text;
    EXPECT_TRUE(Has(text, "Subject: Hi Ann")) << text;   // the body
    const size_t subject = text.find("\r\nSubject:");
    ASSERT_NE(subject, std::string::npos) << text;
    EXPECT_EQ(text.substr(subject, text.find("\r\n", subject + 2) - subject), "\r\nSubject: ") << text;
}

// What the merge handed to the outbox, field by field.
struct Queued {
    std::string to, subject, body;
};

struct CapturingMerge : MergeFixture {
    std::vector<Queued> queued;
    mail_merge::Report Capture(const std::string& templ, const std::string& data) {
        return mail_merge::Merge(
            templ, data,
            [&](clsMessage& m) {
                queued.push_back({m.To_Email(), m.Subject(), m.MessageBody()});
                return true;
            },
            modSubs::OutboxPath);
    }
};

// Files written on Linux end their lines in LF alone; a file touched by two editors mixes both.
// Every form reads as CR LF does, and the body goes out with mail's own CR LF line ends.
TEST_F(CapturingMerge, DataAndTemplateReadWithAnyLineEnds) {
    const std::string data =
        "$EMAIL,$FIRSTNAME,$CITY\n"
        "ivan@example.org,\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD,\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0\n"  // Иван, Москва
        "mei@example.org,\xE7\xBE\x8E,\xE6\x9D\xB1\xE4\xBA\xAC\n"   // 美, 東京
        "ann@example.org,Ann,Leeds\n";
    const std::string templ = "Subject: Hello $FIRSTNAME\n\nDear $FIRSTNAME,\nhow is $CITY?\n";
    const std::vector<std::string> expectedBodies = {
        "Dear \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD,\r\nhow is \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0?\r\n",
        "Dear \xE7\xBE\x8E,\r\nhow is \xE6\x9D\xB1\xE4\xBA\xAC?\r\n",
        "Dear Ann,\r\nhow is Leeds?\r\n"};
    const auto crlf = [](std::string s) { return htmltags::ReplaceAll(s, "\n", "\r\n", true); };
    const auto mixed = [&](std::string s) {   // every second line end CR LF
        std::string out;
        bool flip = false;
        for (char c : s) {
            if (c == '\n' && (flip = !flip)) out += '\r';
            out += c;
        }
        return out;
    };
    const struct {
        const char* name;
        std::string data, templ;
    } cases[] = {
        {"LF", data, templ},
        {"CR LF", crlf(data), crlf(templ)},
        {"mixed", mixed(data), mixed(templ)},
        {"CR (Macintosh)", htmltags::ReplaceAll(data, "\n", "\r", true), htmltags::ReplaceAll(templ, "\n", "\r", true)},
        {"CR data, LF template", htmltags::ReplaceAll(data, "\n", "\r", true), templ},
        {"LF data, CR LF template", data, crlf(templ)},
        {"no final line end", data.substr(0, data.size() - 1), templ},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        queued.clear();
        const mail_merge::Report r = Capture(c.templ, c.data);
        EXPECT_EQ(r.Text(), "Processed 3 name(s)\r\n3 saved to the outbox and \r\n0 had invalid email address(es) (skipped)");
        ASSERT_EQ(queued.size(), 3u);
        EXPECT_EQ(queued[0].to, "ivan@example.org");
        EXPECT_EQ(queued[0].subject, "Hello \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD");
        EXPECT_EQ(queued[1].subject, "Hello \xE7\xBE\x8E");
        EXPECT_EQ(queued[2].to, "ann@example.org");
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(queued[i].body, expectedBodies[i]) << i;
    }
}

// The whole run reads the same LF files from disk: the e-mail column is found in a header line
// that ends in LF, and the report counts every row.
TEST_F(MergeFixture, WholeRunMergesFilesWithLinuxLineEnds) {
    const std::string data = files.write("names.csv", "$EMAIL,$FIRSTNAME,$CITY\na@b.test,Al,Oslo\nc@d.test,Cy,Rome\n"
                                                      "e@f.test,Ed,Bonn\n");
    const std::string templ = files.write("letter.txt", "Subject: Hello $FIRSTNAME\nSee you in $CITY\n");
    platform::dialogs::Script(platform::kMsgBox, Button(platform::vbOK));   // the report
    RunWhole(data, templ);
    ASSERT_EQ(platform::dialogs::Asked().size(), 1u);
    EXPECT_TRUE(Has(platform::dialogs::Asked()[0].prompt, "Processed 3 name(s)\r\n3 saved"))
        << platform::dialogs::Asked()[0].prompt;
    std::vector<std::string> texts;
    for (const auto& [name, text] : Outbox()) texts.push_back(text);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_TRUE(Has(texts[0], "Subject: Hello Al\r\n")) << texts[0];
    EXPECT_TRUE(Has(texts[0], "\r\n\r\nSee you in Oslo")) << texts[0];
}

TEST(MergeText, EveryCodeIsReplacedWholeInOnePass) {
    const std::vector<std::string> codes = {"$EMAIL", "$NAME", "$NAMEFULL", "$NOTE", "", "$NAME"};
    const std::vector<std::string> values = {"x@y.test", "Ann", "Ann Lee", "ask $NAME about $NAMEFULL", "empty", "second"};
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Hi $NAMEFULL", "Hi Ann Lee"},
        {"Hi $NAME", "Hi Ann"},                                   // a doubled code: the first column fills it
        {"$namefull/$Name/$NAMEFUL", "Ann Lee/Ann/$NAMEFUL"},     // any case; a misspelt code stays
        {"$NAMEFULL$NAME$EMAIL", "Ann LeeAnnx@y.test"},           // codes back to back
        {"Note: $NOTE", "Note: ask $NAME about $NAMEFULL"},       // a value is never searched again
        {"$NAM $ $", "$NAM $ $"},                                 // a code cut short at the end
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mail_merge::FillCodes(c.text, codes, values), c.expected) << c.text;
    // The longer code found first in the header is no different from one found last.
    EXPECT_EQ(mail_merge::FillCodes("$AB $A", {"$AB", "$A"}, {"long", "short"}), "long short");
}

// The help promises that a misspelt code goes out unchanged: a code is replaced only where it
// stands whole, so "$NAMEFUL" does not become the name followed by "FUL".
TEST_F(CapturingMerge, MisspeltCodeThatBeginsWithARealOneGoesOutUnchanged) {
    const std::vector<std::string> codes = {"$EMAIL", "$NAME", "$NAMEFULL", "[CITY]"};
    const std::vector<std::string> values = {"x@y.test", "Bob", "Bob Lee", "Oslo"};
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Hi $NAME bye", "Hi Bob bye"},                                // followed by a blank
        {"$NAME, $NAME. $NAME! ($NAME) $NAME-$NAME", "Bob, Bob. Bob! (Bob) Bob-Bob"},   // punctuation
        {"Dear $NAME", "Dear Bob"},                                    // end of the text
        {"Dear $NAME\r\nnext\n$NAME\n", "Dear Bob\r\nnext\nBob\n"},   // line ends
        {"$NAME's and $NAME\xE2\x80\x99s", "Bob's and Bob\xE2\x80\x99s"},   // a non-ASCII character ends it
        {"$NAMEFUL", "$NAMEFUL"},
        {"$NAME_X $NAME1 $nameX", "$NAME_X $NAME1 $nameX"},
        {"$NAMEFULL and $NAME", "Bob Lee and Bob"},                    // a code that begins another
        {"$NAMEFULLY", "$NAMEFULLY"},                                  // neither code stands whole
        {"$NAME$EMAIL", "Bobx@y.test"},                                // a code right after another
        {"in [CITY]s", "in Oslos"},                                    // a code that ends in punctuation
    };
    for (const auto& c : cases)
        EXPECT_EQ(mail_merge::FillCodes(c.text, codes, values), c.expected) << c.text;

    // What goes out: the subject and body of the queued message.
    const mail_merge::Report r = Capture("Subject: For $NAMEFUL\r\nHi $NAMEFUL, $NAME\r\n",
                                         "$EMAIL,$NAME,$NAMEFULL\r\nx@y.test,Bob,Bob Lee\r\n");
    EXPECT_EQ(r.Saved, 1);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].subject, "For $NAMEFUL");
    EXPECT_EQ(queued[0].body, "Hi $NAMEFUL, Bob\r\n");
}

// A row with more fields than the header has codes: the last value takes the rest of the line,
// commas included, as it always has, but not the empty fields at the end of the line (a
// spreadsheet's empty columns); a shorter row has fewer values and is passed over. Fields in quotes
// join as what they hold: their quotes are no part of the value.
TEST(MergeText, ExtraFieldsOfARowJoinIntoTheLastValue) {
    const auto RowValues = [](const std::string& line, size_t codes) {
        csv_records::Reader reader(line);
        csv_records::Record record;
        return reader.Next(record) ? mail_merge::RowValues(std::move(record.fields), codes)
                                   : std::vector<std::string>{};
    };
    const struct {
        const char* line;
        size_t codes;
        std::vector<std::string> values;
    } cases[] = {
        {"a,b,c,d", 2, {"a", "b,c,d"}},
        {"a,,b,", 2, {"a", ",b"}},
        {",,,", 3, {"", "", ""}},
        {"a,b,c", 1, {"a,b,c"}},
        {"a,b", 2, {"a", "b"}},
        {"a,b", 3, {"a", "b"}},
        {"", 2, {}},
        {"a,b,", 2, {"a", "b"}},
        {"a,b,, \t,", 2, {"a", "b"}},
        {"a,b,,c,,", 2, {"a", "b,,c"}},   // an empty field between values is part of the text
        {"a,", 2, {"a", ""}},             // the last code's own field stays, empty
        {"a@b,,", 1, {"a@b"}},
        {"a,\"b,c\",d", 2, {"a", "b,c,d"}},
        {"a,b,\"c, \"\"d\"\"\"", 2, {"a", "b,c, \"d\""}},
        {"\"a\",\"b\",\"\",\"\"", 2, {"a", "b"}},   // quoted empty columns are empty columns
        {"a,\"\",b", 2, {"a", ",b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RowValues(c.line, c.codes), c.values) << c.line << " / " << c.codes;
}

TEST_F(CapturingMerge, CodeThatBeginsWithAnotherIsFilledWhole) {
    const mail_merge::Report r =
        Capture("Subject: For $NAMEFULL\r\nHi $NAMEFULL ($NAME)\r\n",
                "$EMAIL,$NAME,$NAMEFULL\r\nx@y.test,Ann,Ann Lee\r\nz@y.test,$NAMEFULL,Zed\r\n");
    EXPECT_EQ(r.Saved, 2);
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].subject, "For Ann Lee");
    EXPECT_EQ(queued[0].body, "Hi Ann Lee (Ann)\r\n");
    EXPECT_EQ(queued[1].body, "Hi Zed ($NAMEFULL)\r\n");
}

// The help writes its example header as "$EMAIL, $FIRSTNAME": a code is the text between the
// commas without the blanks around it, and a blank the template holds before a code stays there.
TEST_F(CapturingMerge, HeaderWithBlanksAfterItsCommasFillsEveryCode) {
    const std::string templ = "Subject: Hi $NAME from $CITY\r\nHi $NAME,\r\nHello,$NAME. $CITY!\r\nTo: $EMAIL\r\n";
    const struct {
        const char* name;
        std::string header, row;
    } cases[] = {
        {"blank after each comma", "$EMAIL, $NAME, $CITY", "ann@example.org, Ann, Leeds"},
        {"blanks on both sides", "  $EMAIL , $NAME ,  $CITY ", "ann@example.org , Ann ,Leeds"},
        {"a blank code", "$EMAIL, , $NAME, $CITY", "ann@example.org, x, Ann, Leeds"},
        {"no blanks", "$EMAIL,$NAME,$CITY", "ann@example.org,Ann,Leeds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        queued.clear();
        // The row's values stand after blanks too; a value is trimmed where it fills a code.
        const mail_merge::Report r = Capture(templ, c.header + "\r\n" + c.row + "\r\n");
        EXPECT_EQ(r.Saved, 1);
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(queued[0].subject, "Hi Ann from Leeds");
        EXPECT_EQ(queued[0].body, "Hi Ann,\r\nHello,Ann. Leeds!\r\nTo: ann@example.org\r\n");
    }
}

// Tabs pad a data file as blanks do (a header typed with a tab after each comma, a spreadsheet's
// tab-padded export): they are trimmed wherever blanks are, and a spreadsheet's empty last columns
// add nothing to the last value. What reaches the outbox file is checked.
TEST_F(MergeFixture, TabsAndEmptyLastColumnsFillCodesAsBlanksDo) {
    const std::string templ = "Subject:\tHi $NAME\r\nHi $NAME, city=$CITY.\r\n";
    const struct {
        const char* name;
        std::string data;
        const char* to;
        const char* subject;
        const char* body;
    } cases[] = {
        {"tab after each comma", "$EMAIL,\t$NAME,\t$CITY\r\nt1@example.org,\tTina,\tLeeds\r\n", "t1@example.org",
         "Hi Tina", "Hi Tina, city=Leeds."},
        {"tab before a comma", "$EMAIL\t,$NAME\t,$CITY\r\nt1@example.org\t,Tina\t, Leeds \t\r\n", "t1@example.org",
         "Hi Tina", "Hi Tina, city=Leeds."},
        {"tabs around the address", "$NAME,$EMAIL,$CITY\r\nTina, \tt1@example.org\t,Leeds\r\n", "t1@example.org",
         "Hi Tina", "Hi Tina, city=Leeds."},
        {"empty last column", "$EMAIL,$NAME,$CITY\r\nt1@example.org,Tina,Leeds,\r\n", "t1@example.org", "Hi Tina",
         "Hi Tina, city=Leeds."},
        {"empty columns padded", "$EMAIL,$NAME,$CITY\r\nt1@example.org,Tina,Leeds,,\t, \r\n", "t1@example.org",
         "Hi Tina", "Hi Tina, city=Leeds."},
        {"empty last value", "$EMAIL,$NAME,$CITY\r\nt1@example.org,Tina,\r\n", "t1@example.org", "Hi Tina",
         "Hi Tina, city=."},
        {"a value with commas", "$EMAIL,$NAME,$CITY\r\nt1@example.org,Tina,Leeds, UK,\r\n", "t1@example.org",
         "Hi Tina", "Hi Tina, city=Leeds, UK."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, text] : Outbox()) QFile::remove(QString::fromStdString(modSubs::OutboxPath + "/" + name));
        const mail_merge::Report r = Run(templ, c.data);
        EXPECT_EQ(r.Text(), "Processed 1 name(s)\r\n1 saved to the outbox and \r\n0 had invalid email address(es) (skipped)");
        const auto outbox = Outbox();
        ASSERT_EQ(outbox.size(), 1u);
        const std::string& text = outbox.begin()->second;
        EXPECT_TRUE(Has(text, "\r\nTo: \"" + std::string(c.to) + "\" <" + c.to + ">\r\n")) << text;
        EXPECT_TRUE(Has(text, "\r\nSubject: " + std::string(c.subject) + "\r\n")) << text;
        EXPECT_TRUE(Has(text, "\r\n\r\n" + std::string(c.body) + "\r\n")) << text;
    }

    // The whole run takes a header whose $EMAIL has a tab before its comma.
    const std::string data = files.write("names.csv", "$EMAIL\t,$NAME\nt1@example.org\t,Tina\n");
    const std::string letter = files.write("letter.txt", "Subject: Hi $NAME\nHello\n");
    platform::dialogs::Reset();
    platform::dialogs::Script(platform::kMsgBox, Button(platform::vbOK));   // the report
    RunWhole(data, letter);
    ASSERT_EQ(platform::dialogs::Asked().size(), 1u);
    EXPECT_TRUE(Has(platform::dialogs::Asked()[0].prompt, "Processed 1 name(s)\r\n1 saved"))
        << platform::dialogs::Asked()[0].prompt;
}

// No account has a reply address: the messages are queued as before, without a sender, and the
// closing box says so; the log names each file queued so.
TEST_F(MergeFixture, MergeWithoutAReplyAddressSaysItsMessagesHaveNoSender) {
    const std::string notice =
        "No reply address set up: the messages were saved without a sender address. Please set a reply address "
        "for an account in the settings before sending them.";
    const std::string data = files.write("names.csv", "$EMAIL,$NAME\na@b.test,Al\nc@d.test,Cy\n");
    const std::string letter = files.write("letter.txt", "Subject: Hi $NAME\nHello\n");
    for (const char* reply : {"", "   ", "sales@corvex.test"}) {
        SCOPED_TRACE(std::string("reply address \"") + reply + "\"");
        main.StoreSetting("REPLYADDRESS2", Variant(std::string(reply)));
        for (const auto& [name, text] : Outbox()) QFile::remove(QString::fromStdString(modSubs::OutboxPath + "/" + name));
        platform::dialogs::Reset();
        platform::dialogs::Script(platform::kMsgBox, Button(platform::vbOK));   // the report
        const std::string previousLog = SharedLog().CurrentLogFilename();
        SharedLog().WriteActionsToLog();
        const std::string logFile = files.file(std::string("log") + std::to_string(std::string(reply).size()) + ".txt");
        SharedLog().OverrideLogFilename(logFile);
        RunWhole(data, letter);
        SharedLog().WriteActionsToLog();
        SharedLog().OverrideLogFilename(previousLog);

        const bool none = std::string(reply) != "sales@corvex.test";
        ASSERT_EQ(platform::dialogs::Asked().size(), 1u);
        const std::string& box = platform::dialogs::Asked()[0].prompt;
        EXPECT_TRUE(Has(box, "Processed 2 name(s)\r\n2 saved to the outbox and ")) << box;
        EXPECT_EQ(Has(box, "\r\n" + notice), none) << box;
        const std::string log = TempFolder::read(logFile);
        EXPECT_EQ(Has(log, "_outbound_0.eml without a sender address: account #"), none) << log;
        EXPECT_EQ(Has(log, "_outbound_1.eml without a sender address: account #"), none) << log;
        // Queued all the same.
        EXPECT_EQ(Outbox().size(), 2u);
    }
}

// A row with fewer values than the header has codes is not queued; the report counts it with the
// rows passed over and names its line in the data file (the header is line 1). An empty line,
// the final line end's included, is no row at all.
TEST_F(CapturingMerge, RowWithTooFewValuesIsCountedAndNamedInTheReport) {
    const std::string data =
        "$EMAIL,$NAME,$CITY\r\n"          // line 1
        "ann@example.org,Ann,Leeds\r\n"   // 2
        "bob@example.org,Bob\r\n"         // 3: too few
        "\r\n"                            // 4: empty
        "no address,Cy,Rome\r\n"          // 5: no "@"
        "dee@example.org\r\n"             // 6: too few
        "eve@example.org,Eve,Bonn\r\n";   // 7
    const mail_merge::Report r = Capture("Subject: Hi $NAME\r\nIn $CITY\r\n", data);
    EXPECT_EQ(queued.size(), 2u);
    EXPECT_EQ(r.Processed(), 5);
    EXPECT_EQ(r.Text(),
              "Processed 5 name(s)\r\n2 saved to the outbox and \r\n1 had invalid email address(es) (skipped)\r\n"
              "2 had fewer values than field codes (skipped): line(s) 3, 6");

    // A file that is mostly short rows keeps the box short; the log names every line.
    std::string many = "$EMAIL,$NAME\r\n";
    for (int i = 0; i < 40; ++i) many += "x@y.test\r\n";
    const std::string previousLog = SharedLog().CurrentLogFilename();
    SharedLog().WriteActionsToLog();
    SharedLog().OverrideLogFilename(files.file("log.txt"));
    const std::string text = Capture("Subject: Hi $NAME\r\n.", many).Text();
    SharedLog().WriteActionsToLog();
    SharedLog().OverrideLogFilename(previousLog);
    EXPECT_TRUE(Has(text, "\r\n40 had fewer values than field codes (skipped): line(s) 2, 3, 4,")) << text;
    EXPECT_TRUE(Has(text, ", 26 and 15 more (see the log)")) << text;
    EXPECT_FALSE(Has(text, ", 27")) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
    const std::string log = TempFolder::read(files.file("log.txt"));
    EXPECT_TRUE(Has(log, "Line 41 of the data file has 1 value(s) for 2 field code(s) (skipped)")) << log;
}

// A data file whose address column holds lists (or the wrong file chosen) refuses row after row:
// the report box names the first rows and stays short enough to show and to answer, a cell of
// any length is shown cut, and the log names every row.
TEST_F(CapturingMerge, ManyRefusedRowsKeepTheReportShortAndTheLogNamesEach) {
    std::string data = "$EMAIL,$NAME\r\n\"a@x.test, " + std::string(100'000, 'b') + "@y.test\",Long\r\n";
    for (int i = 0; i < 2'000; ++i) data += "\"a" + std::to_string(i) + "@x.test; b@y.test\",N\r\n";
    data += "\"open@x.test,N\r\n";
    const std::string previousLog = SharedLog().CurrentLogFilename();
    SharedLog().WriteActionsToLog();
    SharedLog().OverrideLogFilename(files.file("log.txt"));
    const mail_merge::Report r = Capture("Subject: Hi $NAME\r\n.", data);
    SharedLog().WriteActionsToLog();
    SharedLog().OverrideLogFilename(previousLog);
    const std::string text = r.Text();
    EXPECT_TRUE(Has(text, "Processed 2002 name(s)\r\n0 saved to the outbox and \r\n2002 had invalid email")) << text;
    EXPECT_TRUE(Has(text, "\r\nLine 2: \"a@x.test, bbbb")) << text.substr(0, 300);
    EXPECT_TRUE(Has(text, "\r\nLine 26: \"a23@x.test; b@y.test\" is not one e-mail address (skipped)")) << text;
    EXPECT_FALSE(Has(text, "Line 27:")) << text;
    EXPECT_TRUE(Has(text, "\r\n... and 1977 more (see the log)")) << text.substr(text.size() - 200);
    EXPECT_LE(std::count(text.begin(), text.end(), '\n'), 30) << text;
    EXPECT_LT(text.size(), 4'000u);
    const std::string log = TempFolder::read(files.file("log.txt"));
    EXPECT_TRUE(Has(log, "Line 2002 of the data file: \"a1999@x.test; b@y.test\" is not one e-mail address")) << log.size();
    EXPECT_TRUE(Has(log, "Line 2003 of the data file: a quoted value is not closed")) << log.size();
    EXPECT_LT(log.size(), 500'000u);
}

// A file that gives no names says why in its report, through the whole run as the user meets it.
TEST_F(MergeFixture, AFileWithoutRowsSaysWhy) {
    const std::string templ = files.write("letter.txt", "Subject: x\r\nHello $NAME\r\n");
    const struct {
        const char* data;
        const char* why;
    } cases[] = {
        {"$EMAIL,$NAME", "The data file has no line after its header line"},
        {"$EMAIL,$NAME\r\n", "The data file has no line after its header line"},
        {"$EMAIL,$NAME\r", "The data file has no line after its header line"},
        {"$EMAIL,$NAME\r\n\r\n\n\r", "Every line after the data file's header line is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        platform::dialogs::Reset();
        platform::dialogs::Script(platform::kMsgBox, Button(platform::vbOK));   // the report
        RunWhole(files.write("names.csv", c.data), templ);
        ASSERT_EQ(platform::dialogs::Asked().size(), 1u);
        const std::string& report = platform::dialogs::Asked()[0].prompt;
        EXPECT_TRUE(Has(report, "Processed 0 name(s)")) << report;
        EXPECT_TRUE(Has(report, std::string("\r\n") + c.why + ": there are no names to merge")) << report;
        EXPECT_TRUE(Outbox().empty());
    }
    // A file with rows has no such line, even when none of them is merged.
    EXPECT_EQ(Run("Subject: x\r\nbody", "$EMAIL,$NAME\r\nnobody,N\r\n").Text(),
              "Processed 1 name(s)\r\n0 saved to the outbox and \r\n1 had invalid email address(es) (skipped)");
}

// A data file as spreadsheets export it: values in quotes, which may hold commas, doubled quotes
// and line breaks. Each value goes out as the quotes hold it, and the quotes themselves never do:
// not around the address (a server would take "a5@x.test" for a local part of its own), the
// names or the codes. The file is read with either line end.
TEST_F(MergeFixture, QuotedValuesGoOutAsTheQuotesHoldThem) {
    const std::string templ = "Subject: For $NAME ($CODE)\r\nHello $NAME,\r\nyour code: $CODE\r\n";
    const std::string data =
        "\"$EMAIL\",\"$NAME\",\"$CODE\"\r\n"                 // 1
        "\"a5@x.test\",\"Eve Q\",\"C5\"\r\n"                 // 2
        "a6@x.test,\"Smith, John\",C6\r\n"                   // 3
        "\"a7@x.test\",\"Say \"\"hi\"\" now\",\"C7\"\r\n"    // 4
        "a8@x.test,\"Flat 2\r\n1 Road\",C8\r\n"              // 5-6: a value over two lines
        " \t\"a9@x.test\" ,\t\"Tab Padded\"\t,C9\r\n"       // 7: padding outside the quotes
        "short\r\n"                                          // 8: too few values
        "a10@x.test,\"Never closed,C10\r\n"                  // 9: the rest of the file is one value
        "a11@x.test,Lost,C11\r\n";
    struct Expected {
        const char* to;
        const char* subject;
        const char* body;
    };
    const Expected expected[] = {
        {"a5@x.test", "For Eve Q (C5)", "Hello Eve Q,\r\nyour code: C5\r\n"},
        {"a6@x.test", "For Smith, John (C6)", "Hello Smith, John,\r\nyour code: C6\r\n"},
        {"a7@x.test", "For Say \"hi\" now (C7)", "Hello Say \"hi\" now,\r\nyour code: C7\r\n"},
        // One line in the subject, its own lines in the body.
        {"a8@x.test", "For Flat 2 1 Road (C8)", "Hello Flat 2\r\n1 Road,\r\nyour code: C8\r\n"},
        {"a9@x.test", "For Tab Padded (C9)", "Hello Tab Padded,\r\nyour code: C9\r\n"},
    };
    const auto lf = [](const std::string& s) { return htmltags::ReplaceAll(s, "\r\n", "\n", true); };
    for (const bool crlf : {true, false}) {
        SCOPED_TRACE(crlf ? "CR LF" : "LF");
        for (const auto& [name, text] : Outbox()) QFile::remove(QString::fromStdString(modSubs::OutboxPath + "/" + name));
        const mail_merge::Report r = Run(crlf ? templ : lf(templ), crlf ? data : lf(data));
        EXPECT_EQ(r.Text(),
                  "Processed 7 name(s)\r\n5 saved to the outbox and \r\n1 had invalid email address(es) (skipped)\r\n"
                  "1 had fewer values than field codes (skipped): line(s) 8\r\n"
                  "Line 9: a quoted value is not closed; the rest of the file is not merged");
        const auto outbox = Outbox();
        ASSERT_EQ(outbox.size(), std::size(expected));
        size_t i = 0;
        for (const auto& [name, text] : outbox) {
            const Expected& e = expected[i++];
            SCOPED_TRACE(e.to);
            EXPECT_TRUE(Has(text, "\r\nTo: \"" + std::string(e.to) + "\" <" + e.to + ">\r\n")) << text;
            EXPECT_TRUE(Has(text, "\r\nSubject: " + std::string(e.subject) + "\r\n")) << text;
            EXPECT_TRUE(Has(text, "\r\n\r\n" + std::string(e.body))) << text;
            EXPECT_FALSE(Has(text, "Lost")) << text;
        }
    }
}

// A row's letter goes to the one address of its row: a cell that holds two addresses, or a quote
// doubled into the address, is refused, never sent to whatever a server makes of it.
TEST_F(MergeFixture, ARowWhoseAddressIsNotOneAddressIsRefused) {
    const std::string data =
        "$EMAIL,$NAME\r\n"
        "\"a8\"\"@x.test\",N8\r\n"
        "\"a1@x.test, evil1@y.test\",N1\r\n"
        "a10@x.test;evil10@y.test,N10\r\n"
        "a2@x.test@y.test,N2\r\n"
        "Eve <a3@x.test>,N3\r\n"
        "a4@x.test,N4\r\n";
    const mail_merge::Report r = Run("Subject: x\r\nHello $NAME\r\n", data);
    EXPECT_TRUE(Has(r.Text(), "2 saved to the outbox")) << r.Text();
    EXPECT_TRUE(Has(r.Text(), "4 had invalid email address(es)")) << r.Text();
    const auto outbox = Outbox();
    ASSERT_EQ(outbox.size(), 2u);
    for (const auto& [name, text] : outbox) {
        EXPECT_FALSE(Has(text, "evil")) << text;
        EXPECT_TRUE(Has(text, "a3@x.test>\r\n") || Has(text, "<a4@x.test>\r\n")) << text;
    }
}

// The whole run from a spreadsheet's export to the server: the dialog reads the quoted header for
// its $EMAIL check, and the upload names each recipient bare in RCPT TO.
TEST_F(MergeFixture, QuotedAddressesReachTheServerBare) {
    testing_support::SmtpPeer peer(files.path(), {"127.0.74.1", "", "", {}});
    ASSERT_TRUE(peer.Started()) << peer.StartError();
    SendThrough(peer);
    const std::string data = files.write("names.csv",
                                         "\"$EMAIL\",\"$NAME\",\"$CODE\"\n"
                                         "\"a5@x.test\",\"Eve Q\",\"C5\"\n"
                                         "a6@x.test,\"Smith, John\",C6\n");
    const std::string letter = files.write("letter.txt", "Subject: Your code\nDear $NAME,\nyour code is $CODE.\n");
    platform::dialogs::Script(platform::kMsgBox, Button(platform::vbOK));   // the report
    RunWhole(data, letter);
    ASSERT_EQ(platform::dialogs::Asked().size(), 1u);
    EXPECT_TRUE(Has(platform::dialogs::Asked()[0].prompt, "Processed 2 name(s)\r\n2 saved"))
        << platform::dialogs::Asked()[0].prompt;

    const std::vector<std::string> failed = transport_testing::UploadOutbox(main);
    EXPECT_TRUE(failed.empty()) << failed.front();

    ASSERT_EQ(peer.Messages().size(), 2u);
    std::map<std::string, std::string> byRecipient = ByRecipient(peer);
    ASSERT_EQ(byRecipient.size(), 2u);
    ASSERT_TRUE(byRecipient.count("a5@x.test") && byRecipient.count("a6@x.test"))
        << byRecipient.begin()->first << " / " << byRecipient.rbegin()->first;
    EXPECT_TRUE(Has(byRecipient["a5@x.test"], "Dear Eve Q,\r\nyour code is C5.")) << byRecipient["a5@x.test"];
    EXPECT_TRUE(Has(byRecipient["a6@x.test"], "Dear Smith, John,\r\nyour code is C6.")) << byRecipient["a6@x.test"];
}

// A data file as "CSV (Macintosh)" writes it (CR alone ends each line), its address cells in every
// form of one address, merged through the dialog and uploaded to a real server: each row goes to its
// one address, bare in RCPT TO, with its display name in the To header; groups, lists, a quote
// doubled into the address and a second address are refused and named in the report.
TEST_F(MergeFixture, EveryFormOfOneAddressReachesTheServerBare) {
    testing_support::SmtpPeer peer(files.path(), {"127.0.74.2", "", "", {}});
    ASSERT_TRUE(peer.Started()) << peer.StartError();
    SendThrough(peer);
    const std::string data = files.write("names.csv",
                                         "$EMAIL,$CODE\r"
                                         "\"\"\"Ann Lee\"\" <ann@x.test>\",C1\r"       // 2: as a spreadsheet quotes it
                                         "\"\"\"Lee, Cy\"\" <cy@x.test>\",C2\r"        // 3
                                         "Bo Day <bo@x.test>,C3\r"                    // 4
                                         "<angle@x.test>,C4\r"                        // 5
                                         "mailto:mo@x.test,C5\r"                      // 6
                                         "di@x.test (Di Fox),C6\r"                    // 7
                                         "\"J\xC3\xBCrgen M\xC3\xBCller <jm@x.test>\",C7\r"  // 8
                                         "Ann: <group@x.test>,C8\r"                   // 9: a group
                                         "\"a1@x.test, evil1@y.test\",C9\r"           // 10: two addresses
                                         "a10@x.test;evil10@y.test,C10\r"             // 11
                                         "\"a8\"\"@x.test\",C11\r"                    // 12: a doubled quote
                                         "a@@x.test,C12\r"                            // 13
                                         "\"Ann <a2@x.test> <evil2@y.test>\",C13\r"    // 14
                                         "\"\"\"Bob <other@y.test>\"\" <bob@x.test>\",C14\r"  // 15: brackets in the name
                                         "\"\"\"Lee; Di\"\" <lee@x.test>\",C15\r"        // 16: a list's separator in it
                                         "v6@[IPv6:::1],C16\r");                       // 17: colons of an address literal
    const std::string letter = files.write("letter.txt", "Subject: Code $CODE\rYour code is $CODE.\r");
    platform::dialogs::Script(platform::kMsgBox, Button(platform::vbOK));   // the report
    RunWhole(data, letter);
    ASSERT_EQ(platform::dialogs::Asked().size(), 1u);
    const std::string& report = platform::dialogs::Asked()[0].prompt;
    EXPECT_TRUE(Has(report, "Processed 16 name(s)\r\n10 saved to the outbox and \r\n6 had invalid email address(es)"))
        << report;
    for (const char* refused : {"Line 9: \"Ann: <group@x.test>\"", "Line 10: \"a1@x.test, evil1@y.test\"",
                                "Line 11: \"a10@x.test;evil10@y.test\"", "Line 12: \"a8\"@x.test\"",
                                "Line 13: \"a@@x.test\"", "Line 14: \"Ann <a2@x.test> <evil2@y.test>\""})
        EXPECT_TRUE(Has(report, std::string(refused) + " is not one e-mail address (skipped)")) << refused;

    const std::vector<std::string> failed = transport_testing::UploadOutbox(main);
    EXPECT_TRUE(failed.empty()) << failed.front();
    std::map<std::string, std::string> byRecipient = ByRecipient(peer);
    const struct {
        const char* address;
        const char* to;
        const char* code;
    } expected[] = {
        {"ann@x.test", "To: \"Ann Lee\" <ann@x.test>\r\n", "C1"},
        {"cy@x.test", "To: \"Lee, Cy\" <cy@x.test>\r\n", "C2"},
        {"bo@x.test", "To: \"Bo Day\" <bo@x.test>\r\n", "C3"},
        {"angle@x.test", "To: \"angle@x.test\" <angle@x.test>\r\n", "C4"},
        {"mo@x.test", "To: \"mo@x.test\" <mo@x.test>\r\n", "C5"},
        {"di@x.test", "To: \"Di Fox\" <di@x.test>\r\n", "C6"},
        {"jm@x.test", "To: =?iso-8859-1?Q?J=FCrgen_M=FCller?= <jm@x.test>\r\n", "C7"},
        {"bob@x.test", "To: \"Bob <other@y.test>\" <bob@x.test>\r\n", "C14"},
        {"lee@x.test", "To: \"Lee, Di\" <lee@x.test>\r\n", "C15"},
        {"v6@[IPv6:::1]", "To: \"v6@[IPv6:::1]\" <v6@[IPv6:::1]>\r\n", "C16"},
    };
    ASSERT_EQ(byRecipient.size(), std::size(expected));
    for (const auto& e : expected) {
        SCOPED_TRACE(e.address);
        ASSERT_TRUE(byRecipient.count(e.address));
        const std::string& content = byRecipient[e.address];
        EXPECT_TRUE(Has(content, std::string("\r\n") + e.to)) << content;
        EXPECT_TRUE(Has(content, std::string("Your code is ") + e.code + ".")) << content;
    }
    for (const auto& [address, content] : byRecipient) EXPECT_FALSE(Has(content, "evil") || Has(content, "group")) << content;
}

// A display name longer than a line of mail holds (a cell of a thousand characters) goes in the To
// header as encoded words, which fold: written as it stands, the line would be broken at a blank or
// at its 998th character, and what followed there would arrive as a header field of its own.
TEST_F(MergeFixture, ALongDisplayNameNeverStartsAHeaderFieldOfItsOwn) {
    testing_support::SmtpPeer peer(files.path(), {"127.0.74.3", "", "", {}});
    ASSERT_TRUE(peer.Started()) << peer.StartError();
    SendThrough(peer);
    const struct {
        const char* address;
        std::string name;
    } rows[] = {
        // Broken at its last blank before the 998th character.
        {"ann@x.test", std::string(950, 'a') + " Bcc:evil1@y.test," + std::string(100, 'z')},
        // No blank in the name: broken after "To: ", then after the quote and 997 characters.
        {"bo@x.test", std::string(997, 'b') + "Reply-To:evil2@y.test"},
        // Short enough, but each backslash escaped: twice as long in the header.
        {"cy@x.test", std::string(600, '\\') + " Bcc:evil3@y.test"},
    };
    std::string data = "$EMAIL,$CODE\r\n";
    for (const auto& row : rows) {
        std::string cell = mail_address::EntryText({row.name, row.address});
        std::string quoted;
        for (char c : cell) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        data += "\"" + quoted + "\",C\r\n";
    }
    const mail_merge::Report r = Run("Subject: Code $CODE\r\nYour code is $CODE.\r\n", data);
    ASSERT_EQ(r.Saved, long(std::size(rows))) << r.Text();
    const std::vector<std::string> failed = transport_testing::UploadOutbox(main);
    EXPECT_TRUE(failed.empty()) << failed.front();
    std::map<std::string, std::string> byRecipient = ByRecipient(peer);
    ASSERT_EQ(byRecipient.size(), std::size(rows));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        ASSERT_TRUE(byRecipient.count(row.address));
        const std::string& content = byRecipient[row.address];
        const std::string header = content.substr(0, content.find("\r\n\r\n") + 2);
        std::string to;
        for (size_t at = 0; at < header.size();) {
            const size_t end = header.find("\r\n", at);
            const std::string line = header.substr(at, end - at);
            EXPECT_LE(line.size(), 998u);
            EXPECT_FALSE(Has(line, "evil") && !Has(line, "?=")) << line.substr(0, 80);
            if (line.rfind("To: ", 0) == 0) to = line.substr(4);
            else if (!to.empty() && (line[0] == ' ' || line[0] == '\t') && to.back() != '>') to += line;
            at = end + 2;
        }
        EXPECT_EQ(modAttachments::ISODecodeKeepingQuotes(to.substr(0, to.rfind(" <"))), row.name);
        EXPECT_TRUE(Has(to, " <" + std::string(row.address) + ">")) << to.substr(to.size() > 80 ? to.size() - 80 : 0);
        EXPECT_TRUE(Has(content, "\r\n\r\nYour code is C.")) << content.substr(content.size() > 200 ? content.size() - 200 : 0);
    }
}

TEST_F(MergeFixture, DialogRefusesMissingFilesAndKeepsThePaths) {
    const std::string data = files.write("names.csv", "$EMAIL\r\na@b.c\r\n");
    const std::string templ = files.write("letter.txt", "Hello\r\nno subject line");
    main.StoreSetting("MergeDataFile", Variant(files.file("missing.csv")));
    {
        frmMailMerge d;
        EXPECT_EQ(d.windowTitle().toStdString(), "Mail Merge");
        EXPECT_EQ(d.txtDataFile->text().toStdString(), files.file("missing.csv"));
        d.cmdGo->click();
        d.txtDataFile->setText(QString::fromStdString(data));
        d.txtTemplateFile->setText(QString::fromStdString(files.file("nope.txt")));
        d.cmdGo->click();
        EXPECT_FALSE(d.GoAhead);
        d.txtTemplateFile->setText(QString::fromStdString(templ));
        d.cmdGo->click();
        EXPECT_TRUE(d.GoAhead);
    }
    const auto& asked = platform::dialogs::Asked();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].prompt, "Name list file not found");
    EXPECT_EQ(asked[1].prompt, "Email template file not found");
    EXPECT_EQ(asked[2].prompt, "Warning: The first line of your email template should be 'Subject: [subject here]'");
    EXPECT_EQ(main.RetrieveSetting("MergeDataFile", std::string()).toString(), data);
    EXPECT_EQ(main.RetrieveSetting("MergeTemplateFile", std::string()).toString(), templ);
}

TEST_F(MergeFixture, WholeRunAsksBeforeMergingWithoutASubject) {
    const std::string data = files.write("names.csv", "$EMAIL,$NAME\r\na@b.c,Al\r\n");
    const std::string templ = files.write("letter.txt", "Hi $NAME");
    for (int answer : {platform::vbNo, platform::vbYes}) {
        platform::dialogs::Reset();
        platform::dialogs::Script(platform::kMsgBox, Button(platform::vbOK));   // the dialog's warning
        platform::dialogs::Script(platform::kMsgBox, Button(answer));
        platform::dialogs::Script(platform::kMsgBox, Button(platform::vbOK));   // the report
        RunWhole(data, templ);
        const auto& asked = platform::dialogs::Asked();
        ASSERT_GE(asked.size(), 2u);
        EXPECT_EQ(asked[1].prompt, "Warning: Your email will have no subject line. Continue anyway?");
        EXPECT_EQ(Outbox().size(), answer == platform::vbYes ? 1u : 0u);
        if (answer == platform::vbYes) {
            ASSERT_EQ(asked.size(), 3u);
            EXPECT_TRUE(Has(asked[2].prompt, "Processed 1 name(s)"));
            EXPECT_TRUE(Has(Outbox().begin()->second, "Hi Al"));
        }
    }
}

// Both files saved as UTF-8 with the byte-order mark (as many editors and spreadsheets save
// them): the template keeps its subject, the first field code is replaced, and the names come out
// in the mail's own code page.
TEST_F(MergeFixture, FilesSavedAsUtf8WithTheirMarkMergeLikeAnyOther) {
    const std::string data =
        files.write("names.csv", "\xEF\xBB\xBF$NAME,$EMAIL\r\nJ\xC3\xBCrgen,j@b.c\r\nZo\xC3\xAB,z@b.c\r\n");
    const std::string templ = files.write("letter.txt", "\xEF\xBB\xBFSubject: For $NAME\r\nDear $NAME,\r\n");
    platform::dialogs::Script(platform::kMsgBox, Button(platform::vbOK));   // the report
    RunWhole(data, templ);
    ASSERT_EQ(platform::dialogs::Asked().size(), 1u);
    EXPECT_TRUE(Has(platform::dialogs::Asked()[0].prompt, "Processed 2 name(s)"));
    std::vector<std::string> texts;
    for (const auto& [name, text] : Outbox()) texts.push_back(text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(Has(texts[0], "Subject: =?iso-8859-1?Q?For_J=FCrgen?=")) << texts[0];
    EXPECT_TRUE(Has(texts[0], "\r\n\r\nDear J\xFCrgen,")) << texts[0];
    EXPECT_TRUE(Has(texts[1], "Dear Zo\xEB,")) << texts[1];
    for (const std::string& t : texts) EXPECT_FALSE(Has(t, "$NAME") || Has(t, "\xEF\xBB\xBF")) << t;
}

}  // namespace

namespace {

TEST_F(MergeFixture, ExportDialogEnablesItsChoicesAndExportDoesNothing) {
    frmExport d;
    EXPECT_EQ(d.windowTitle().toStdString(), "Export Mail");
    d.optThisFolder->setChecked(true);
    EXPECT_FALSE(d.cmbParents->isEnabled() || d.chkRecursive->isEnabled());
    d.optAllFolders->setChecked(true);
    EXPECT_TRUE(d.cmbParents->isEnabled() && d.chkRecursive->isEnabled());
    EXPECT_FALSE(d.lblMailDate->isEnabled());
    d.optNewerThan->setChecked(true);
    EXPECT_TRUE(d.lblMailDate->isEnabled());
    d.optAllMail->setChecked(true);
    EXPECT_FALSE(d.lblMailDate->isEnabled());
    d.show();
    d.cmdExport->click();
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(platform::dialogs::Asked().empty());
    d.cmdExit->click();
    EXPECT_FALSE(d.isVisible());
}

}  // namespace
