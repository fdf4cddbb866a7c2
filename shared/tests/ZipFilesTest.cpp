// The zip builder: archives that unzip reads back, batches of 100 names, and failures that are
// never reported as success.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <set>

#include "shared/cSHAREDZipFiles.h"
#include "shared/cSharedLogging.h"
#include "shared/mSHAREDZipModule.h"
#include "testing/TempFolder.h"

namespace {

// The names unzip lists in an archive.
std::set<std::string> Listing(const std::string& zip) {
    QProcess p;
    p.start("unzip", {"-Z1", QString::fromStdString(zip)});
    p.waitForFinished(-1);
    std::set<std::string> names;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        names.insert(line.toStdString());
    return names;
}

int UnzipTo(const std::string& zip, const std::string& folder) {
    QProcess p;
    p.start("unzip", {"-o", "-q", QString::fromStdString(zip), "-d", QString::fromStdString(folder)});
    p.waitForFinished(-1);
    return p.exitCode();
}

// A name is listed once; names that differ only in case are two files here and both go in.
TEST(ZipFiles, ListKeepsEachNameOnceAndTellsCasesApart) {
    cSHAREDZipFiles z;
    const auto dup = z.AddFile("querty");  // the placeholder of a new builder
    ASSERT_FALSE(dup.ok());
    EXPECT_EQ(dup.error().number, -2147219503);
    EXPECT_EQ(dup.error().description, "File is already in Zip List");
    z.Setup();
    EXPECT_TRUE(z.AddFile("/a/Mail.eml").ok());
    EXPECT_FALSE(z.AddFile("/a/Mail.eml").ok());
    EXPECT_TRUE(z.AddFile("/A/mail.EML").ok());
    EXPECT_EQ(z.ZipFileCount(), 1);  // counts the placeholder that Setup removed
    const auto missing = z.RemoveFile("/b");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().number, -2147219502);
    EXPECT_EQ(missing.error().description, "File is not in Zip List");
    EXPECT_FALSE(z.RemoveFile("/A/MAIL.eml").ok());
    EXPECT_TRUE(z.RemoveFile("/A/mail.EML").ok());
    EXPECT_TRUE(z.RemoveFile("/a/Mail.eml").ok());
    EXPECT_EQ(z.MakeZipFile(), 0);  // nothing listed: nothing to call
    z.setRootDirectory("/Some/Folder");
    EXPECT_EQ(z.RootDirectory(), "/Some/Folder");
    z.setEncrypted(true);
    EXPECT_TRUE(z.Encrypted());
    EXPECT_FALSE(z.IgnorePath());
}

TEST(ZipFiles, ArchivesRelativeToTheRootAndUnzipReadsThem) {
    testing_support::TempFolder dir(true);
    dir.write("Mail/2023-01/a.eml", "first message");
    dir.write("Mail/2023-01/B.EML", "second message");
    cSHAREDZipFiles z;
    z.Setup();
    z.setZipFileName(dir.file("Mail/2023-01.zip"));
    z.AddFile(dir.file("Mail/2023-01/a.eml"));
    z.AddFile(dir.file("Mail/2023-01/B.EML"));
    z.setRootDirectory(dir.file("Mail"));  // reaches the library upper-cased and is still found
    ASSERT_EQ(z.MakeZipFile(), 0) << z.GetLastMessage();
    EXPECT_EQ(Listing(dir.file("Mail/2023-01.zip")), (std::set<std::string>{"2023-01/a.eml", "2023-01/B.EML"}));
    EXPECT_NE(z.GetLastMessage().find("adding: 2023-01/a.eml"), std::string::npos);
    ASSERT_EQ(UnzipTo(dir.file("Mail/2023-01.zip"), dir.file("out")), 0);
    EXPECT_EQ(testing_support::TempFolder::read(dir.file("out/2023-01/B.EML")), "second message");

    // Updating adds the new file and keeps the others.
    dir.write("Mail/2023-01/c.eml", "third");
    z.Setup();
    z.setUpdatingZip(true);
    z.AddFile(dir.file("Mail/2023-01/c.eml"));
    ASSERT_EQ(z.MakeZipFile(), 0);
    EXPECT_EQ(Listing(dir.file("Mail/2023-01.zip")).size(), 3u);

    // Without paths, only the names.
    z.Setup();
    z.setUpdatingZip(false);
    z.setIgnorePath(true);
    z.setZipFileName(dir.file("flat.zip"));
    z.AddFile(dir.file("Mail/2023-01/a.eml"));
    ASSERT_EQ(z.MakeZipFile(), 0);
    EXPECT_EQ(Listing(dir.file("flat.zip")), (std::set<std::string>{"a.eml"}));
    EXPECT_TRUE(cSHAREDZipFiles().Zip(dir.file("one.zip"), dir.file("Mail/2023-01/c.eml")));
}

