// A host creates the reminder component from the built library by class name, the way the mail
// program does: not registered, register, retry; then drives it and hears its events in order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QLibrary>
#include <QLibraryInfo>
#include <string>
#include <vector>

#include "platform/ComponentRegistry.h"
#include "platform/ProgramFolder.h"
#include "testing/TempFolder.h"

namespace {

const std::string kLibrary = std::string(CORVEX_BIN_DIR) + "/libZorbelLib.so";
const char* kClass = "ZorbelLib.clsComponent";

std::string Iso(const QDate& d) { return d.toString(Qt::ISODate).toStdString(); }

std::string EventXml(const std::string& id, const std::string& desc, const QDate& due, int daysWarning,
                     const std::string& email, bool alarm) {
    return "\t<EVENT>\r\n\t\t<IDCode>" + id + "</IDCode>\r\n\t\t<AlarmSet>" + (alarm ? "-1" : "0") +
           "</AlarmSet>\r\n\t\t<DaysWarning>" + std::to_string(daysWarning) + "</DaysWarning>\r\n\t\t<Desc>" + desc +
           "</Desc>\r\n\t\t<DueDate>" + Iso(due) + "</DueDate>\r\n\t\t<DueTime>1899-12-30 14:30</DueTime>\r\n\t\t<Email>" +
           email + "</Email>\r\n\t\t<Owner>Single</Owner>\r\n\t</EVENT>\r\n";
}

class ComponentLoad : public ::testing::Test {
protected:
    testing_support::TempFolder dir{true};
};

}  // namespace

TEST_F(ComponentLoad, NotRegisteredThenRegisteredThenCreated) {
    auto first = platform::CreateComponent(kClass);
    EXPECT_EQ(first.status, platform::CreateStatus::NotRegistered);
    EXPECT_EQ(first.error.number, 429);
    EXPECT_FALSE(first.component);

    ASSERT_TRUE(platform::RegisterComponentLibrary(kLibrary));
    EXPECT_EQ(platform::RegisteredLibrary(dir.path(), kClass), kLibrary);
    // Class names are matched without regard to case, as the system's class names are.
    EXPECT_EQ(platform::RegisteredLibrary(dir.path(), "zorbellib.CLSCOMPONENT"), kLibrary);

    auto second = platform::CreateComponent(kClass);
    ASSERT_EQ(second.status, platform::CreateStatus::Ok) << second.error.description;
    ASSERT_TRUE(second.component);
    EXPECT_EQ(second.component->DLLVersion(), "1.0.141");
    EXPECT_FALSE(second.component->SettingsInitialised());
}

TEST_F(ComponentLoad, FailuresAreTellable) {
    // A registered library that has gone missing counts as not registered.
    ASSERT_TRUE(platform::WriteRegistration(dir.path(), kClass, dir.file("gone/libZorbelLib.so")));
    EXPECT_EQ(platform::CreateComponent(kClass).status, platform::CreateStatus::NotRegistered);

    // A file that is no library at all cannot be loaded.
    const std::string junk = dir.write("libJunk.so", "not a library");
    ASSERT_TRUE(platform::WriteRegistration(dir.path(), kClass, junk));
    EXPECT_EQ(platform::CreateComponent(kClass).status, platform::CreateStatus::LoadFailed);

    // A plugin of another kind does not offer the component interface.
    const std::string other =
        QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms/libqminimal.so";
    ASSERT_TRUE(platform::WriteRegistration(dir.path(), kClass, other));
    auto wrong = platform::CreateComponent(kClass);
    EXPECT_EQ(wrong.status, platform::CreateStatus::WrongInterface);
    EXPECT_EQ(wrong.error.number, 430);

    // The right library asked for a class it does not have.
    ASSERT_TRUE(platform::WriteRegistration(dir.path(), "ZorbelLib.clsOther", kLibrary));
    EXPECT_EQ(platform::CreateComponent("ZorbelLib.clsOther").status, platform::CreateStatus::WrongInterface);

    // Re-registering replaces the entry instead of adding a second one.
    ASSERT_TRUE(platform::RegisterComponentLibrary(kLibrary));
    EXPECT_EQ(platform::RegisteredLibrary(dir.path(), kClass), kLibrary);
    EXPECT_EQ(platform::CreateComponent(kClass).status, platform::CreateStatus::Ok);
}

