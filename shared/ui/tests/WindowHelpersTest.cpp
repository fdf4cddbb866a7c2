// Window helpers: twips conversion, units of the metric helpers, the frame-size aliases, rotated text
// and pictures, drop-down heights and the screen picture.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QWidget>
#include <cmath>

#include "shared/ui/PictureBox.h"
#include "shared/ui/cSharedGraphicsAPI.h"
#include "UiTestApp.h"

TEST(WindowHelpers, TwipsAndUnitsAgree) {
    QWidget w;
    double tpp = cSharedGraphicsAPI::TwipsPerPixel(&w);
    EXPECT_EQ(cSharedGraphicsAPI::PixelsToTwips(10, &w), long(std::nearbyint(10 * tpp)));
    EXPECT_EQ(cSharedGraphicsAPI::TwipsToPixels(cSharedGraphicsAPI::PixelsToTwips(40, &w), &w), 40);
    w.setProperty("ScaleMode", int(cSharedGraphicsAPI::vbPixels));
    EXPECT_EQ(cSharedGraphicsAPI::FromPixels(17, &w), 17);
    cSharedGraphicsAPI g;
    long px = g.WindowTitleHeight(&w);
    w.setProperty("ScaleMode", int(cSharedGraphicsAPI::vbTwips));
    EXPECT_EQ(g.WindowTitleHeight(&w), cSharedGraphicsAPI::PixelsToTwips(px, &w));
    EXPECT_EQ(g.FrameThickness(&w), g.hWindowFrameWidth(&w));
    EXPECT_EQ(g.BorderThickness(&w), g.hWindowFrameWidth(&w));
    EXPECT_EQ(g.WindowFrameWidth(&w), g.hWindowFrameWidth(&w));
}

TEST(WindowHelpers, LockWindowUpdateLocksOneWindowAtATime) {
    QWidget a, b;
    cSharedGraphicsAPI g;
    g.LockWindowUpdate(long(a.winId()));
    EXPECT_FALSE(a.updatesEnabled());
    g.LockWindowUpdate(long(b.winId()));
    EXPECT_TRUE(a.updatesEnabled());
    EXPECT_FALSE(b.updatesEnabled());
    g.LockWindowUpdate(0);
    EXPECT_TRUE(b.updatesEnabled());
}

namespace {
// The box around the pixels that are not the background.
QRect InkBox(const QImage& img, QRgb background) {
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != background) box |= QRect(x, y, 1, 1);
    return box;
}
}  // namespace

TEST(WindowHelpers, RotatedTextIsCentredOnItsPointAtEveryAngle) {
    cSharedGraphicsAPI g;
    struct Case {
        float angle;
        bool upright;  // the ink is taller than wide
    } cases[] = {{0, false}, {90, true}, {180, false}, {270, true}};
    for (const Case& c : cases) {
        PictureBox pic;
        pic.resize(240, 240);
        pic.setBackColor(0xFFFFFF);
        const QRgb white = pic.Image().pixel(0, 0);
        // The box works in twips, as the centring expects.
        const double tpp = cSharedGraphicsAPI::TwipsPerPixel(&pic);
        g.DrawCenteredRotatedText(pic, "MMMMMMMM", "Liberation Sans", float(120 * tpp), float(100 * tpp), c.angle, 12);
        const QRect ink = InkBox(pic.Image(), white);
        ASSERT_FALSE(ink.isEmpty()) << c.angle;
        EXPECT_EQ(ink.height() > ink.width(), c.upright) << c.angle;
        EXPECT_NEAR(ink.center().x(), 120, 5) << c.angle;
        EXPECT_NEAR(ink.center().y(), 100, 5) << c.angle;
    }
}

TEST(WindowHelpers, RotatePictureBoxTurnsAboutTheCentre) {
    cSharedGraphicsAPI g;
    PictureBox src, dest;
    src.resize(40, 40);
    dest.resize(40, 40);
    src.setBackColor(0xFFFFFF);
    dest.setBackColor(0xFFFFFF);
    src.FillRect(0, 0, 10, 10, 0x0000FF);  // a red square in the top left corner
    const QRgb red = qRgb(255, 0, 0);
    ASSERT_EQ(src.Image().pixel(2, 2), red);
    // A quarter turn takes the top left corner to the top right (y grows downwards).
    ASSERT_TRUE(g.RotatePictureBox(src, dest, M_PI / 2).ok());
    EXPECT_EQ(dest.Image().pixel(35, 4), red);
    EXPECT_NE(dest.Image().pixel(4, 4), red);
    EXPECT_NE(dest.Image().pixel(35, 35), red);
}

TEST(WindowHelpers, DropdownShowsTheRowsThatFit) {
    QWidget form;
    form.setProperty("ScaleMode", int(cSharedGraphicsAPI::vbPixels));
    QComboBox box(&form);
    box.setGeometry(5, 10, 120, 28);  // rows of 20 pixels
    for (int i = 0; i < 8; ++i) box.addItem(QString::number(i));
    box.setMaxVisibleItems(5);
    cSharedGraphicsAPI g;
    ASSERT_TRUE(g.SetDropdownHeight(&form, &box, 10 + 28 + 12 * 20).ok());
    EXPECT_EQ(box.maxVisibleItems(), 5);  // 8 items: left alone
    for (int i = 8; i < 20; ++i) box.addItem(QString::number(i));
    ASSERT_TRUE(g.SetDropdownHeight(&form, &box, 10 + 28 + 12 * 20 + 19).ok());
    EXPECT_EQ(box.maxVisibleItems(), 12);
    ASSERT_TRUE(g.SetDropdownHeight(&form, &box, 2000).ok());
    EXPECT_EQ(box.maxVisibleItems(), 20);  // no more rows than items
    box.setGeometry(5, 10, 120, 8);  // no room for an item: an error for the caller
    EXPECT_FALSE(g.SetDropdownHeight(&form, &box, 2000).ok());
}

TEST(WindowHelpers, ScreenBitmapLeavesTheClipboardAlone) {
    QImage kept(4, 4, QImage::Format_RGB32);
    kept.fill(Qt::green);
    QApplication::clipboard()->setImage(kept);
    cSharedGraphicsAPI g;
    const QImage shot = g.GetScreenBitmap();
    EXPECT_FALSE(shot.isNull());
    EXPECT_EQ(QApplication::clipboard()->image().pixel(1, 1), kept.pixel(1, 1));
}
