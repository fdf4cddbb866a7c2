#pragma once
// The printer as the component's printouts use it: a page measured in twips from the top left corner
// of the printable area, a text cursor that printing moves on, font size and bold, black lines, and
// the end of the document. It prints on the program's current printer (a PDF file when that printer
// has an output file). Every text and line is also noted in a journal that tests read.
#include <QFont>
#include <memory>
#include <string>
#include <vector>

#include "platform/Result.h"

class QPainter;
class QPrinter;

namespace zorbel {

class PrinterTwips {
public:
    PrinterTwips();
    ~PrinterTwips();

    // Opens the job on the current printer; error 482 "Printer error" when it cannot be started.
    Result<void> Begin();
    std::string DeviceName() const;

    double PageWidth() const;
    double PageHeight() const;
    double CurrentX() const { return x_; }
    double CurrentY() const { return y_; }
    void setCurrentX(double x) { x_ = x; }
    void setCurrentY(double y) { y_ = y; }
    void setFontSize(double points);
    void setFontBold(bool bold);
    void setDrawWidth(int width) { drawWidth_ = width; }

    // Prints at the cursor; endLine moves the cursor to the left edge of the next line, otherwise it
    // stays on the line after the text. A text that would run off the page starts a new page.
    void Print(const std::string& text, bool endLine = true);
    // Ends the page; the cursor goes to the top left corner of the next one.
    void NewPage();
    // The height of one printed line in the current font.
    double LineHeight() const;
    // Moves the cursor on to the next print zone (14 average character widths apart).
    void NextZone();
    double TextWidth(const std::string& text) const;
    // A black line; the cursor ends at its end point.
    void Line(double x1, double y1, double x2, double y2);
    Result<void> EndDoc();

    struct Mark {
        std::string kind;  // "text" or "line"
        std::string text;
        double x = 0, y = 0, x2 = 0, y2 = 0;
        double points = 0;
        bool bold = false;
        int page = 1;
    };
    // The marks of the last job ended, for tests.
    static const std::vector<Mark>& LastJob();

private:
    double ToDevice(double twips) const;

    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<QPainter> painter_;
    QFont font_;
    double x_ = 0, y_ = 0;
    int drawWidth_ = 1;
    int page_ = 1;
    std::vector<Mark> marks_;
};

}  // namespace zorbel
