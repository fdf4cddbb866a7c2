#pragma once
// The common dialogs (open, save as, colour, font, print, page set-up) as requests that take their
// arguments by reference and hand the outcome back in them, over Qt's own dialogs. Every request
// first goes through the dialog layer of platform/, so a test answers it in advance; the dialog
// kinds are "FileOpen", "FileSave", "Color", "Font", "Printer" and "PageSetup".
//
// Result convention: APIReturn 1 is a completed choice, 0 a dialog that ended without one, anything
// else a failure whose code is in ExtendedError. No request installs a hook or a template, and no
// request changes the process's current folder.
//
// Scripted answers (platform::DialogAnswer): `cancelled` ends the dialog without a choice; the field
// "apiReturn" (with "extendedError") makes the dialog fail with that return value instead.
//   FileOpen/FileSave: `text` the chosen path; or field "files" of full paths one a line (multiple
//                      selection); "filterIndex" the pair chosen; "readOnly" "1"/"0".
//   Color:             "color" (0x00BBGGRR, decimal); "custom0".."custom15" change the custom colours.
//   Font:              "name", "size", "bold", "italic", "underline", "strikeout", "weight", "color".
//   Printer:           "printer", "copies", "collate", "printRange" (0 all, 1 pages, 2 selection),
//                      "fromPage", "toPage", "printToFile", "outputFile", "orientation", "paperSize",
//                      "printQuality", "duplex".
//   PageSetup:         "left", "top", "right", "bottom" (in the request's units), "paperSize",
//                      "orientation", "printQuality", "copies".
#include <QFont>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "shared/ui/mSHAREDPrinters.h"

class cSHAREDcDlg;
class QWidget;

namespace cdlg {
// Open and save-as options.
inline constexpr long OFN_READONLY = 0x1;
inline constexpr long OFN_OVERWRITEPROMPT = 0x2;
inline constexpr long OFN_HIDEREADONLY = 0x4;
inline constexpr long OFN_ENABLEHOOK = 0x20;
inline constexpr long OFN_ENABLETEMPLATE = 0x40;
inline constexpr long OFN_ALLOWMULTISELECT = 0x200;
inline constexpr long OFN_PATHMUSTEXIST = 0x800;
inline constexpr long OFN_FILEMUSTEXIST = 0x1000;
inline constexpr long OFN_EXPLORER = 0x80000;
// Colour options.
inline constexpr long CC_RGBINIT = 0x1;
inline constexpr long CC_FULLOPEN = 0x2;
inline constexpr long CC_PREVENTFULLOPEN = 0x4;
inline constexpr long CC_SOLIDCOLOR = 0x80;
inline constexpr long CC_ANYCOLOR = 0x100;
// Font options.
inline constexpr long CF_SCREENFONTS = 0x1;
inline constexpr long CF_PRINTERFONTS = 0x2;
inline constexpr long CF_INITTOLOGFONTSTRUCT = 0x40;
inline constexpr long CF_EFFECTS = 0x100;
inline constexpr long CF_LIMITSIZE = 0x2000;
// Print options.
inline constexpr long PD_SELECTION = 0x1;
inline constexpr long PD_PAGENUMS = 0x2;
inline constexpr long PD_NOSELECTION = 0x4;
inline constexpr long PD_NOPAGENUMS = 0x8;
inline constexpr long PD_COLLATE = 0x10;
inline constexpr long PD_PRINTTOFILE = 0x20;
inline constexpr long PD_NOWARNING = 0x80;
inline constexpr long PD_RETURNDC = 0x100;
inline constexpr long PD_ENABLEPRINTHOOK = 0x1000;
inline constexpr long PD_ENABLESETUPHOOK = 0x2000;
inline constexpr long PD_ENABLEPRINTTEMPLATE = 0x4000;
inline constexpr long PD_ENABLESETUPTEMPLATE = 0x8000;
inline constexpr long PD_USEDEVMODECOPIESANDCOLLATE = 0x40000;
inline constexpr long PD_DISABLEPRINTTOFILE = 0x80000;
inline constexpr long PD_HIDEPRINTTOFILE = 0x100000;
// Page set-up options.
inline constexpr long PSD_INTHOUSANDTHSOFINCHES = 0x4;
inline constexpr long PSD_INHUNDREDTHSOFMILLIMETERS = 0x8;
inline constexpr long PSD_DISABLEMARGINS = 0x10;
inline constexpr long PSD_DISABLEPRINTER = 0x20;
inline constexpr long PSD_DISABLEORIENTATION = 0x100;
inline constexpr long PSD_DISABLEPAPER = 0x200;
// Extended error of a multiple selection that does not fit its buffer.
inline constexpr long FNERR_BUFFERTOOSMALL = 0x3003;

inline constexpr int kMultiBuffer = 8192;
inline constexpr int kSingleBuffer = 260;

// The owner window of a dialog from its handle (nullptr for 0, -1 or an unknown handle).
QWidget* OwnerWindow(long hWnd);
// A system colour by number (0 scroll bar ... 15 button face), as 0x00BBGGRR.
long SystemColour(int index);
// Turns a system colour reference (0x800000nn) into its plain colour; other values pass through.
long TranslateColor(long colour);
}  // namespace cdlg

