/*
 * Implements the dialog object. Each Show operation reads its options from bits of `flags_` and
 * passes them, with the properties, to a dialog layer created on first use. It writes the results
 * back into the members only when the layer reports success. A false return from the layer becomes
 * a `Result` error through `RaiseDialogError`, or through `Fail` directly for the printer and help
 * cases. `Fail` also stores the source in `lastErrorSource_`. The hook receivers only re-emit
 * their arguments as signals, and separate helpers split a multiple selection and move or measure
 * a dialog window.
 */
#include "shared/ui/cSHAREDcDlg.h"

#include <QWidget>
#include <cmath>

#include "platform/CodePage.h"
#include "platform/ProgramFolder.h"
#include "shared/ErrorTrap.h"
#include "shared/ui/cSHAREDcDlgG.h"
#include "shared/ui/cSHAREDcDlgMem.h"

namespace {
constexpr const char* kModule = "clscDlg";
// True only when every bit of `bit` is set in `flags`; for the single-bit masks used here it is a
// plain bit test.
bool FlagSet(long flags, long bit) { return (flags & bit) == bit; }
}  // namespace

cSHAREDcDlg::cSHAREDcDlg(QObject* parent) : QObject(parent) {}
cSHAREDcDlg::~cSHAREDcDlg() = default;

std::string cSHAREDcDlg::ErrorSource() { return platform::ExecutableName() + ".cSHAREDcDlg"; }

cSHAREDcDlgG& cSHAREDcDlg::Layer() {
    // One layer lives as long as this object, so custom colours set through it stay for later
    // dialogs.
    if (!layer_) layer_ = std::make_unique<cSHAREDcDlgG>();
    return *layer_;
}

QFont& cSHAREDcDlg::FontRef() {
    // A default font is made on first access, so the readers and the per-attribute setters all
    // work on the same font.
    if (!font_) font_ = QFont();
    return *font_;
}

std::string cSHAREDcDlg::Fontname() { return platform::ToSystemText(Font().family()); }
void cSHAREDcDlg::setFontname(const std::string& v) { FontRef().setFamily(platform::FromSystemText(v)); }
// The fractional point size is rounded with the default round-to-nearest-even mode: 10.5 gives 10,
// 11.5 gives 12.
long cSHAREDcDlg::FontSize() { return long(std::nearbyint(Font().pointSizeF())); }

long cSHAREDcDlg::CustomColor(int i) { return Layer().CustomColor(i); }
void cSHAREDcDlg::setCustomColor(int i, long v) { Layer().setCustomColor(i, v); }

// ---------------------------------------------------------------- hook receivers

void cSHAREDcDlg::WMCommand(long hDlg, long& wParam, long& lParam) { emit WMCommandEvent(hDlg, wParam, lParam); }
void cSHAREDcDlg::DialogClose() { emit DialogCloseEvent(); }
long cSHAREDcDlg::TypeChange(long hDlg) {
    emit TypeChangeEvent(hDlg);
    return 0;
}
long cSHAREDcDlg::InitDialog(long hDlg) {
    emit InitDialogEvent(hDlg);
    return 0;
}
long cSHAREDcDlg::FileChange(long hDlg) {
    emit FileChangeEvent(hDlg);
    return 0;
}
long cSHAREDcDlg::FolderChange(long hDlg) {
    emit FolderChangeEvent(hDlg);
    return 0;
}
bool cSHAREDcDlg::ConfirmOK() {
    bool cancel = false;
    // A receiver connected directly can set the flag through the reference to veto OK; with no
    // receiver, OK stands.
    emit DialogOK(cancel);
    return !cancel;
}

// ---------------------------------------------------------------- errors

Result<void> cSHAREDcDlg::Fail(long number, const std::string& description, const std::string& source) {
    // The source is stored before the error is returned, so `LastErrorSource()` reports it
    // afterwards.
    lastErrorSource_ = source;
    return RunError{number, description};
}

Result<void> cSHAREDcDlg::RaiseDialogError() {
    cSHAREDcDlgG& g = Layer();
    // A zero API return means the dialog ended without error, which is a cancel: it is error 20001
    // only when `CancelError` is set, else success. A nonzero return gives the extended error OR'd
    // into 13450, so extended error 1 gives 13451.
    if (g.APIReturn() == 0) {
        if (cancelError_) return Fail(kCancelError, "User selected cancel.", ErrorSource());
        return {};
    }
    return Fail(g.ExtendedError() | kDialogErrorBase, "", ErrorSource());
}

// ---------------------------------------------------------------- the dialogs

