// Windows open wholly on the screen of their owner.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "shared/ui/WindowPlacement.h"
#include "testing/QtApp.h"

TEST(WindowPlacement, AWindowShownPartlyOffItsScreenIsMovedAndShrunkOntoIt) {
    testing_support::App();
    window_placement::KeepWindowsOnScreen();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    owner.setGeometry(area.left() + 20, area.top() + 40, 300, 200);
    owner.show();

    // Opened beside its owner near the bottom right corner, as a message window was.
    QWidget child(&owner, Qt::Window);
    child.setGeometry(area.right() - 100, area.bottom() - 50, 400, 300);
    child.show();
    EXPECT_TRUE(area.contains(child.frameGeometry().adjusted(0, 0, 0, 0).topLeft()));
    EXPECT_LE(child.geometry().right(), area.right());
    EXPECT_LE(child.geometry().bottom(), area.bottom());
    EXPECT_EQ(child.size(), QSize(400, 300));

    // Larger than the screen: as large as the screen allows, and on it.
    QWidget big(&owner, Qt::Window);
    big.setGeometry(area.left() - 500, area.top() - 500, area.width() + 1000, area.height() + 1000);
    big.show();
    EXPECT_GE(big.geometry().left(), area.left());
    EXPECT_GE(big.geometry().top(), area.top());
    EXPECT_LE(big.geometry().right(), area.right());
    EXPECT_LE(big.geometry().bottom(), area.bottom());

    // A window that fits stays where it was put.
    QWidget fits(&owner, Qt::Window);
    fits.setGeometry(area.left() + 100, area.top() + 120, 200, 100);
    fits.show();
    EXPECT_EQ(fits.geometry(), QRect(area.left() + 100, area.top() + 120, 200, 100));
}