TEST(ZipFiles, RecursesIntoFolders) {
    testing_support::TempFolder dir(true);
    dir.write("Data/Events.xml", "<e/>");
    dir.write("Data/sub/tasklist.xml", "<t/>");
    cSHAREDZipFiles z;
    z.Setup();
    z.setRecurseFolders(true);
    z.setRootDirectory(dir.path());
    z.setZipFileName(dir.file("backup.zip"));
    z.AddFile("Data");
    ASSERT_EQ(z.MakeZipFile(), 0) << z.GetLastMessage();
    const auto names = Listing(dir.file("backup.zip"));
    EXPECT_TRUE(names.count("Data/Events.xml"));
    EXPECT_TRUE(names.count("Data/sub/tasklist.xml"));
}

TEST(ZipFiles, TwoHundredFiftyNamesGoInThreeBatches) {
    testing_support::TempFolder dir(true);
    cSHAREDZipFiles z;
    z.Setup();
    z.setIgnorePath(true);
    for (int i = 0; i < 250; ++i) z.AddFile(dir.write("f/" + std::to_string(i) + ".eml", std::to_string(i)));
    z.setZipFileName(dir.file("many.zip"));
    ASSERT_EQ(z.MakeZipFile(), 0);
    EXPECT_EQ(Listing(dir.file("many.zip")).size(), 250u);
    // The message text is that of the last call: its 50 names.
    EXPECT_NE(z.GetLastMessage().find("adding: 249.eml"), std::string::npos);
    EXPECT_EQ(z.GetLastMessage().find("adding: 0.eml"), std::string::npos);
}

TEST(ZipFiles, FailuresAreNeverSuccess) {
    testing_support::TempFolder dir(true);
    dir.write("ok.txt", "ok");
    cSHAREDZipFiles z;
    // The placeholder of a builder never set up is not a file.
    z.setZipFileName(dir.file("p.zip"));
    z.AddFile(dir.file("ok.txt"));
    EXPECT_NE(z.MakeZipFile(), 0);

    // An archive in a folder that does not exist cannot be written.
    z.Setup();
    z.AddFile(dir.file("ok.txt"));
    z.setZipFileName(dir.file("no/such/folder/x.zip"));
    EXPECT_NE(z.MakeZipFile(), 0);
    EXPECT_FALSE(z.Zip(dir.file("no/such/x.zip"), dir.file("ok.txt")));

    // A broken archive is reported and left as it was.
    const std::string broken = dir.write("broken.zip", "not a zip file");
    EXPECT_NE(cSHAREDZipFiles().Zip(broken, dir.file("ok.txt")), true);
    EXPECT_EQ(testing_support::TempFolder::read(broken), "not a zip file");

    SharedLog().WriteActionsToLog();
    const std::string log = testing_support::TempFolder::read(dir.file("log.txt"));
    EXPECT_NE(log.find("zip error"), std::string::npos);
    EXPECT_NE(log.find("mSHAREDZipModule"), std::string::npos);
}

}  // namespace

TEST(ZipFiles, TwoFilesWhoseNamesDifferOnlyInCaseBothGoIn) {
    testing_support::TempFolder dir(true);
    dir.write("Mail/2023-02/A.eml", "ID:A");
    dir.write("Mail/2023-02/a.eml", "ID:a");
    cSHAREDZipFiles z;
    z.Setup();
    z.setZipFileName(dir.file("Mail/2023-02.zip"));
    ASSERT_TRUE(z.AddFile(dir.file("Mail/2023-02/A.eml")).ok());
    ASSERT_TRUE(z.AddFile(dir.file("Mail/2023-02/a.eml")).ok());
    z.setRootDirectory(dir.file("Mail"));
    ASSERT_EQ(z.MakeZipFile(), 0) << z.GetLastMessage();
    EXPECT_EQ(Listing(dir.file("Mail/2023-02.zip")), (std::set<std::string>{"2023-02/A.eml", "2023-02/a.eml"}));
}
