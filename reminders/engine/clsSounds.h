#pragma once
// Event sounds: the default alarm sound, and the per-event sound list EventWavs.ini that only the
// conversion of old record files reads (the old records have no sound field of their own).
#include <string>
#include <vector>

namespace modFunctions {
// The user's chosen alarm sound when that file exists, else alarm.wav beside the component.
std::string DefaultWavFile();
}  // namespace modFunctions

class clsSounds {
public:
    void Initialise();
    // The sound file listed for the event, or the default alarm sound.
    std::string GetWavName(const std::string& IDCode);
    // Whether the list names a sound for the event.
    bool Listed(const std::string& IDCode) { return IDCodePresent(IDCode) >= 0; }

private:
    std::string EventWavsFilename() const;
    long IDCodePresent(const std::string& IDCode);

    bool initialised_ = false;
    std::string filename_;
    std::vector<std::string> lines_;  // the file cut at every line end; the last piece is never a line
};