class cSHAREDcDlgG {
public:
    // The device settings kept from the last completed print dialog.
    struct DevModeRecord {
        std::string dmDeviceName;  // 32 characters, NUL-padded
        int dmCopies = 1;
        int dmOrientation = 1;
        int dmPaperSize = 0;
        int dmPrintQuality = 0;
        int dmCollate = 0;
        int dmDuplex = 1;
    };

    // The hook procedure. No request installs it, so it only ever sees its receiver cleared.
    long DialogHook(long hDlg, long msg, std::intptr_t wParam, std::intptr_t lParam);
    long APIReturn() const { return apiReturn_; }
    long ExtendedError() const { return extendedError_; }

    bool VBGetOpenFileName2(std::string& Filename, std::string& FileTitle, bool& FileMustExist, bool& Multiselect,
                            bool& ReadOnly, bool& HideReadOnly, std::string& Filter, long& FilterIndex,
                            std::string& InitDir, std::string& DlgTitle, std::string& DefaultExt, long& Owner,
                            long& flags, bool& Hook, long& hInstance, long& TemplateName, cSHAREDcDlg* EventSink);
    bool VBGetOpenFileName(std::string& Filename, std::string& FileTitle, bool& FileMustExist, bool& Multiselect,
                           bool& ReadOnly, bool& HideReadOnly, std::string& Filter, long& FilterIndex,
                           std::string& InitDir, std::string& DlgTitle, std::string& DefaultExt, long& Owner,
                           long& flags, bool& Hook, cSHAREDcDlg* EventSink);
    bool VBGetSaveFileName2(std::string& Filename, std::string& FileTitle, bool& OverwritePrompt, std::string& Filter,
                            long& FilterIndex, std::string& InitDir, std::string& DlgTitle, std::string& DefaultExt,
                            long& Owner, long& flags, bool& Hook, long& hInstance, long& TemplateName,
                            cSHAREDcDlg* EventSink);
    bool VBGetSaveFileName(std::string& Filename, std::string& FileTitle, bool& OverwritePrompt, std::string& Filter,
                           long& FilterIndex, std::string& InitDir, std::string& DlgTitle, std::string& DefaultExt,
                           long& Owner, long& flags, bool& Hook, cSHAREDcDlg* EventSink);
    std::string VBGetFileTitle(const std::string& sFIle);

    bool VBChooseColor(long& Color, bool AnyColor, bool FullOpen, bool DisableFullOpen, long Owner, long flags,
                       bool Hook, cSHAREDcDlg* EventSink);
    long CustomColor(int i);
    void setCustomColor(int i, long value);

    bool VBChooseFont(QFont& CurFont, long PrinterDC, long Owner, long& Color, long MinSize, long MaxSize, long& flags,
                      bool Hook, cSHAREDcDlg* EventSink);

    bool VBPrintDlg(long& hDC, long& PrintRange, bool DisablePageNumbers, long& FromPage, long& ToPage,
                    bool DisableSelection, int& Copies, bool ShowPrintToFile, bool DisablePrintToFile,
                    bool& PrintToFile, bool& Collate, bool PreventWarning, long Owner,
                    const std::optional<mSHAREDPrinters::PrinterRef>& NewPrinter, long& flags, bool Hook,
                    cSHAREDcDlg* EventSink);

    bool VBPageSetupDlg2(long Owner, bool DisableMargins, bool DisableOrientation, bool DisablePaper,
                         bool DisablePrinter, float& LeftMargin, float& MinLeftMargin, float& RightMargin,
                         float& MinRightMargin, float& TopMargin, float& MinTopMargin, float& BottomMargin,
                         float& MinBottomMargin, long& PaperSize, long& Orientation, long& PrintQuality, long Units,
                         const std::optional<mSHAREDPrinters::PrinterRef>& ThisPrinter, long flags, bool Hook,
                         cSHAREDcDlg* EventSink);
    bool VBPageSetupDlg(long Owner, bool DisableMargins, bool DisableOrientation, bool DisablePaper,
                        bool DisablePrinter, long& LeftMargin, long& MinLeftMargin, long& RightMargin,
                        long& MinRightMargin, long& TopMargin, long& MinTopMargin, long& BottomMargin,
                        long& MinBottomMargin, long& PaperSize, long& Orientation, long& PrintQuality, long Units,
                        const std::optional<mSHAREDPrinters::PrinterRef>& ThisPrinter, long flags, bool Hook,
                        cSHAREDcDlg* EventSink);

    static void StrToBytes(std::vector<unsigned char>& ab, const std::string& s);
    static std::string BytesToStr(const std::vector<unsigned char>& ab);

    // The platform form of a "description|pattern|..." filter, and the pair at a 1-based index of it.
    static std::string PlatformFilter(const std::string& filter);
    static std::string FilterLookup(const std::string& platformFilter, long index);
    // The text up to its first NUL.
    static std::string StrZToStr(const std::string& s);

    const DevModeRecord& DevMode() const { return devMode_; }

private:
    struct FileRequest;
    bool RunFileDialog(FileRequest& req);
    void FillFileRequest(FileRequest& r, const std::string& Filename, const std::string& Filter, long FilterIndex,
                         const std::string& InitDir, const std::string& DlgTitle, const std::string& DefaultExt,
                         long Owner, long flags, long hInstance, long TemplateName);
    void InitColors();

    std::array<long, 16> customColours_{};
    bool coloursReady_ = false;
    long apiReturn_ = 0;
    long extendedError_ = 0;
    DevModeRecord devMode_;
    cSHAREDcDlg* eventReceiver_ = nullptr;
};
