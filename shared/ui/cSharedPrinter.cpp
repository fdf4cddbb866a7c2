/*
 * Lets the user pick a printer in the Print dialog. The dialog starts on the first installed
 * printer whose name contains the given text, or on the current printer when none matches or no
 * text is given.
 */
#include "shared/ui/cSharedPrinter.h"

#include "shared/cSharedText.h"
#include "shared/ui/cSHAREDcDlg.h"
#include "shared/ui/mSHAREDPrinters.h"

Result<void> cSharedPrinter::SelectPrinter(long hWnd, const std::string& DialogTitle,
                                           const std::string& DefaultPrinterContains) {
    std::string start = mSHAREDPrinters::Current().DeviceName;
    if (!DefaultPrinterContains.empty()) {
        std::string want = systext::Fold(DefaultPrinterContains);
        for (const std::string& p : mSHAREDPrinters::Printers()) {
            // The match ignores case through folding and keeps the first printer, in list order,
            // that contains the text.
            if (systext::Fold(p).find(want) != std::string::npos) {
                start = p;
                break;
            }
        }
    }
    cSHAREDcDlg dlg;
    dlg.setDialogTitle(DialogTitle);
    dlg.setPrinterDefault(0);
    dlg.setObject(mSHAREDPrinters::PrinterRef{start});
    dlg.setHWnd(hWnd);
    dlg.setCancelError(true);
    Result<void> r = dlg.ShowPrinter();
    if (!r.ok()) {
        source_ = "SelectPrinter";
        // The dialog's own error source is appended after a blank, and source_ is set only when
        // the call fails.
        return RunError{r.error().number, r.error().description + " " + dlg.LastErrorSource()};
    }
    return {};
}
