#pragma once
// Wave sounds: whether the machine can play them, and playing or stopping one. Only one sound of the
// program plays at a time; a new one stops the one before.
#include <string>

class cSharedSound {
public:
    // True when the system has at least one audio output; asked once per instance.
    bool HasSound();
    // Plays the file without waiting; a missing file gives the system beep instead.
    void PlayWav(const std::string& SoundFile);
    // Stops the sound that plays; always false.
    bool StopPlayingWAV();

    // Whether a sound of the program is playing now.
    static bool IsPlaying();
    // Tests: what the beep does (nullptr: the desktop's beep).
    static void SetBeepForTests(void (*beep)());

private:
    bool asked_ = false;
    bool hasSound_ = false;
};
