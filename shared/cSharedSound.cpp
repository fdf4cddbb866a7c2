/*
 * Plays one wave file at a time through a single QSoundEffect held in a function-local static, so
 * every cSharedSound instance shares it. PlayWav first stops and drops the previous effect. It
 * falls back to a beep for a missing file, and logs and skips when there is no application object
 * or audio output. Otherwise it starts playback and keeps the effect alive until the next stop.
 */
#include "shared/cSharedSound.h"

#include <QApplication>
#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>
#include <memory>

#include "shared/ErrorTrap.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"

namespace {
constexpr const char* kModule = "cSound";
void (*g_beep)() = nullptr;

// The one sound the program plays (the system has one such channel for the whole program).
std::unique_ptr<QSoundEffect>& Effect() {
    static std::unique_ptr<QSoundEffect> effect;
    return effect;
}

bool AnyOutput() { return !QMediaDevices::audioOutputs().isEmpty(); }
}  // namespace

void cSharedSound::SetBeepForTests(void (*beep)()) { g_beep = beep; }

bool cSharedSound::IsPlaying() { return Effect() && Effect()->isPlaying(); }

bool cSharedSound::HasSound() {
    if (!asked_) {
        asked_ = true;
        // Asked only on the first call, so an output added later is not seen by this instance.
        hasSound_ = QCoreApplication::instance() && AnyOutput();
    }
    return hasSound_;
}

bool cSharedSound::StopPlayingWAV() {
    if (Effect()) {
        Effect()->stop();
        Effect().reset();
    }
    return false;
}

void cSharedSound::PlayWav(const std::string& SoundFile) {
    StopPlayingWAV();
    if (!SharedFiles().FileExists(SoundFile)) {
        if (g_beep) g_beep();
        else QApplication::beep();
        return;
    }
    // Without an audio output there is nothing to play on; the sound is skipped, not waited for.
    if (!QCoreApplication::instance() || !AnyOutput()) {
        SharedLog().AddAction("No sound device to play " + SoundFile, "PlayWav", kModule);
        return;
    }
    auto effect = std::make_unique<QSoundEffect>();
    effect->setSource(QUrl::fromLocalFile(QFile::decodeName(SoundFile.c_str())));
    // The effect itself is the connection's context, so the handler, which holds a raw pointer, is
    // disconnected when StopPlayingWAV destroys the effect.
    QObject::connect(effect.get(), &QSoundEffect::statusChanged, effect.get(), [e = effect.get(), SoundFile] {
        if (e->status() == QSoundEffect::Error)
            SharedLog().AddAction("Cannot play " + SoundFile, "PlayWav", kModule);
    });
    effect->play();
    // The effect is stored after play so that it outlives this call; a local effect would be
    // destroyed, and its sound with it, on return.
    Effect() = std::move(effect);
}
