/*
 * Finds the sound file for an event from EventWavs.ini in the data folder, whose lines read
 * "IDCode,file". The file is read once, on the first lookup, and its lines are kept. An event with
 * no line gets the default sound, which falls back to the component folder's alarm.wav when the
 * configured file is missing.
 */
#include "reminders/engine/clsSounds.h"

#include "reminders/engine/modZorbel.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedText.h"

namespace {
// Always yields at least one part: "" gives one empty part, and "a,b" gives "a" and "b".
std::vector<std::string> SplitCommas(const std::string& line) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t comma = line.find(',', from);
        parts.push_back(line.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return parts;
}
}  // namespace

namespace modFunctions {

std::string DefaultWavFile() {
    const std::string fallback = SharedFiles().AddSlashIfMissing(modZorbel::ComponentFolder()) + "alarm.wav";
    auto& settings = modZorbel::Settings();
    const std::string chosen = settings.sGet("WavFile", Variant(fallback)).toString();
    if (SharedFiles().FileExists(chosen)) return chosen;
    // The missing choice is replaced in the settings, so later calls find the fallback directly.
    settings.sSet("WavFile", Variant(fallback));
    return fallback;
}

}  // namespace modFunctions

std::string clsSounds::EventWavsFilename() const {
    const std::string data = modZorbel::Settings().sGet("DataPath", Variant(modZorbel::RuntimePath())).toString();
    return SharedFiles().AddSlashIfMissing(data) + "EventWavs.ini";
}

void clsSounds::Initialise() {
    // The flag is set before loading, so later lookups never load again.
    initialised_ = true;
    filename_ = EventWavsFilename();
    std::string text;
    SharedFiles().LoadTextFile(filename_, text);
    lines_.clear();
    // Lines end as in every settings file, in CR LF, LF or CR alike.
    for (const std::string_view line : cSHAREDSettings::Lines(text)) lines_.emplace_back(line);
}

long clsSounds::IDCodePresent(const std::string& IDCode) {
    if (!initialised_) Initialise();
    // The piece after the last line end is not a finished line.
    for (size_t i = 0; i + 1 < lines_.size(); ++i) {
        const auto parts = SplitCommas(lines_[i]);
        // A line without a comma names no sound and is skipped.
        if (parts.size() < 2) continue;
        if (SharedText().StringsEqual(parts[0], IDCode)) return static_cast<long>(i);
    }
    return -1;
}

std::string clsSounds::GetWavName(const std::string& IDCode) {
    if (!initialised_) Initialise();
    std::string result = modFunctions::DefaultWavFile();
    const long index = IDCodePresent(IDCode);
    if (index >= 0) {
        const auto parts = SplitCommas(lines_[static_cast<size_t>(index)]);
        // The sound is the second comma field.
        if (parts.size() >= 2) result = parts[1];
    }
    return result;
}
