// The help display opens the help entry page beside the executable in the browser (whatever page the
// caller names) or says that it is missing; the pages that ship are found from a fresh install and
// link only to pages that ship; the About window names the program and its version.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QRegularExpression>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <sys/stat.h>

#include "platform/ProgramFolder.h"
#include "shared/cSharedLogging.h"
#include "shared/ui/cSharedHelp.h"
#include "shared/ui/fSHAREDAbout.h"
#include "shared/ui/fSHAREDErrorRpt.h"
#include "shared/ui/fSHAREDProxy.h"
#include "shared/cSHAREDSettings.h"
#include "testing/RunUntil.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TempFolder.h"
#include "UiTestApp.h"

namespace {

class Opened : public QObject {
    Q_OBJECT
public:
    QStringList urls;
    Q_INVOKABLE void open(const QUrl& url) { urls << url.toLocalFile(); }
};

class Help : public ::testing::Test {
protected:
    void SetUp() override {
        // The desktop's own opener, where one is installed, would take the pages before the handler.
        qputenv("PATH", dir.path().c_str());
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
        platform::SetExecutableFolder(dir.path());
    }
    void TearDown() override {
        platform::SetExecutableFolder(std::nullopt);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        qputenv("PATH", path);
    }

    const QByteArray path = qgetenv("PATH");

