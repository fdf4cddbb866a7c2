/*
 * Keeps the program's printers in one function-local State: an optional fixed printer list that
 * tests set, and the current printer's settings, built on first use. Printers reads the fixed list
 * or asks the system. Current builds the settings the first time it is called. SetPrintersForTests
 * drops them, so the next Current builds them again from the new list. ConfigurePrinter copies the
 * current settings onto a QPrinter.
 */
#include "shared/ui/mSHAREDPrinters.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

namespace mSHAREDPrinters {
namespace {
struct State {
    std::optional<std::vector<std::string>> fixed;
    std::optional<PrinterSettings> current;
};
State& S() {
    static State s;
    return s;
}
}  // namespace

std::vector<std::string> Printers() {
    if (S().fixed) return *S().fixed;
    std::vector<std::string> out;
    for (const QString& n : QPrinterInfo::availablePrinterNames()) out.push_back(n.toStdString());
    return out;
}

void SetPrintersForTests(std::optional<std::vector<std::string>> names) {
    S().fixed = std::move(names);
    S().current.reset();
}

PrinterSettings& Current() {
    if (!S().current) {
        PrinterSettings p;
        // With a fixed list the system's default printer is never asked for, so tests do not
        // depend on the machine's printers.
        if (!S().fixed) p.DeviceName = QPrinterInfo::defaultPrinterName().toStdString();
        if (p.DeviceName.empty()) {
            auto all = Printers();
            if (!all.empty()) p.DeviceName = all.front();
        }
        S().current = p;
    }
    return *S().current;
}

bool SetCurrent(const std::string& deviceName) {
    if (deviceName.empty()) return false;
    // Only the name changes; copies, orientation, paper, quality, duplex and output file carry
    // over from the previous current printer.
    Current().DeviceName = deviceName;
    return true;
}

void ConfigurePrinter(QPrinter& printer) {
    const PrinterSettings& p = Current();
    if (!p.OutputFile.empty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QFile::decodeName(p.OutputFile.c_str()));
    } else {
        printer.setOutputFormat(QPrinter::NativeFormat);
        if (!p.DeviceName.empty()) printer.setPrinterName(QString::fromStdString(p.DeviceName));
    }
    // Copies of 0 or less still print one copy.
    printer.setCopyCount(p.Copies > 0 ? p.Copies : 1);
    // Only 2 means landscape; 1 and any other value print portrait.
    printer.setPageOrientation(p.Orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (p.PaperSize > 0) {
        // QPageSize::id(int) maps a Windows paper number; an unknown number gives Custom and the
        // device's size is left as it is.
        QPageSize::PageSizeId id = QPageSize::id(p.PaperSize);
        if (id != QPageSize::Custom) printer.setPageSize(QPageSize(id));
    }
    if (p.PrintQuality > 0) printer.setResolution(p.PrintQuality);
    // Any value other than 2 or 3, including 1, prints one-sided.
    switch (p.Duplex) {
    case 2: printer.setDuplex(QPrinter::DuplexLongSide); break;
    case 3: printer.setDuplex(QPrinter::DuplexShortSide); break;
    default: printer.setDuplex(QPrinter::DuplexNone); break;
    }
}

}  // namespace mSHAREDPrinters
