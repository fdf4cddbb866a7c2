// Sounds and speech: missing files beep, no device means no sound and no speech, and the speech
// engines are tried newer first.
#include <gtest/gtest.h>

#include <QApplication>

#include "shared/cSharedLogging.h"
#include "shared/cSharedSound.h"
#include "shared/mSHAREDSpeech.h"
#include "testing/TempFolder.h"

namespace {
// Each sound test sets this counter to zero before it installs CountBeep, so beeps from an earlier
// test are not counted.
int g_beeps = 0;
void CountBeep() { ++g_beeps; }

// Creates the application object once per process and never deletes it. argc and argv are static
// because QApplication keeps references to them for as long as it lives.
void EnsureApp() {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
}

// Writes every text given to SpeakAsync and every Purge call into storage the test owns. Several
// engines made by one factory therefore all report into the same vector and counter.
struct FakeEngine : mSHAREDSpeech::Engine {
    std::vector<std::string>* spoken;
    int* purges;
    FakeEngine(std::vector<std::string>* s, int* p) : spoken(s), purges(p) {}
    Result<void> SpeakAsync(const std::string& text) override {
        spoken->push_back(text);
        return {};
    }
    void Purge() override { ++*purges; }
};
}  // namespace

// The beep hook is set back to nullptr at the end so that later tests do not count into g_beeps.
TEST(Sound, MissingFileBeepsOnceAndPlaysNothing) {
    EnsureApp();
    testing_support::TempFolder dir(true);
    g_beeps = 0;
    cSharedSound::SetBeepForTests(&CountBeep);
    cSharedSound s;
    s.PlayWav(dir.file("NoSuch.wav"));
    EXPECT_EQ(g_beeps, 1);
    EXPECT_FALSE(cSharedSound::IsPlaying());
    EXPECT_FALSE(s.StopPlayingWAV());
    cSharedSound::SetBeepForTests(nullptr);
}

TEST(Sound, ExistingFileWithoutDeviceIsLoggedAndSkipped) {
    EnsureApp();
    testing_support::TempFolder dir(true);
    // The length argument 16 is needed because the literal contains zero bytes, which would
    // otherwise end the string at the first one.
    std::string wav = dir.write("ClockChime.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16));
    g_beeps = 0;
    cSharedSound::SetBeepForTests(&CountBeep);
    cSharedSound s;
    // The answer is read before PlayWav so it can be compared afterwards. The log check runs only
    // when there is no device, so the test passes either way.
    bool has = s.HasSound();
    s.PlayWav(wav);  // returns at once either way
    EXPECT_EQ(g_beeps, 0);
    if (!has) { EXPECT_EQ(SharedLog().CurrentAction(), "No sound device to play " + wav + " in PlayWav of module cSound"); }
    // The first answer is kept.
    EXPECT_EQ(s.HasSound(), has);
    s.StopPlayingWAV();
    EXPECT_FALSE(cSharedSound::IsPlaying());
    cSharedSound::SetBeepForTests(nullptr);
}

// The first factory is the newer engine and the second the older one. With both engines the newer
// one wins, with only the second the older one is used, and with neither there is no speech.
TEST(Speech, NewerEngineFirstThenOlderThenNone) {
    std::vector<std::string> spoken;
    int purges = 0;
    auto make = [&] { return std::unique_ptr<mSHAREDSpeech::Engine>(new FakeEngine(&spoken, &purges)); };
    auto none = [] { return std::unique_ptr<mSHAREDSpeech::Engine>(); };

    mSHAREDSpeech::SetEngineFactoriesForTests(make, none);
    EXPECT_TRUE(mSHAREDSpeech::SpeechAvailable());
    EXPECT_TRUE(mSHAREDSpeech::UsingNewerEngine());

    mSHAREDSpeech::SetEngineFactoriesForTests(none, make);
    EXPECT_TRUE(mSHAREDSpeech::SpeechAvailable());
    EXPECT_FALSE(mSHAREDSpeech::UsingNewerEngine());
    // Speak trims the outer blanks: "  Hello there  " reaches the engine as "Hello there".
    ASSERT_TRUE(mSHAREDSpeech::Speak("  Hello there  ").ok());
    EXPECT_EQ(spoken, std::vector<std::string>{"Hello there"});
    mSHAREDSpeech::StopSpeaking();
    EXPECT_EQ(purges, 1);

    // With no engine, Speak still succeeds and StopSpeaking purges nothing. The size stays 1 and
    // purges stays 1, so the earlier fake engine received nothing more.
    mSHAREDSpeech::SetEngineFactoriesForTests(none, none);
    EXPECT_FALSE(mSHAREDSpeech::SpeechAvailable());
    EXPECT_TRUE(mSHAREDSpeech::Speak("x").ok());
    mSHAREDSpeech::StopSpeaking();
    EXPECT_EQ(spoken.size(), 1u);
    EXPECT_EQ(purges, 1);
}

// Error 57 from the engine must come back unchanged in Speak's result. The older factory here is a
// null function, not a factory that returns null.
TEST(Speech, EngineFailureReachesTheCaller) {
    struct Failing : mSHAREDSpeech::Engine {
        Result<void> SpeakAsync(const std::string&) override { return RunError{57, "Device I/O error"}; }
        void Purge() override {}
    };
    mSHAREDSpeech::SetEngineFactoriesForTests([] { return std::unique_ptr<mSHAREDSpeech::Engine>(new Failing); },
                                              nullptr);
    auto r = mSHAREDSpeech::Speak("x");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().number, 57);
}
