#pragma once
// Printing messages as plain text pages: a header block with the print date and the From, To, Sent
// and Subject lines, a rule, the body wrapped and broken into pages, and a short closing mark. Each
// message is a print job of its own on the program's current printer.
#include <string>

class clsMessage;
class PrintSurface;

namespace modPrintEmail {

// One message, one job on the current printer.
void PrintEmail(const clsMessage& message);
// The same on a given surface (the job is ended on it).
void PrintEmail(const clsMessage& message, PrintSurface& printer);
// A text with word wrap and page breaks from the current position.
void PrintText(PrintSurface& printer, const std::string& text);

}  // namespace modPrintEmail