Result<void> cSHAREDcDlg::ShowOpen() {
    fileDialog_ = true;
    // Bits read: 4096 must-exist, 512 multi-select, 1 read-only, 4 hide read-only. Bit 64 is
    // cleared when `hInstance` is below 1, so no template is asked for without one.
    bool mustExist = FlagSet(flags_, 4096);
    bool multi = FlagSet(flags_, 512);
    bool readOnly = FlagSet(flags_, 1);
    bool hideReadOnly = FlagSet(flags_, 4);
    if (FlagSet(flags_, 64) && hInstance_ < 1) flags_ &= ~64L;
    // A filter index of 0 is taken as the first filter.
    if (filterIndex_ == 0) filterIndex_ = 1;
    long owner = hWnd_;
    if (!Layer().VBGetOpenFileName2(filename_, fileTitle_, mustExist, multi, readOnly, hideReadOnly, filter_,
                                    filterIndex_, initDir_, dialogTitle_, defaultExt_, owner, flags_, hook_,
                                    hInstance_, templateName_, this))
        return RaiseDialogError();
    return {};
}

Result<void> cSHAREDcDlg::ShowSave() {
    fileDialog_ = true;
    bool overwrite = FlagSet(flags_, 2);
    if (FlagSet(flags_, 64) && hInstance_ < 1) flags_ &= ~64L;
    long owner = hWnd_;
    if (!Layer().VBGetSaveFileName2(filename_, fileTitle_, overwrite, filter_, filterIndex_, initDir_, dialogTitle_,
                                    defaultExt_, owner, flags_, hook_, hInstance_, templateName_, this)) {
        Result<void> r = RaiseDialogError();
        // A failed save reports "ShowSave" as its source instead of `ErrorSource()`.
        if (!r.ok()) lastErrorSource_ = "ShowSave";
        return r;
    }
    return {};
}

Result<void> cSHAREDcDlg::ShowColor() {
    fileDialog_ = false;
    // The colour is translated before showing and written back to `color_` only when the layer
    // succeeds.
    long colour = cdlg::TranslateColor(color_);
    bool any = FlagSet(flags_, 256), full = FlagSet(flags_, 2), noFull = FlagSet(flags_, 4);
    if (!Layer().VBChooseColor(colour, any, full, noFull, hWnd_, flags_, hook_, this)) return RaiseDialogError();
    color_ = colour;
    return {};
}

Result<void> cSHAREDcDlg::ShowFont() {
    fileDialog_ = false;
    // `ShowFont` returns success whatever the layer does; any error, the cancel error included
    // when `CancelError` is set, goes to the log instead.
    if (!Layer().VBChooseFont(FontRef(), -1, hWnd_, fontColor_, min_, max_, flags_, hook_, this)) {
        Result<void> r = RaiseDialogError();
        // The font dialog keeps its errors, the cancel included, in the log.
        if (!r.ok()) ErrorTrap("ShowFont", kModule)(r.error());
    }
    return {};
}

Result<void> cSHAREDcDlg::ShowPrinter() {
    fileDialog_ = false;
    bool disablePageNumbers = !FlagSet(flags_, 2);
    bool disableSelection = FlagSet(flags_, 4);
    bool showPrintToFile = !FlagSet(flags_, 0x100000);
    bool disablePrintToFile = FlagSet(flags_, 0x80000);
    bool printToFile = FlagSet(flags_, 32);
    bool collate = FlagSet(flags_, 16);
    bool noWarning = FlagSet(flags_, 128);
    // Copies pass through a short: 70000 becomes 70000 − 65536 = 4464.
    int copies = int(static_cast<short>(copies_));
    long range = 0;
    // Any false return gives 24000 "Cancelled" with an empty source, whatever `CancelError` holds;
    // `range` is not read afterwards.
    if (!Layer().VBPrintDlg(hDC_, range, disablePageNumbers, fromPage_, toPage_, disableSelection, copies,
                            showPrintToFile, disablePrintToFile, printToFile, collate, noWarning, hWnd_, object_,
                            flags_, hook_, this))
        return Fail(kPrinterCancelled, "Cancelled", "");
    // Copies are written back only when the dialog succeeds.
    copies_ = copies;
    return {};
}

Result<void> cSHAREDcDlg::ShowHelp() {
    fileDialog_ = false;
    // Commands 513 and 515 are rejected; any other command returns success without showing
    // anything.
    if (helpCommand_ == 513 || helpCommand_ == 515)
        return Fail(kInvalidHelpCommand, "Invalid WinHelp Command Passed to ShowHelp Function.", ErrorSource());
    // There is no help engine of that kind to hand the command to; the program's help is its web page.
    return {};
}

