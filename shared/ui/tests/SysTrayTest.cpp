// The notification-area icon: add, change and remove, with a notification area that takes or refuses
// each call, and with the desktop's own, which the offscreen test platform does not have.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <deque>

#include "shared/cSharedLogging.h"
#include "shared/ui/mSHAREDSysTray.h"
#include "testing/TempFolder.h"
#include "testing/QtApp.h"

using testing_support::TempFolder;
namespace tray = mSHAREDSysTray;

namespace {

using testing_support::App;

// One request as the fake notification area received it: the message and a copy of the record, so
// a test can still read its fields after the call has returned.
struct Call {
    int message;
    tray::IconRecord record;
};

// A notification area that answers from a queue (true when empty) and records every call.
class FakeHost : public tray::TrayHost {
public:
    FakeHost(std::vector<Call>* calls, std::deque<bool>* answers) : calls_(calls), answers_(answers) {}
    // Records the call before answering, so a refused call still shows in `calls`. Answers are
    // taken one per call in queue order, and an empty queue accepts. For example, answers {false}
    // refuses the first call and accepts every later one.
    bool Notify(int message, const tray::IconRecord& record) override {
        calls_->push_back({message, record});
        if (answers_->empty()) return true;
        bool a = answers_->front();
        answers_->pop_front();
        return a;
    }

private:
    std::vector<Call>* calls_;
    std::deque<bool>* answers_;
};

struct Fixture {
    TempFolder dir{true};
    std::vector<Call> calls;
    std::deque<bool> answers;
    // The comma expression runs App() during member initialisation, before `holder` is built,
    // because members initialise in declaration order and a QLabel needs an application object to
    // exist.
    int app = (App(), 0);
    QLabel holder;
    Fixture() {
        SharedLog().OverrideLogFilename(dir.file("log.txt"));
        QPixmap p(16, 16);
        p.fill(Qt::red);
        holder.setPixmap(p);
        // The fake host holds pointers into this fixture's vectors. The destructor therefore sets
        // the host back to nullptr, so that tray calls made after the fixture is gone cannot reach
        // them.
        tray::SetTrayHost(std::make_unique<FakeHost>(&calls, &answers));
    }
    ~Fixture() { tray::SetTrayHost(nullptr); }
    std::string log() const {
        SharedLog().WriteActionsToLog();
        return TempFolder::read(dir.file("log.txt"));
    }
};

}  // namespace

TEST(SysTray, AddFillsTheRecordAndSetsTheFlag) {
    Fixture fx;
    tray::showprogramintray(&fx.holder, "Corvex - 3 new");
    ASSERT_EQ(fx.calls.size(), 1u);
    const Call& c = fx.calls[0];
    EXPECT_EQ(c.message, tray::NIM_ADD);
    EXPECT_EQ(c.record.window.data(), &fx.holder);
    EXPECT_EQ(c.record.id, 1);
    EXPECT_EQ(c.record.flags, 7);
    EXPECT_EQ(c.record.callbackMessage, 0x200);
    EXPECT_FALSE(c.record.icon.isNull());
    EXPECT_EQ(c.record.TipText(), "Corvex - 3 new");
    EXPECT_TRUE(tray::InTray());
}

TEST(SysTray, TipIsCutToItsFieldAndEndsAtItsNul) {
    Fixture fx;
    const std::string longTip(100, 'x');
    tray::showprogramintray(&fx.holder, longTip);
    // A 100-character tip comes back as its first 63 characters.
    EXPECT_EQ(fx.calls.back().record.TipText(), std::string(63, 'x'));
    // The length 12 keeps the embedded NUL and the "hidden" after it in the std::string. TipText
    // stops at the NUL and returns only "short".
    tray::changetrayicon(&fx.holder, std::string("short\0hidden", 12));
    EXPECT_EQ(fx.calls.back().record.TipText(), "short");
}

TEST(SysTray, ChangeModifiesWhenShownAndAddsWhenNot) {
    Fixture fx;
    tray::changetrayicon(&fx.holder, "first");   // before any add: adds
    ASSERT_EQ(fx.calls.size(), 1u);
    EXPECT_EQ(fx.calls[0].message, tray::NIM_ADD);

    QPixmap other(16, 16);
    other.fill(Qt::blue);
    fx.holder.setPixmap(other);
    tray::changetrayicon(&fx.holder, "1 new message");
    ASSERT_EQ(fx.calls.size(), 2u);
    EXPECT_EQ(fx.calls[1].message, tray::NIM_MODIFY);
    EXPECT_EQ(fx.calls[1].record.TipText(), "1 new message");
    // The modify record carries the holder's current pixmap, blue, and not the red one the fixture
    // set at construction.
    EXPECT_EQ(fx.calls[1].record.icon.pixmap(16, 16).toImage().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_TRUE(tray::InTray());
}

TEST(SysTray, FailedAddLeavesTheFlagClearSoTheNextChangeAddsAgain) {
    Fixture fx;
    fx.answers = {false};
    tray::showprogramintray(&fx.holder, "tip");
    EXPECT_FALSE(tray::InTray());
    // With the flag clear, removal sends no call, so the count stays at the single refused add.
    tray::RemoveTrayicon();   // nothing shown: nothing to remove
    EXPECT_EQ(fx.calls.size(), 1u);
    tray::changetrayicon(&fx.holder, "tip");
    ASSERT_EQ(fx.calls.size(), 2u);
    EXPECT_EQ(fx.calls[1].message, tray::NIM_ADD);
    EXPECT_TRUE(tray::InTray());
}

TEST(SysTray, RemoveOnceAndAFailedRemovalIsLoggedAndKeepsTheFlag) {
    Fixture fx;
    tray::showprogramintray(&fx.holder, "tip");
    // The answers are set after the add, so the add met an empty queue and was accepted; only the
    // removal is refused.
    fx.answers = {false};
    tray::RemoveTrayicon();
    EXPECT_TRUE(tray::InTray());
    EXPECT_NE(fx.log().find("Error removing tray icon"), std::string::npos);

    tray::RemoveTrayicon();
    EXPECT_FALSE(tray::InTray());
    EXPECT_EQ(fx.calls.back().message, tray::NIM_DELETE);
    const size_t n = fx.calls.size();
    tray::RemoveTrayicon();   // the second removal does nothing
    EXPECT_EQ(fx.calls.size(), n);
}

TEST(SysTray, DesktopWithoutTrayHostRefusesTheAddCleanly) {
    App();
    TempFolder dir(true);
    tray::SetTrayHost(nullptr);
    QLabel holder;
    tray::showprogramintray(&holder, "Corvex");
    // With no host installed, the flag follows whether the desktop offers a tray at all, so the
    // test holds on platforms with and without one.
    EXPECT_EQ(tray::InTray(), QSystemTrayIcon::isSystemTrayAvailable());
    tray::changetrayicon(&holder, "Corvex - 1 new");
    EXPECT_EQ(tray::InTray(), QSystemTrayIcon::isSystemTrayAvailable());
    tray::RemoveTrayicon();
    EXPECT_FALSE(tray::InTray());
}
