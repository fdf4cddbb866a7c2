/*
 * QtPrintSurface draws on the configured QPrinter through a QPainter scaled so one unit is a twip
 * from the page's top-left corner. Fonts are kept in points and applied as a pixel size of points
 * × 20, which comes out as twips under that scale. Print and NewPage move CurrentX and CurrentY,
 * and ok_ skips all drawing when the painter failed to begin. EndDoc ends the painter once; the
 * destructor calls it too.
 */
#include "mail/editor/PrintSurface.h"

#include <QFontMetricsF>

#include "platform/CodePage.h"
#include "shared/ui/mSHAREDPrinters.h"

namespace {
constexpr double kTwipsPerInch = 1440.0;
}

QtPrintSurface::QtPrintSurface() : printer_(QPrinter::HighResolution) {
    mSHAREDPrinters::ConfigurePrinter(printer_);
    printer_.setFullPage(true);
    // When begin fails, ok_ stays false: drawing is skipped, but measuring and position updates
    // still work.
    ok_ = painter_.begin(&printer_);
    if (ok_) {
        // The painter works in twips from the page's top-left corner.
        const double scale = printer_.resolution() / kTwipsPerInch;
        painter_.scale(scale, scale);
        painter_.setPen(QPen(Qt::black, 15));
    }
    font_ = QFont(QStringLiteral("Arial"));
    font_.setPointSizeF(10);
    ApplyFont();
}

QtPrintSurface::~QtPrintSurface() { EndDoc(); }

double QtPrintSurface::Width() const {
    // The page rectangle is in points, at 20 twips each: a 612-point page is 12240 twips wide.
    return printer_.pageLayout().fullRectPoints().width() * 20.0;
}

double QtPrintSurface::Height() const {
    return printer_.pageLayout().fullRectPoints().height() * 20.0;
}

void QtPrintSurface::ApplyFont() {
    // Point sizes are kept; the painter's scale makes them twips-sized on the page.
    QFont f = font_;
    // 10 points gives pixel size 200, which the painter's scale turns into 200 twips, 10 points on
    // paper. The minimum of 1 keeps very small sizes valid.
    f.setPixelSize(std::max(1, int(font_.pointSizeF() * 20.0 + 0.5)));
    if (ok_) painter_.setFont(f);
}

void QtPrintSurface::SetFont(const std::string& name, double points, bool bold) {
    font_.setFamily(platform::FromSystemText(name));
    font_.setPointSizeF(points);
    font_.setBold(bold);
    ApplyFont();
}

void QtPrintSurface::SetFontSize(double points) {
    font_.setPointSizeF(points);
    ApplyFont();
}

void QtPrintSurface::SetBold(bool bold) {
    font_.setBold(bold);
    ApplyFont();
}

double QtPrintSurface::TextWidth(const std::string& text) const {
    QFont f = font_;
    // The font is measured unscaled, so the width is in the same twips as the painter's
    // coordinates.
    f.setPixelSize(std::max(1, int(font_.pointSizeF() * 20.0 + 0.5)));
    return QFontMetricsF(f).horizontalAdvance(platform::FromSystemText(text));
}

double QtPrintSurface::TextHeight(const std::string& text) const {
    QFont f = font_;
    f.setPixelSize(std::max(1, int(font_.pointSizeF() * 20.0 + 0.5)));
    return QFontMetricsF(f).height();
}

void QtPrintSurface::Print(const std::string& text, bool endLine) {
    if (ok_ && !text.empty()) {
        QFont f = painter_.font();
        // drawText places the baseline, so adding the ascent puts the top of the text at CurrentY.
        const double ascent = QFontMetricsF(f).ascent();
        painter_.drawText(QPointF(CurrentX, CurrentY + ascent), platform::FromSystemText(text));
    }
    if (endLine) {
        // Line height is the font's height; the sample text does not affect it.
        CurrentY += TextHeight("tg");
        CurrentX = 0;
    } else {
        CurrentX += TextWidth(text);
    }
}

void QtPrintSurface::Line(double x1, double y1, double x2, double y2) {
    if (ok_) painter_.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void QtPrintSurface::NewPage() {
    if (ok_) printer_.newPage();
    CurrentX = 0;
    CurrentY = 0;
}

void QtPrintSurface::EndDoc() {
    // This guard lets the destructor call EndDoc again after an explicit call.
    if (ended_) return;
    ended_ = true;
    if (ok_) painter_.end();
}
