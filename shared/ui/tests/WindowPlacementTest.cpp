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

// A dialog opens over the window it belongs to, wholly on the screen, and the place is the
// program's own (so a window manager does not put it at its default place instead). Without a
// window on the screen to belong to, it opens in the middle of the screen.
TEST(WindowPlacement, ADialogOpensCentredOnItsOwnerAndWhollyOnTheScreen) {
    testing_support::App();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    owner.setGeometry(area.left() + 40, area.top() + 60, 360, 240);
    owner.show();
    // The frame is known only once a window is shown: its centre may be off by half a title bar.
    auto near = [](QPoint a, QPoint b) { return std::abs(a.x() - b.x()) <= 2 && std::abs(a.y() - b.y()) <= 16; };

    QWidget dialog(&owner, Qt::Dialog);
    dialog.resize(200, 100);
    window_placement::CentreOnOwner(&dialog);
    EXPECT_TRUE(dialog.testAttribute(Qt::WA_Moved));
    dialog.show();
    EXPECT_TRUE(near(dialog.frameGeometry().center(), owner.frameGeometry().center()))
        << dialog.frameGeometry().center().x() << "," << dialog.frameGeometry().center().y();
    dialog.hide();

    // Centred on an owner at the screen's corner it would stick out: it is pulled onto the screen.
    owner.setGeometry(area.right() - 120, area.bottom() - 80, 360, 240);
    QWidget wide(&owner, Qt::Dialog);
    wide.resize(400, 200);
    window_placement::CentreOnOwner(&wide);
    wide.show();
    EXPECT_TRUE(area.contains(wide.frameGeometry())) << wide.frameGeometry().x() << "," << wide.frameGeometry().y();
    wide.hide();

    owner.hide();
    QWidget alone(&owner, Qt::Dialog);
    alone.resize(200, 100);
    window_placement::CentreOnOwner(&alone);
    alone.show();
    EXPECT_TRUE(near(alone.frameGeometry().center(), area.center()))
        << alone.frameGeometry().center().x() << "," << alone.frameGeometry().center().y();
}
