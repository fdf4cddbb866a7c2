// Window helpers: twips conversion, units of the metric helpers, the frame-size aliases.
#include <gtest/gtest.h>

#include <QWidget>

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