TEST_F(ComponentLoad, ScanRaisesMailTodayUpcomingAndAllInOrder) {
    int argc = 1;
    char arg0[] = "host";
    char* argv[] = {arg0};
    QApplication app(argc, argv);

    const std::string data = dir.path() + "/data";
    const std::string runtime = dir.path() + "/runtime";
    // Owner set, so the component keeps its data where it is told and not beside its own file.
    dir.write("runtime/Zorbel.ini", "OWNER,Single\r\nDATAPATH," + data + "\r\nNOAUTOBACKUPS,TRUE\r\n");
    const QDate today = QDate::currentDate();
    dir.write("data/Events.xml", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<Zorbel2>\r\n" +
                                     EventXml("000001", "Rent", today.addDays(3), 5, "", false) +
                                     EventXml("000002", "Team%20call", today, 0, "", false) +
                                     EventXml("000003", "Meeting", today, 0, " boss@example.com ", true) +
                                     "</Zorbel2>\r\n");

    ASSERT_TRUE(platform::RegisterComponentLibrary(kLibrary));
    auto created = platform::CreateComponent(kClass);
    ASSERT_EQ(created.status, platform::CreateStatus::Ok) << created.error.description;
    platform::ZorbelComponent& z = *created.component;

    std::vector<std::string> heard;
    auto list = [](const platform::TextList& l) {
        std::string s;
        for (const std::string& t : l) s += "[" + t + "]";
        return s;
    };
    QObject::connect(&z, &platform::ZorbelComponent::MailEvent,
                     [&](const std::string& to, const std::string& subject, const std::string& text) {
                         heard.push_back("mail " + to + " | " + subject + " | " + text);
                     });
    QObject::connect(&z, &platform::ZorbelComponent::TodaysEvents,
                     [&](const platform::TextList& l) { heard.push_back("today " + list(l)); });
    QObject::connect(&z, &platform::ZorbelComponent::UpcomingEvents,
                     [&](const platform::TextList& l) { heard.push_back("upcoming " + list(l)); });
    QObject::connect(&z, &platform::ZorbelComponent::AllEvents,
                     [&](const std::string& all) { heard.push_back("all " + std::to_string(all.size() > 0)); });

    z.ScanEvents();  // before start-up: nothing
    EXPECT_TRUE(heard.empty());

    z.Startup(runtime);
    EXPECT_TRUE(z.SettingsInitialised());
    // The first scan loads the component window, whose fill of the event list scans once itself
    // before the scan asked for goes on; the alert mail is asked for once.
    z.ScanEvents();
    ASSERT_EQ(heard.size(), 7u);
    EXPECT_EQ(heard[0], "mail boss@example.com | Zorbel Alert - Event 3 | Meeting at 14:30");
    EXPECT_EQ(heard[1], "today [Team call][Meeting at 14:30]");
    EXPECT_EQ(heard[2], "upcoming [In 3 days: Rent]");
    EXPECT_EQ(heard[3], "all 1");
    EXPECT_EQ(std::vector<std::string>(heard.begin() + 4, heard.end()), std::vector<std::string>(heard.begin() + 1, heard.begin() + 4));
    EXPECT_NE(testing_support::TempFolder::read(runtime + "/Log_Zorbel.txt").find("Zorbel Startup"), std::string::npos);

    // The request is kept with the events: a new start the same day does not ask again.
    heard.clear();
    z.Startup(runtime);
    z.ScanEvents();
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0], "today [Team call][Meeting at 14:30]");
    z.ShutDown();
}

TEST_F(ComponentLoad, UnregisterRemovesOnlyItsOwnEntry) {
    QLibrary lib(QString::fromStdString(kLibrary));
    ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
    using Entry = long (*)(const char*);
    auto unregisterIn = reinterpret_cast<Entry>(lib.resolve("DllUnregisterServerIn"));
    ASSERT_TRUE(unregisterIn);
    ASSERT_TRUE(lib.resolve("DllUnregisterServer"));

    ASSERT_TRUE(platform::WriteRegistration(dir.path(), "Other.clsThing", dir.file("libOther.so")));
    ASSERT_TRUE(platform::RegisterComponentLibrary(kLibrary));
    ASSERT_EQ(platform::RegisteredLibrary(dir.path(), kClass), kLibrary);

    EXPECT_EQ(unregisterIn(dir.path().c_str()), 0);
    EXPECT_EQ(platform::RegisteredLibrary(dir.path(), kClass), "");
    EXPECT_EQ(platform::RegisteredLibrary(dir.path(), "Other.clsThing"), dir.file("libOther.so"));
    EXPECT_EQ(platform::CreateComponent(kClass).status, platform::CreateStatus::NotRegistered);
    // Nothing left to remove is no failure.
    EXPECT_EQ(unregisterIn(dir.path().c_str()), 0);

    // The class registered to another library is that library's entry: it stays.
    ASSERT_TRUE(platform::WriteRegistration(dir.path(), kClass, dir.file("elsewhere/libZorbelLib.so")));
    EXPECT_EQ(unregisterIn(dir.path().c_str()), 0);
    EXPECT_EQ(platform::RegisteredLibrary(dir.path(), kClass), dir.file("elsewhere/libZorbelLib.so"));
}

// The registration file lies in the program folder; a library it names there is never loaded
// unless that folder is also the program's own (a portable set-up).
TEST_F(ComponentLoad, ALibraryInTheProgramFolderIsNeverLoaded) {
    testing_support::TempFolder beside;
    platform::SetLibraryFolder(beside.path());
    const std::string planted = dir.file("libZorbelLib.so");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(kLibrary), QString::fromStdString(planted)));
    ASSERT_TRUE(platform::WriteRegistration(dir.path(), kClass, planted));
    auto refused = platform::CreateComponent(kClass);
    EXPECT_EQ(refused.status, platform::CreateStatus::LoadFailed);
    EXPECT_FALSE(refused.component);
    EXPECT_NE(refused.error.description.find("program's data folder"), std::string::npos) << refused.error.description;
    // Registering by name looks beside the program only, so the planted copy is not taken either.
    EXPECT_FALSE(platform::RegisterComponentLibrary("ZorbelLib"));

    platform::SetLibraryFolder(dir.path());
    EXPECT_EQ(platform::CreateComponent(kClass).status, platform::CreateStatus::Ok);
}