    testing_support::TempFolder dir{true};
    testing_support::ScriptedDialogs script;
    Opened opened;
};

TEST_F(Help, EveryTopicOpensTheEntryPage) {
    const std::string index = dir.write("Help/Index.htm", "<html>help</html>");
    dir.write("Help/settings.htm", "<html>settings</html>");
    SharedHelp().ShowHelp(0, "settings.htm");
    SharedHelp().ShowHelp(0);
    EXPECT_EQ(opened.urls, QStringList({QString::fromStdString(index), QString::fromStdString(index)}));
    EXPECT_TRUE(script.asked().empty());
}

TEST_F(Help, MissingPagesAreReportedWithTheirFullPath) {
    SharedHelp().ShowHelp(0, "filters.htm");
    SharedHelp().ShowHelpFile(dir.file("Other/guide.htm"));
    EXPECT_EQ(script.prompts(), (std::vector<std::string>{"Cannot find help file " + dir.file("Help/Index.htm"),
                                                          "Cannot find help file " + dir.file("Other/guide.htm")}));
    EXPECT_TRUE(opened.urls.isEmpty());
}

// A fresh install: the program folder is a new, empty data folder, and the pages lie where the build
// put them, beside the executable. Every Help command finds them, the error report's and the proxy
// window's buttons included.
TEST_F(Help, EveryHelpCommandFindsTheShippedPagesFromAFreshInstall) {
    platform::SetExecutableFolder(CORVEX_BIN_DIR);
    SharedLog().OverrideLogFilename(dir.file("log.txt"));
    const QString index = QStringLiteral(CORVEX_BIN_DIR "/Help/Index.htm");
    SharedHelp().ShowHelp(0, "settings.htm");
    {
        fSHAREDErrorRpt report;
        report.Prepare("Error 53 - File not found in Startup of frmScanner", "");
        report.findChild<QPushButton*>("cmdHelp")->click();
    }
    {
        cSHAREDSettings settings;
        fSHAREDProxy proxy(settings);
        proxy.cmdHelp->click();
    }
    EXPECT_EQ(opened.urls, QStringList({index, index, index}));
    EXPECT_TRUE(script.asked().empty()) << script.asked().front().prompt;
}

// Every link of every shipped page leads to a page or file that ships, every page is reachable from
// the entry page, and the topics the windows name are there.
TEST(HelpPages, LinkOnlyToPagesThatShip) {
    const QDir help(QStringLiteral(CORVEX_BIN_DIR "/Help"));
    const QStringList pages = help.entryList({QStringLiteral("*.htm")}, QDir::Files);
    ASSERT_TRUE(pages.contains(QStringLiteral("Index.htm")));
    for (const char* topic : {"settings.htm", "filters.htm"}) EXPECT_TRUE(pages.contains(QString::fromLatin1(topic))) << topic;

    const QRegularExpression link(QStringLiteral(R"((?:href|src)="([^"#]*)(#[^"]*)?")"));
    QStringList reached{QStringLiteral("Index.htm")};
    for (int i = 0; i < reached.size(); ++i) {
        QFile file(help.filePath(reached[i]));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << reached[i].toStdString();
        const QString html = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(html.contains(QStringLiteral("<title>Corvex Help"))) << reached[i].toStdString();
        for (auto it = link.globalMatch(html); it.hasNext();) {
            const QString target = it.next().captured(1);
            if (target.isEmpty()) continue;
            ASSERT_FALSE(target.contains(QLatin1Char(':'))) << reached[i].toStdString() << " leaves the help: " << target.toStdString();
            EXPECT_TRUE(help.exists(target)) << reached[i].toStdString() << " links to " << target.toStdString();
            if (target.endsWith(QStringLiteral(".htm")) && !reached.contains(target)) reached << target;
        }
    }
    reached.sort();
    QStringList all = pages;
    all.sort();
    EXPECT_EQ(reached, all) << "every page is reachable from the entry page";
}

TEST_F(Help, AHelpFileOpensWithItsAssociatedProgram) {
    const std::string guide = dir.write("Other/guide.htm", "<html>guide</html>");
    SharedHelp().ShowHelpFile(guide);
    EXPECT_EQ(opened.urls, QStringList{QString::fromStdString(guide)});
}

// A desktop with no program for web pages: nothing opens, and the user is told so and given the
// file to open by hand, from every Help command.
TEST_F(Help, ADesktopThatCannotOpenThePageSaysSoAndNamesTheFile) {
    const std::string index = dir.write("Help/Index.htm", "<html>help</html>");
    const std::string guide = dir.write("Other/guide.htm", "<html>guide</html>");
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // No opener can be found on an empty search path or through the browser variables.
    const QByteArray path = qgetenv("PATH"), browser = qgetenv("BROWSER"), defaultBrowser = qgetenv("DEFAULT_BROWSER");
    qputenv("PATH", dir.path().c_str());
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");
    SharedHelp().ShowHelp(0, "settings.htm");
    {
        fSHAREDErrorRpt report;
        report.Prepare("Error 53 - File not found in Startup of frmScanner", "");
        report.findChild<QPushButton*>("cmdHelp")->click();
    }
    SharedHelp().ShowHelpFile(guide);
    qputenv("PATH", path);
    if (!browser.isEmpty()) qputenv("BROWSER", browser);
    if (!defaultBrowser.isEmpty()) qputenv("DEFAULT_BROWSER", defaultBrowser);
    const std::string why = "\n\nNo program is set up to show it. Open the file in a web browser.";
    EXPECT_EQ(script.prompts(), (std::vector<std::string>{"Cannot open help file " + index + why,
                                                          "Cannot open help file " + index + why,
                                                          "Cannot open help file " + guide + why}));
    EXPECT_TRUE(opened.urls.isEmpty());
}

// A desktop whose opener is there but opens nothing (xdg-open ends with 3, "no method available")
// showed nothing at all: only the opener's start was known. Whenever it reports failure (a status,
// a crash, a start that fails) the box names the page, from a window's Help and for a help file
// alike; an opener that opens the page brings no box.
TEST_F(Help, AnOpenerThatReportsFailureBringsTheBoxNamingTheFile) {
    const std::string index = dir.write("Help/Index.htm", "<html>help</html>");
    const std::string guide = dir.write("Other/guide.htm", "<html>guide</html>");
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(dir.file("bin")) + ':' + path);
    QWidget window;
    const std::string why = "\n\nNo program is set up to show it. Open the file in a web browser.";
    struct Case {
        const char* name;
        const char* opener;
    };
    for (const Case& c : {Case{"no method available", "#!/bin/sh\nexit 3\n"}, Case{"the action failed", "#!/bin/sh\nexit 4\n"},
                          Case{"a crash", "#!/bin/sh\nkill -SEGV $$\n"}, Case{"no start", "#!/nonexistent/shell\n"}}) {
        SCOPED_TRACE(c.name);
        testing_support::ScriptedDialogs boxes;
        const std::string opener = dir.write("bin/xdg-open", c.opener);
        ASSERT_EQ(::chmod(opener.c_str(), 0755), 0);
        SharedHelp().ShowHelp(long(window.winId()), "settings.htm");
        SharedHelp().ShowHelpFile(guide);
        EXPECT_TRUE(testing_support::RunUntil([&] { return boxes.prompts().size() == 2; }, 20000)) << boxes.prompts().size();
        // The two openers run side by side: either may answer first.
        std::vector<std::string> prompts = boxes.prompts();
        std::sort(prompts.begin(), prompts.end());
        EXPECT_EQ(prompts, (std::vector<std::string>{"Cannot open help file " + index + why, "Cannot open help file " + guide + why}));
    }
    {
        // The opener is handed the page and opens it.
        testing_support::ScriptedDialogs boxes;
        const std::string opener = dir.write("bin/xdg-open", "#!/bin/sh\necho \"$1\" >> \"$0.asked\"\n");
        ASSERT_EQ(::chmod(opener.c_str(), 0755), 0);
        SharedHelp().ShowHelp(long(window.winId()), "settings.htm");
        SharedHelp().ShowHelpFile(guide);
        const std::string asked = dir.file("bin/xdg-open.asked");
        const auto lines = [&] {
            const std::string text = testing_support::TempFolder::read(asked);
            return std::count(text.begin(), text.end(), '\n');
        };
        EXPECT_TRUE(testing_support::RunUntil([&] { return lines() == 2; }, 20000));
        const auto url = [](const std::string& file) { return QUrl::fromLocalFile(QString::fromStdString(file)).toEncoded().toStdString(); };
        const std::string handed = testing_support::TempFolder::read(asked);
        EXPECT_TRUE(handed == url(index) + "\n" + url(guide) + "\n" || handed == url(guide) + "\n" + url(index) + "\n") << handed;
        testing_support::RunFor(500);
        EXPECT_TRUE(boxes.prompts().empty());
    }
    qputenv("PATH", path);
}

TEST(About, VersionLineNamesTheProgramVersionAndItsDescription) {
    const QString name = QCoreApplication::applicationName(), version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationName(QStringLiteral("Corvex"));
    struct Case {
        const char* version;
        const char* line;
    };
    for (const Case& c : {Case{"1.0.293", "Corvex version: 1.0.293"}, Case{"2.00.015-beta 2", "Corvex version: 2.0.15 (beta 2)"},
                          Case{"3.1", "Corvex version: 3.1.0"}}) {
        QCoreApplication::setApplicationVersion(QString::fromLatin1(c.version));
        fSHAREDAbout about;
        EXPECT_EQ(about.lblversion->text().toStdString(), c.line);
    }
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(version);
}

TEST(About, ExitEndsTheModalDisplay) {
    fSHAREDAbout about;
    QTimer::singleShot(0, [&] { about.findChild<QPushButton*>(QStringLiteral("cmdExit"))->click(); });
    about.exec();
    EXPECT_FALSE(about.isVisible());
}

}  // namespace

#include "HelpAndAboutTest.moc"
