// Opening addresses from messages: only web, FTP and mail addresses and the program's own files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

#include "shared/cSharedLogging.h"
#include "shared/cSharedWWW.h"
#include "testing/TempFolder.h"

namespace {
// Stands in for the desktop. Qt calls its open slot instead of starting a program, and the slot
// stores each address fully encoded so that escaping can be compared exactly.
class Recorder : public QObject {
    Q_OBJECT
public:
    QStringList opened;
    // Q_INVOKABLE is needed because QDesktopServices calls the handler by its method name through
    // the meta-object system.
    Q_INVOKABLE void open(const QUrl& url) { opened << url.toString(QUrl::FullyEncoded); }
};

// Every scheme the tests use, allowed or refused, is routed to the Recorder. An address opened by
// mistake is then recorded rather than really opened on the machine.
const char* const kSchemes[] = {"http", "https", "ftp", "mailto", "file", "javascript", "smb", "x-exec", "data", "ms-settings"};

class WebSiteVisit : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "test";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
        // Handlers are set up in SetUp and removed in TearDown because rec is destroyed with the
        // fixture.
        for (auto s : kSchemes) QDesktopServices::setUrlHandler(QString::fromLatin1(s), &rec, "open");
    }
    void TearDown() override {
        for (auto s : kSchemes) QDesktopServices::unsetUrlHandler(QString::fromLatin1(s));
    }
    testing_support::TempFolder dir{true};
    Recorder rec;
    cSharedWWW www;
};
}  // namespace

TEST_F(WebSiteVisit, OpensWebFtpAndMailAddresses) {
    struct Case {
        const char* in;
        const char* opened;
    } cases[] = {
        {"http://example.com/a?b=c", "http://example.com/a?b=c"},
        {"https://example.com", "https://example.com"},
        {"ftp://files.example.com/x.zip", "ftp://files.example.com/x.zip"},
        {"mailto:someone@example.com?subject=Hi", "mailto:someone@example.com?subject=Hi"},
        {"  www.example.com  ", "http://www.example.com"},
        {"ftp.example.com/pub", "ftp://ftp.example.com/pub"},
        // Blanks and unescaped characters in links from mail are escaped, not refused.
        {"mailto:support@example.com?subject=Error report&body=It failed", "mailto:support@example.com?subject=Error%20report&body=It%20failed"},
        {"http://example.com/a b/c|d?q={1}", "http://example.com/a%20b/c%7Cd?q=%7B1%7D"},
    };
    for (auto& c : cases) {
        rec.opened.clear();
        EXPECT_TRUE(www.WebSiteVisit(0, c.in)) << c.in;
        // ASSERT stops at the first case that opened nothing or more than one address, before
        // opened[0] is read.
        ASSERT_EQ(rec.opened.size(), 1) << c.in;
        EXPECT_EQ(rec.opened[0].toStdString(), c.opened) << c.in;
    }
}

TEST_F(WebSiteVisit, RefusesOtherAddressesAndLogsThem) {
    std::string planted = dir.write("evil.desktop", "[Desktop Entry]\nExec=rm -rf ~\n");
    // The list also covers the empty string, an http address with no host, and a file address that
    // names another host.
    const char* refused[] = {"javascript:alert(1)", "smb://host/share", "x-exec:/bin/sh", "data:text/html,hi",
                             "ms-settings:", "file:///etc/passwd", "/etc/passwd", "c:\\windows\\system32\\cmd.exe",
                             "http:///nohost", "", "file://otherhost/x"};
    for (const char* r : refused) {
        EXPECT_FALSE(www.WebSiteVisit(0, r)) << r;
        // Each refusal must leave the current log action quoting the address exactly as it was
        // given.
        EXPECT_EQ(SharedLog().CurrentAction(),
                  std::string("Refused to open the address \"") + r + "\" in WebSiteVisit of module cWWW");
    }
    EXPECT_FALSE(www.WebSiteVisit(0, planted));
    EXPECT_FALSE(www.WebSiteVisit(0, "file://" + planted));
    // Nothing reached the handler, so every refusal happened before any open call.
    EXPECT_TRUE(rec.opened.isEmpty()) << rec.opened.join(QLatin1Char(' ')).toStdString();
}

TEST_F(WebSiteVisit, OpensFilesTheProgramWroteItself) {
    std::string report = dir.write("FullLog.txt", "log");
    std::string other = dir.write("Other.txt", "x");
    cSharedWWW::RegisterOwnFile(report);
    EXPECT_TRUE(www.WebSiteVisit(0, report));
    EXPECT_TRUE(www.WebSiteVisit(0, "file://" + report));
    EXPECT_FALSE(www.WebSiteVisit(0, other));
    ASSERT_EQ(rec.opened.size(), 2);
    // The first recorded address decodes back to the same local path that was registered.
    EXPECT_EQ(QUrl(rec.opened[0]).toLocalFile().toStdString(), report);
}

#include "cSharedWWWTest.moc"
