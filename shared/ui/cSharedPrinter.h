#pragma once
// Chooses the printer for a print job through the Print dialog; the choice becomes the program's
// current printer (mSHAREDPrinters), which the print job then uses.
#include <string>

#include "platform/Result.h"

class cSharedPrinter {
public:
    // A cancel (24000 "Cancelled") or any failure comes back as an error whose description ends with
    // a blank and the error's own source; the caller then does not print.
    Result<void> SelectPrinter(long hWnd, const std::string& DialogTitle, const std::string& DefaultPrinterContains);
    // The source of the last error SelectPrinter gave: "SelectPrinter".
    const std::string& ErrorSource() const { return source_; }

private:
    std::string source_;
};
