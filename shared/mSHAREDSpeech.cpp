/*
 * Offers text-to-speech through whichever espeak library can be loaded at run time: espeak-ng
 * first, then the classic espeak. One function-local State holds the chosen engine and its flags.
 * Speak and SpeechAvailable run InitSpeech on first use, while StopSpeaking and UsingNewerEngine
 * read the state as it stands. Both engines bind their functions by name through QLibrary and
 * speak asynchronously, so Speak returns before the audio ends. Tests can swap in factories, which
 * also skips the audio-output check.
 */
#include "shared/mSHAREDSpeech.h"

#include <QCoreApplication>
#include <QAudioDevice>
#include <QLibrary>
#include <QMediaDevices>
#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include "platform/CodePage.h"
#include "shared/cSharedLogging.h"

namespace mSHAREDSpeech {
namespace {

// The engines read UTF-8; older bytes in the system's text are read as Windows-1252.
std::string Utf8(const std::string& text) { return platform::SystemText(text); }

// False as well when no application object exists, since audio devices cannot be queried without
// one.
bool HasAudioOutput() { return QCoreApplication::instance() && !QMediaDevices::audioOutputs().isEmpty(); }

// espeak-ng's own interface, bound by name.
class EspeakNg : public Engine {
public:
    // Returns nullptr when the library or any needed symbol is missing or initialisation fails, so
    // the caller can try the next engine.
    static std::unique_ptr<Engine> Create() {
        auto e = std::unique_ptr<EspeakNg>(new EspeakNg);
        if (!e->Load()) return nullptr;
        return e;
    }
    Result<void> SpeakAsync(const std::string& text) override {
        std::string u = Utf8(text);
        // The size passed includes the terminating NUL byte.
        espeak_ERROR r = synth_(u.c_str(), u.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
        if (r != EE_OK) return RunError{errs::DeviceIO, RunErrorText(errs::DeviceIO)};
        return {};
    }
    void Purge() override { cancel_(); }

private:
    bool Load() {
        // Asks for the library by name with major version 1, as the system loader names versioned
        // shared libraries.
        lib_.setFileNameAndVersion(QStringLiteral("espeak-ng"), 1);
        if (!lib_.load()) return false;
        auto initPath = reinterpret_cast<void (*)(const char*)>(lib_.resolve("espeak_ng_InitializePath"));
        auto init = reinterpret_cast<espeak_ng_STATUS (*)(espeak_ng_ERROR_CONTEXT*)>(lib_.resolve("espeak_ng_Initialize"));
        auto initOut = reinterpret_cast<espeak_ng_STATUS (*)(espeak_ng_OUTPUT_MODE, int, const char*)>(
            lib_.resolve("espeak_ng_InitializeOutput"));
        synth_ = reinterpret_cast<decltype(synth_)>(lib_.resolve("espeak_Synth"));
        cancel_ = reinterpret_cast<decltype(cancel_)>(lib_.resolve("espeak_Cancel"));
        if (!initPath || !init || !initOut || !synth_ || !cancel_) return false;
        // Order matters: the data path is set before Initialize, and the output mode last; nullptr
        // leaves the data location to the library's default.
        initPath(nullptr);
        if (init(nullptr) != ENS_OK) return false;
        return initOut(ENOUTPUT_MODE_SPEAK_AUDIO, 0, nullptr) == ENS_OK;
    }
    QLibrary lib_;
    espeak_ERROR (*synth_)(const void*, size_t, unsigned int, espeak_POSITION_TYPE, unsigned int, unsigned int,
                           unsigned int*, void*) = nullptr;
    espeak_ERROR (*cancel_)() = nullptr;
};

// The older espeak library, with the classic interface.
class EspeakClassic : public Engine {
public:
    static std::unique_ptr<Engine> Create() {
        auto e = std::unique_ptr<EspeakClassic>(new EspeakClassic);
        if (!e->Load()) return nullptr;
        return e;
    }
    Result<void> SpeakAsync(const std::string& text) override {
        std::string u = Utf8(text);
        if (synth_(u.c_str(), u.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr) != EE_OK)
            return RunError{errs::DeviceIO, RunErrorText(errs::DeviceIO)};
        return {};
    }
    void Purge() override { cancel_(); }

private:
    bool Load() {
        lib_.setFileNameAndVersion(QStringLiteral("espeak"), 1);
        if (!lib_.load()) return false;
        auto init = reinterpret_cast<int (*)(espeak_AUDIO_OUTPUT, int, const char*, int)>(lib_.resolve("espeak_Initialize"));
        synth_ = reinterpret_cast<decltype(synth_)>(lib_.resolve("espeak_Synth"));
        cancel_ = reinterpret_cast<decltype(cancel_)>(lib_.resolve("espeak_Cancel"));
        if (!init || !synth_ || !cancel_) return false;
        // A result above 0 is taken as success; 0 or a negative value means the engine did not
        // start.
        return init(AUDIO_OUTPUT_PLAYBACK, 0, nullptr, 0) > 0;
    }
    QLibrary lib_;
    espeak_ERROR (*synth_)(const void*, size_t, unsigned int, espeak_POSITION_TYPE, unsigned int, unsigned int,
                           unsigned int*, void*) = nullptr;
    espeak_ERROR (*cancel_)() = nullptr;
};

// noSpeech is true when neither engine could be made; newer tells whether the newer factory's
// engine is the one in use.
struct State {
    bool initialised = false;
    bool noSpeech = false;
    bool newer = false;
    std::unique_ptr<Engine> engine;
    EngineFactory newerFactory, olderFactory;
    bool factoriesSet = false;
};
State& S() {
    static State s;
    return s;
}

// An empty factory yields no engine, which is how a skipped engine is expressed.
std::unique_ptr<Engine> Make(const EngineFactory& f) { return f ? f() : nullptr; }

// Only ' ' is trimmed; tabs and line breaks are passed on to the engine.
std::string Trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}
}  // namespace

void InitSpeech() {
    State& s = S();
    s.initialised = true;
    s.newer = true;
    // Factories set for tests replace both built-in engines.
    EngineFactory newer = s.factoriesSet ? s.newerFactory : EngineFactory(&EspeakNg::Create);
    EngineFactory older = s.factoriesSet ? s.olderFactory : EngineFactory(&EspeakClassic::Create);
    // Without an audio output the engines have nowhere to speak; they are not even started.
    if (!s.factoriesSet && !HasAudioOutput()) {
        newer = nullptr;
        older = nullptr;
        SharedLog().AddAction("No sound device: speech is not offered", "InitSpeech", "mSHAREDSpeech");
    }
    s.engine = Make(newer);
    if (!s.engine) s.noSpeech = true;
    // newer is set back to false only when the older engine is tried, so UsingNewerEngine stays
    // true only for the newer one.
    if (s.noSpeech) {
        s.newer = false;
        s.noSpeech = false;
        s.engine = Make(older);
        if (!s.engine) s.noSpeech = true;
    }
}

bool SpeechAvailable() {
    if (!S().initialised) InitSpeech();
    return !S().noSpeech;
}

bool UsingNewerEngine() { return S().newer && !S().noSpeech; }

Result<void> Speak(const std::string& text) {
    if (!S().initialised) InitSpeech();
    // With no speech, Speak reports success and says nothing; callers learn of the missing engine
    // only through SpeechAvailable.
    if (S().noSpeech || !S().engine) return {};
    return S().engine->SpeakAsync(Trimmed(text));
}

void StopSpeaking() {
    // Does not start initialisation; before the first Speak there is no engine to stop.
    if (S().noSpeech || !S().engine) return;
    S().engine->Purge();
}

void SetEngineFactoriesForTests(EngineFactory newer, EngineFactory older) {
    S().newerFactory = std::move(newer);
    S().olderFactory = std::move(older);
    S().factoriesSet = true;
    // The reset drops any engine already made, so the next call re-initialises with the new
    // factories.
    ResetForTests();
}

void ResetForTests() {
    // The test factories are kept; only the engine and the flags are cleared.
    State& s = S();
    s.engine.reset();
    s.initialised = false;
    s.noSpeech = false;
    s.newer = false;
}

}  // namespace mSHAREDSpeech
