#pragma once
// Reading text aloud. The speech engines are found at run time: espeak-ng first, the older espeak
// library as the fallback. Without either (or without an audio output) speech is simply not offered.
#include <functional>
#include <memory>
#include <string>

#include "platform/Result.h"

namespace mSHAREDSpeech {

// A speech engine as the module drives it.
class Engine {
public:
    virtual ~Engine() = default;
    // Starts speaking and returns at once.
    virtual Result<void> SpeakAsync(const std::string& text) = 0;
    // Drops what is still being spoken.
    virtual void Purge() = 0;
};

void InitSpeech();
bool SpeechAvailable();
// Speaks the text without its surrounding blanks; a failure of the engine goes to the caller.
Result<void> Speak(const std::string& text);
void StopSpeaking();

// Whether the newer engine is the one in use.
bool UsingNewerEngine();

// Tests: how the two engines are created (an empty function or a null result: not available), and
// forgetting the engine so the next call initialises again.
using EngineFactory = std::function<std::unique_ptr<Engine>()>;
void SetEngineFactoriesForTests(EngineFactory newer, EngineFactory older);
void ResetForTests();

}  // namespace mSHAREDSpeech
