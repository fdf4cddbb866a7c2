/*
 * Tests the progress bar drawn into a picture box: it fills in proportion to value over maximum,
 * skips redraws that come too soon after the last one unless the step is the last one or forced,
 * and clears the box at zero. A fixed, advanceable clock set through platform::SetFixedNow drives
 * the timing, and the colour of row 1 at chosen x positions tells the filled part from the empty
 * one.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/Clock.h"
#include "shared/ui/cSharedProgress.h"
#include "testing/QtApp.h"

namespace {
using testing_support::App;
// Creating one fixes "now" at a known time, advance moves it forward by milliseconds, and the
// destructor hands back the real clock.
struct Clock {
    QDateTime t{QDate(2024, 1, 1), QTime(10, 0, 0)};
    Clock() { platform::SetFixedNow(t); }
    ~Clock() { platform::SetFixedNow(std::nullopt); }
    void advance(int ms) {
        t = t.addMSecs(ms);
        platform::SetFixedNow(t);
    }
};
// The bar's fill colour is what counts as green here; any other colour at row 1 of column x reads
// as unfilled.
bool Green(const PictureBox& b, int x) { return b.Image().pixelColor(x, 1) == QColor(128, 255, 128); }
}  // namespace

TEST(Progress, BarFillsItsFractionAndTheLastStepAlwaysDraws) {
    App();
    Clock clock;
    PictureBox box;
    box.resize(200, 20);
    cSharedProgress p;
    // Five of ten on a 200-pixel box fills about the left 100 pixels, so x 2 and 50 are green and
    // x 102 is not.
    p.ShowProgressString(box, 5, 10, "");
    EXPECT_TRUE(Green(box, 2));
    EXPECT_TRUE(Green(box, 50));
    EXPECT_FALSE(Green(box, 102));

    int before = box.Redraws();
    clock.advance(100);
    p.ShowProgressString(box, 6, 10, "");   // held back: within 0.15 s
    EXPECT_EQ(box.Redraws(), before);
    p.ShowProgressString(box, 10, 10, "");  // the last step
    EXPECT_GT(box.Redraws(), before);
    EXPECT_TRUE(Green(box, 198));

    before = box.Redraws();
    p.ShowProgressStringForced(box, 1, 10, "x");
    EXPECT_GT(box.Redraws(), before);
    clock.advance(200);
    before = box.Redraws();
    p.ShowProgressPercent(box, 3, 0);  // a maximum of 0 counts as 1: full bar
    EXPECT_GT(box.Redraws(), before);
    EXPECT_TRUE(Green(box, 198));
}

TEST(Progress, ZeroClearsTheBoxAndPercentTextRounds) {
    App();
    Clock clock;
    PictureBox box;
    box.resize(100, 20);
    cSharedProgress p;
    p.ShowProgressPercent(box, 0, 10);
    EXPECT_FALSE(Green(box, 1));
    EXPECT_EQ(cSharedProgress::PercentText(0), "0%");
    EXPECT_EQ(cSharedProgress::PercentText(0.456), "46%");
    EXPECT_EQ(cSharedProgress::PercentText(1), "100%");
}

TEST(Progress, AcrossMidnightTheThrottleLetsTheNextDrawThrough) {
    App();
    Clock clock;
    clock.t = QDateTime(QDate(2024, 1, 1), QTime(23, 59, 59, 900));
    platform::SetFixedNow(clock.t);
    PictureBox box;
    box.resize(100, 20);
    cSharedProgress p;
    p.ShowProgressString(box, 1, 10, "a");
    // This moves from 23:59:59.900 to 00:00:00.100 the next day, and the draw still goes through
    // across the date change.
    clock.advance(200);
    int before = box.Redraws();
    p.ShowProgressString(box, 2, 10, "a");
    EXPECT_GT(box.Redraws(), before);
}