void cSHAREDcDlg::cdLoadLibrary(const std::string& DllName) {
    (void)DllName;
    // With `hInstance` at 0, later `ShowOpen` and `ShowSave` calls clear flag bit 64.
    hInstance_ = 0;
}

void cSHAREDcDlg::cdFreeLibrary() {}

// ---------------------------------------------------------------- multiple selection

void cSHAREDcDlg::ParseMultiFileName(std::string& sDir, std::vector<std::string>& sFiles, long& iFileCount) {
    const std::string& f = filename_;
    // Without a double NUL, `Filename` is one path split at its last '/' or '\'. "C:\d\a.txt"
    // gives folder "C:\d" and name "a.txt"; a separator at position 0 leaves the folder empty and
    // the whole string as the name.
    size_t pair = f.find(std::string(2, '\0'));
    if (pair == std::string::npos) {
        iFileCount = 1;
        sFiles.assign(1, std::string());
        size_t slash = f.find_last_of("/\\");
        if (slash == std::string::npos || slash == 0) {
            sDir.clear();
            sFiles[0] = f;
        } else {
            sDir = f.substr(0, slash);
            sFiles[0] = f.substr(slash + 1);
        }
        return;
    }
    // Otherwise the text before the double NUL is a NUL-separated list, appended after the
    // caller's first `iFileCount` entries; a negative count is taken as 0. With `sDir` empty on
    // entry and a count of 0, "C:\d\0a\0b\0\0" gives folder "C:\d", files {a, b} and count 2.
    std::string list = f.substr(0, pair);
    if (iFileCount < 0) iFileCount = 0;
    sFiles.resize(size_t(iFileCount));
    auto store = [&](const std::string& entry) {
        ++iFileCount;
        sFiles.resize(size_t(iFileCount));
        sFiles[size_t(iFileCount - 1)] = entry;
    };
    size_t start = 0;
    while (true) {
        size_t nul = list.find('\0', start);
        if (nul == std::string::npos) {
            store(list.substr(start));
            break;
        }
        std::string entry = list.substr(start, nul - start);
        if (sDir.empty()) sDir = entry;
        else store(entry);
        start = nul + 1;
    }
}

// ---------------------------------------------------------------- window position

namespace {
QWidget* DialogWindow(long hDlg, bool fileDialog) {
    QWidget* w = cdlg::OwnerWindow(hDlg);
    // For a file dialog, the window found for `hDlg` is replaced by its parent when it has one,
    // and that parent is what gets moved or measured.
    if (w && fileDialog && w->parentWidget()) w = w->parentWidget();
    return w;
}
}  // namespace

void cSHAREDcDlg::CentreDialog(long hDlg, QWidget* oCentreTo) {
    QWidget* w = DialogWindow(hDlg, fileDialog_);
    if (!w || !oCentreTo) return;
    QRect ref = oCentreTo->frameGeometry();
    // A reference window whose right or bottom edge is below 1 leaves the dialog where it is. A
    // reference at (100,100) of 800x600 puts a 200x100 dialog at (400,350).
    if (ref.right() < 1 || ref.bottom() < 1) return;
    QRect mine = w->frameGeometry();
    w->move(ref.left() + (ref.width() - mine.width()) / 2, ref.top() + (ref.height() - mine.height()) / 2);
    w->update();
}

void cSHAREDcDlg::GetDialogSize(long hDlg, long& lL, long& lT, long& lW, long& lH) {
    QWidget* w = DialogWindow(hDlg, fileDialog_);
    if (!w) {
        // With no window found, the error is logged and the outputs keep their incoming values.
        ErrorTrap("GetDialogSize", kModule)(errs::InvalidCall);
        return;
    }
    QRect r = w->frameGeometry();
    lL = r.left();
    lT = r.top();
    lW = r.width();
    lH = r.height();
}

void cSHAREDcDlg::SetHelpPosition(long x, long y, long DX, long dy, long eWindowType) {
    // The help window's placement record; there is no help engine here to take it, so it is built
    // and released again.
    cSHAREDcDlgMem mem;
    // A 26-byte block holds six little-endian 32-bit fields: size 26 at 0, then x, y, DX, dy and
    // window type at 4 to 20. A value of 300 is stored as bytes 2C 01 00 00.
    if (!mem.AllocateMemory(26, 0x40)) return;
    unsigned char* p = cSHAREDcDlgMem::BlockBytes(mem.Handle());
    if (!p) return;
    auto put32 = [&](int at, long v) {
        for (int i = 0; i < 4; ++i) p[at + i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
    };
    put32(0, 26);
    put32(4, x);
    put32(8, y);
    put32(12, DX);
    put32(16, dy);
    put32(20, eWindowType);
    mem.FreeMemory();
}
