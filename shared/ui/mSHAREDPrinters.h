#pragma once
// The program's printers: the installed printers in the system's order and the one current printer
// that every print job of the program goes to. The print dialog switches the current printer; print
// jobs take their device and settings from it through ConfigurePrinter.
#include <optional>
#include <string>
#include <vector>

class QPrinter;

namespace mSHAREDPrinters {

// Settings of the current printer, in the values the stored device settings use: orientation 1
// portrait / 2 landscape, paper sizes by their Windows numbers (1 Letter, 9 A4, ...), print quality as
// dots per inch (negative values are the named qualities and leave the device's own), duplex 1 simplex /
// 2 long edge / 3 short edge.
struct PrinterSettings {
    std::string DeviceName;   // "" when no printer is installed
    int Copies = 1;
    int Orientation = 1;
    int PaperSize = 0;        // 0: the device's own
    int PrintQuality = 0;
    int Duplex = 1;
    std::string OutputFile;   // print to this file (PDF) instead of the device
};

// A reference to one printer, as handed to the print dialog.
struct PrinterRef {
    std::string DeviceName;
};

// Device names of the installed printers, in the system's order.
std::vector<std::string> Printers();
// Tests: a fixed list of installed printers (nullopt: the system's again). Also resets the current printer.
void SetPrintersForTests(std::optional<std::vector<std::string>> names);

// The program's current printer; on first use the system's default printer (else the first installed).
PrinterSettings& Current();
// Makes the named printer current; its settings start from the previous current printer's copies
// and output. An empty name never switches.
bool SetCurrent(const std::string& deviceName);

// Points a print job at the current printer with its settings; a current printer with an output
// file prints a PDF file.
void ConfigurePrinter(QPrinter& printer);

}  // namespace mSHAREDPrinters
