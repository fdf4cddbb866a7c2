/*
 * Draws progress bars and centred text into picture boxes, and hooks these drawings into the
 * shared foundation. The three public progress calls all lead into ShowProgress. It throttles
 * redraws by the clock, fills the bar, centres a caption through PrintDeadCenter and then lets
 * pending window messages run. nextRedraw_ is the only state carried from one call to the next,
 * and it lives in the one shared instance.
 */
#include "shared/ui/cSharedProgress.h"

#include <QApplication>
#include <QPalette>
#include <cmath>

#include "platform/Clock.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/ui/fSHAREDErrorRpt.h"

namespace {
// Seconds on the program's clock that keep counting across midnight.
double ClockSeconds() { return double(platform::NowMSecsSinceEpoch()) / 1000.0; }

std::uint32_t SystemColour(QPalette::ColorRole role) {
    QPalette pal = QApplication::instance() ? QApplication::palette() : QPalette();
    return PictureBox::ToColour(pal.color(role));
}
}  // namespace

std::string cSharedProgress::PercentText(double fraction) {
    // Rounds to the nearest whole percent, with halves going away from zero: 0.456 gives 45.6,
    // which becomes "46%".
    return std::to_string(long(std::lround(fraction * 100.0))) + "%";
}

void cSharedProgress::ShowProgress(PictureBox& box, double current, double maximum, const std::string& text,
                                   bool percent, bool forced, std::uint32_t fore) {
    // Without an explicit colour the bar is green when a caption is drawn on it, and colour 0
    // otherwise.
    std::uint32_t fill = fore ? fore : ((percent || !text.empty()) ? kBarGreen : 0);
    double now = ClockSeconds();
    // The bar is skipped unless the call is forced, the step is the last one, or at least 0.15 s
    // have passed since the last drawn step.
    if (!forced && current != maximum && now < nextRedraw_) return;
    nextRedraw_ = now + 0.15;
    // A zero maximum becomes 1 so that the division stays defined.
    if (maximum == 0) maximum = 1;
    double fraction = current / maximum;
    if (fraction < 0) fraction = 0;
    // The bar width is in the box's scale units: a 200-wide box at 46 of 100 fills 92.
    int width = int(double(box.ScaleWidth()) * fraction);
    box.setBackColor(SystemColour(QPalette::Base));
    box.setForeColor(SystemColour(QPalette::ButtonText));
    if (fraction == 0)
        box.Cls();
    else
        box.FillRect(0, 0, width, box.ScaleHeight(), fill);
    if (percent || !text.empty())
        PrintDeadCenter(box, percent ? PercentText(fraction) : text, false, 0, fore, 0);
    delay_.RegularDoEvents();
}

void cSharedProgress::ShowProgressPercent(PictureBox& StatusBar, double CurrentValue, double Maxvalue,
                                          std::uint32_t ForeColour, std::uint32_t) {
    ShowProgress(StatusBar, CurrentValue, Maxvalue, {}, true, false, ForeColour);
}

void cSharedProgress::ShowProgressString(PictureBox& StatusBar, double CurrentValue, double Maxvalue,
                                         const std::string& TextString, std::uint32_t ForeColour, std::uint32_t) {
    // An empty caption makes the bar show the percentage instead.
    ShowProgress(StatusBar, CurrentValue, Maxvalue, TextString, TextString.empty(), false, ForeColour);
}

void cSharedProgress::ShowProgressStringForced(PictureBox& StatusBar, double CurrentValue, double Maxvalue,
                                               const std::string& TextString, std::uint32_t ForeColour,
                                               std::uint32_t) {
    ShowProgress(StatusBar, CurrentValue, Maxvalue, TextString, TextString.empty(), true, ForeColour);
}

void cSharedProgress::PrintDeadCenter(PictureBox& box, const std::string& text, bool clearFirst, double fontSize,
                                      std::uint32_t fore, std::uint32_t back) {
    if (clearFirst) box.Cls();
    if (fontSize > 0) box.setFontSize(fontSize);
    if (back) box.setBackColor(back);
    if (fore) box.setForeColor(fore);
    // The spare width and height are split evenly on each side; text wider than the box starts at
    // a negative X.
    box.CurrentX = double(box.ScaleWidth() - box.TextWidth(text)) / 2;
    box.CurrentY = double(box.ScaleHeight() - box.TextHeight(text)) / 2;
    box.PrintLine(text);
}

void cSharedProgress::PrintCentered(PictureBox& picBox, const std::string& TextString, bool ClearFirst,
                                    std::uint32_t TextColour, std::uint32_t BackColour) {
    PrintDeadCenter(picBox, TextString, ClearFirst, 0, TextColour, BackColour);
}

void cSharedProgress::PrintHorzCenter(PictureBox& Picture, const std::string& TextString, std::uint32_t Colour,
                                      double FontSize, bool BoldFace) {
    if (FontSize != 0) Picture.setFontSize(FontSize);
    if (Colour) Picture.setForeColor(Colour);
    Picture.setFontBold(BoldFace);
    Picture.CurrentX = double(Picture.ScaleWidth() - Picture.TextWidth(TextString)) / 2;
    Picture.PrintLine(TextString);
    // Bold is switched back off so that later prints on the box are plain.
    Picture.setFontBold(false);
}

cSharedProgress& SharedProgress() {
    // The instance is created on the heap and never deleted.
    static auto* progress = new cSharedProgress;
    return *progress;
}

namespace {
void DrawCopyProgress(QWidget* box, double current, double maximum, const std::string& text) {
    // Only picture boxes get a bar; any other widget is left as it is.
    if (auto* pic = qobject_cast<PictureBox*>(box)) SharedProgress().ShowProgressString(*pic, current, maximum, text);
}

void PresentErrorReport(const std::string& message, const std::string& help) {
    fSHAREDErrorRpt window;
    window.ShowError(message, help);
}
}  // namespace

// Registers DrawCopyProgress and PresentErrorReport as the foundation's progress drawer and error
// presenter.
void InstallSharedWindows() {
    cSharedFileSubs::SetProgressDrawer(&DrawCopyProgress);
    cSHAREDShowError::SetPresenter(&PresentErrorReport);
}
