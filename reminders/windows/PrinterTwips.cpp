/*
 * Draws on a high-resolution QPrinter through a QPainter while keeping every position in twips
 * (1440 per inch), converting to device dots only at the moment of drawing. Begin opens the
 * painter and resets the page number and the job's marks. Print, Line, NewPage and NextZone all
 * move one shared x_/y_ cursor. EndDoc closes the painter and copies the marks into a process-wide
 * journal that LastJob returns. Print, Line and NewPage do nothing when no painter is active, and
 * font changes reach both the live painter and the measurements.
 */
#include "reminders/windows/PrinterTwips.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QPrinter>

#include "platform/CodePage.h"
#include "shared/ui/mSHAREDPrinters.h"

namespace zorbel {
namespace {
// One journal for all instances, holding only the marks of the most recently ended job; each
// successful EndDoc overwrites it.
std::vector<PrinterTwips::Mark>& Journal() {
    static std::vector<PrinterTwips::Mark> marks;
    return marks;
}
}  // namespace

PrinterTwips::PrinterTwips() : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    mSHAREDPrinters::ConfigurePrinter(*printer_);
    font_ = QFont(QStringLiteral("Liberation Sans"), 10);
}

PrinterTwips::~PrinterTwips() {
    // A job abandoned part-way is thrown away rather than sent half printed.
    if (painter_ && painter_->isActive()) {
        printer_->abort();
        painter_->end();
    }
}

Result<void> PrinterTwips::Begin() {
    // A second Begin while a job is active keeps that job, its page number and its marks.
    if (painter_ && painter_->isActive()) return {};
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(printer_.get())) return RunError{482, "Printer error"};
    painter_->setFont(font_);
    marks_.clear();
    page_ = 1;
    return {};
}

std::string PrinterTwips::DeviceName() const { return mSHAREDPrinters::Current().DeviceName; }

// Twips to printer dots: at 1200 dots per inch, 1440 twips gives 1200 dots and 720 twips gives
// 600.
double PrinterTwips::ToDevice(double twips) const { return twips * printer_->resolution() / 1440.0; }

// The printable width in inches times 1440; a printable area 8 inches wide gives 11520 twips.
double PrinterTwips::PageWidth() const { return printer_->pageRect(QPrinter::Inch).width() * 1440.0; }
double PrinterTwips::PageHeight() const { return printer_->pageRect(QPrinter::Inch).height() * 1440.0; }

void PrinterTwips::setFontSize(double points) {
    font_.setPointSizeF(points);
    if (painter_) painter_->setFont(font_);
}

void PrinterTwips::setFontBold(bool bold) {
    font_.setBold(bold);
    if (painter_) painter_->setFont(font_);
}

double PrinterTwips::LineHeight() const {
    const QFontMetricsF m(font_, printer_.get());
    // The font's line spacing is measured in printer dots and converted back to twips, so it
    // matches the cursor's units.
    return m.lineSpacing() * 1440.0 / printer_->resolution();
}

double PrinterTwips::TextWidth(const std::string& text) const {
    const QFontMetricsF m(font_, printer_.get());
    return m.horizontalAdvance(platform::FromSystemText(text)) * 1440.0 / printer_->resolution();
}

void PrinterTwips::Print(const std::string& text, bool endLine) {
    if (!painter_ || !painter_->isActive()) return;
    // A line that would run off the page starts a new page, as the printer always did; ending a line
    // without text puts nothing on the page and leaves it alone.
    if (!text.empty() && y_ + LineHeight() > PageHeight() && y_ > 0) NewPage();
    const QFontMetricsF m(font_, printer_.get());
    painter_->setPen(Qt::black);
    // drawText places the baseline, so adding the ascent puts the top of the text at the cursor.
    painter_->drawText(QPointF(ToDevice(x_), ToDevice(y_) + m.ascent()), platform::FromSystemText(text));
    // The mark keeps the cursor position from before the move below, which is where the text was
    // drawn.
    marks_.push_back({"text", text, x_, y_, 0, 0, font_.pointSizeF(), font_.bold(), page_});
    if (endLine) {
        x_ = 0;
        y_ += LineHeight();
    } else {
        x_ += TextWidth(text);
    }
}

void PrinterTwips::NewPage() {
    if (!painter_ || !painter_->isActive()) return;
    printer_->newPage();
    ++page_;
    x_ = 0;
    y_ = 0;
}

void PrinterTwips::NextZone() {
    const QFontMetricsF m(font_, printer_.get());
    // The zone width in twips. With an average character width of 100 twips the zone is 1400, so
    // x_ = 1500 moves to 2800. A cursor already on a boundary, x_ = 1400, also moves on to 2800.
    const double zone = 14 * m.averageCharWidth() * 1440.0 / printer_->resolution();
    if (zone <= 0) return;
    x_ = (static_cast<long>(x_ / zone) + 1) * zone;
}

void PrinterTwips::Line(double x1, double y1, double x2, double y2) {
    if (!painter_ || !painter_->isActive()) return;
    QPen pen(Qt::black);
    // The draw width counts pixels at 96 per inch and is scaled to printer dots; a width of 1 at
    // 1200 dots per inch gives a 12.5-dot pen.
    pen.setWidthF(drawWidth_ * printer_->resolution() / 96.0);
    painter_->setPen(pen);
    painter_->drawLine(QPointF(ToDevice(x1), ToDevice(y1)), QPointF(ToDevice(x2), ToDevice(y2)));
    marks_.push_back({"line", "", x1, y1, x2, y2, 0, false, page_});
    x_ = x2;
    y_ = y2;
}

Result<void> PrinterTwips::EndDoc() {
    if (!painter_ || !painter_->isActive()) return RunError{482, "Printer error"};
    if (!painter_->end()) return RunError{482, "Printer error"};
    // Only a job whose painter ended successfully reaches the journal; a failed end leaves the
    // previous job's marks in place.
    Journal() = marks_;
    return {};
}

const std::vector<PrinterTwips::Mark>& PrinterTwips::LastJob() { return Journal(); }

}  // namespace zorbel
