#pragma once
// Draws progress bars, with a percentage or a caption centred on them, into a picture box, and
// prints centred text. The bar redraws at most every 0.15 s (the last step always draws) and lets
// pending window messages run, so a long loop that reports its progress keeps the windows alive.
#include <cstdint>
#include <string>

#include "shared/cSHAREDDelay.h"
#include "shared/ui/PictureBox.h"

class cSharedProgress {
public:
    void ShowProgressPercent(PictureBox& StatusBar, double CurrentValue, double Maxvalue, std::uint32_t ForeColour = 0,
                             std::uint32_t BackColour = 0);
    void ShowProgressString(PictureBox& StatusBar, double CurrentValue, double Maxvalue, const std::string& TextString,
                            std::uint32_t ForeColour = 0, std::uint32_t BackColour = 0);
    void ShowProgressStringForced(PictureBox& StatusBar, double CurrentValue, double Maxvalue,
                                  const std::string& TextString, std::uint32_t ForeColour = 0,
                                  std::uint32_t BackColour = 0);
    void PrintHorzCenter(PictureBox& Picture, const std::string& TextString, std::uint32_t Colour = 0,
                         double FontSize = 0, bool BoldFace = false);
    void PrintCentered(PictureBox& picBox, const std::string& TextString, bool ClearFirst,
                       std::uint32_t TextColour = 0, std::uint32_t BackColour = 0);

    // The caption a bar shows for a fraction: "0%", "46%", "100%".
    static std::string PercentText(double fraction);
    static constexpr std::uint32_t kBarGreen = 0x80FF80;

private:
    void ShowProgress(PictureBox& box, double current, double maximum, const std::string& text, bool percent,
                      bool forced, std::uint32_t fore);
    void PrintDeadCenter(PictureBox& box, const std::string& text, bool clearFirst, double fontSize,
                         std::uint32_t fore, std::uint32_t back);

    double nextRedraw_ = 0;   // seconds on a clock that runs on across midnight
    cSHAREDDelay delay_;
};

// The program's shared instance, created on first use.
cSharedProgress& SharedProgress();

// Lets the shared foundation show copy progress and error reports through these windows; the
// program calls it once at start-up.
void InstallSharedWindows();
