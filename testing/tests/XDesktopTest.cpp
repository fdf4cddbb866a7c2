#include <gtest/gtest.h>
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <QDir>
#include <QtGlobal>

#include "testing/TempFolder.h"
#include "testing/XDesktop.h"

using testing_support::TempFolder;
using testing_support::XDesktop;

// openbox shows its own window and lists what it supports as soon as it owns the screen, and only
// then reads its configuration: a desktop called ready at that point framed a test's window late on
// a busy machine, or never. Here openbox's configuration is a pipe nobody writes, so openbox stays
// at that step for good: the desktop must not come up.
TEST(XDesktop, AWindowManagerStillReadingItsConfigurationIsNotCalledReady) {
    TempFolder config;
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(config.file("openbox"))));
    ASSERT_EQ(::mkfifo(config.file("openbox/rc.xml").c_str(), 0600), 0);
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    const bool hadBefore = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path()));

    XDesktop desktop;
    const bool ready = desktop.Start();
    if (hadBefore) qputenv("XDG_CONFIG_HOME", before);
    else qunsetenv("XDG_CONFIG_HOME");
    if (!desktop.Missing().isEmpty()) GTEST_SKIP() << "needs " << desktop.Missing().toStdString();

    EXPECT_FALSE(ready) << "called ready while openbox waits for its configuration";
    EXPECT_THAT(desktop.Failure().toStdString(), testing::HasSubstr("openbox never took a window"));
}
