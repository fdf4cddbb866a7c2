#pragma once
// The process-wide spam settings: one copy for both filter sets, the score and the training, set only
// by ReadSpamSettings from the main settings store; and the running count of deleted spam.
#include <cstdint>

#include "platform/Result.h"

class cSHAREDSettings;

namespace modSubs {

struct SpamSettingValues {
    float Spamminess = 0.99f;       // upper threshold of the judgement
    float SaveToSpamScore = 0.7f;   // lower threshold; also where a contact starts to lower the score
    int32_t HeaderWords = 12;       // how many tokens the score averages
    int32_t SpamWordCount = 2;      // smallest count a token needs to enter the word table
};

// The values in force for the whole program.
SpamSettingValues& SpamSettings();

// Reads the four values in order; a stored value that is not a number of the right range stops
// there with "Type mismatch" or "Overflow", leaving that value and the later ones as they were.
Result<void> ReadSpamSettings(cSHAREDSettings& main);
// The setting SpamCount as a number; 0 (logged) when it is not one.
double GlobalSpamCount(cSHAREDSettings& main);
// Keeps the total in the store in its general number form (12, 12.5); it reaches the file with the
// store's next save, which replaces the file whole.
void SaveSpamCount(cSHAREDSettings& main, double total);

}  // namespace modSubs
