// The help display opens the program's own help entry page in the browser (whatever page the caller
// names) or says that it is missing; the About window names the program and its version.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include "shared/ui/cSharedHelp.h"
#include "shared/ui/fSHAREDAbout.h"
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
    void SetUp() override { QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open"); }
    void TearDown() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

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

TEST_F(Help, AHelpFileOpensWithItsAssociatedProgram) {
    const std::string guide = dir.write("Other/guide.htm", "<html>guide</html>");
    SharedHelp().ShowHelpFile(guide);
    EXPECT_EQ(opened.urls, QStringList{QString::fromStdString(guide)});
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
