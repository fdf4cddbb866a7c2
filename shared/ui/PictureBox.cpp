/*
 * Drawing happens on an offscreen RGB32 image that paintEvent only copies onto the widget.
 * EnsureSize resizes that image to the widget's size, at least 1x1, before any drawing, keeping
 * the old pixels at the top left and filling new area with the back colour. Colours come in as
 * 0x00BBGGRR and are unpacked by FromColour. Each drawing call adds one to the redraw count and
 * schedules a repaint.
 */
#include "shared/ui/PictureBox.h"

#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>

#include "platform/CodePage.h"

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
    image_ = QImage(1, 1, QImage::Format_RGB32);
    image_.fill(FromColour(back_));
}

// The low byte is red, so 0x0000FF gives QColor(255, 0, 0) and 0xFF0000 gives blue; ToColour packs
// the channels back the same way and drops alpha.
QColor PictureBox::FromColour(std::uint32_t bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

std::uint32_t PictureBox::ToColour(const QColor& c) {
    return std::uint32_t(c.red()) | (std::uint32_t(c.green()) << 8) | (std::uint32_t(c.blue()) << 16);
}

void PictureBox::resizeEvent(QResizeEvent*) { EnsureSize(); }

// A hidden widget hears of its size only when shown, but callers draw on boxes that are not shown yet.
void PictureBox::EnsureSize() const {
    // A widget not yet laid out can have a zero size, so the image is kept at least 1x1 and a
    // painter never opens on an empty image.
    QSize want = size().expandedTo(QSize(1, 1));
    if (image_.size() == want) return;
    QImage resized(want, QImage::Format_RGB32);
    resized.fill(FromColour(back_));
    QPainter p(&resized);
    p.drawImage(0, 0, image_);
    p.end();
    image_ = resized;
}

void PictureBox::paintEvent(QPaintEvent*) {
    EnsureSize();
    QPainter p(this);
    p.drawImage(0, 0, image_);
}

void PictureBox::Cls() {
    EnsureSize();
    image_.fill(FromColour(back_));
    CurrentX = CurrentY = 0;
    ++redraws_;
    update();
}

void PictureBox::setBackColor(std::uint32_t bgr) {
    back_ = bgr;
    Cls();
}

double PictureBox::FontSize() const { return font().pointSizeF(); }

void PictureBox::setFontSize(double points) {
    QFont f = font();
    f.setPointSizeF(points);
    setFont(f);
}

void PictureBox::setFontBold(bool bold) {
    QFont f = font();
    f.setBold(bold);
    setFont(f);
}

int PictureBox::TextWidth(const std::string& text) const {
    return QFontMetrics(font()).horizontalAdvance(platform::FromSystemText(text));
}

int PictureBox::TextHeight(const std::string&) const { return QFontMetrics(font()).height(); }

void PictureBox::FillRect(int x1, int y1, int x2, int y2, std::uint32_t bgr) {
    EnsureSize();
    QPainter p(&image_);
    // x2 and y2 are exclusive: FillRect(0, 0, 10, 5) covers columns 0 to 9 and rows 0 to 4.
    p.fillRect(QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)).normalized(), FromColour(bgr));
    ++redraws_;
    update();
}

void PictureBox::PrintLine(const std::string& text) {
    EnsureSize();
    QPainter p(&image_);
    p.setFont(font());
    p.setPen(FromColour(fore_));
    QFontMetrics fm(font());
    // drawText places the text by its baseline, so adding the ascent puts the top of the text at
    // CurrentY.
    p.drawText(QPointF(CurrentX, CurrentY + fm.ascent()), platform::FromSystemText(text));
    CurrentX = 0;
    CurrentY += fm.height();
    ++redraws_;
    update();
}
