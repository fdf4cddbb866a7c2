#pragma once
// A picture box: a widget with a drawing surface of its own that keeps what was drawn on it, a
// current print position, fore and back colours and a font, as the progress bars and centred
// captions draw them. Colours are 0x00BBGGRR values as the settings store them.
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <string>

class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

    static QColor FromColour(std::uint32_t bgr);
    static std::uint32_t ToColour(const QColor& c);

    void Cls();                                 // fills with the back colour, print position to 0,0
    std::uint32_t BackColor() const { return back_; }
    void setBackColor(std::uint32_t bgr);       // also clears, as the window system does
    std::uint32_t ForeColor() const { return fore_; }
    void setForeColor(std::uint32_t bgr) { fore_ = bgr; }
    double FontSize() const;
    void setFontSize(double points);
    void setFontBold(bool bold);

    int ScaleWidth() const { return size().expandedTo(QSize(1, 1)).width(); }
    int ScaleHeight() const { return size().expandedTo(QSize(1, 1)).height(); }
    double CurrentX = 0;
    double CurrentY = 0;
    int TextWidth(const std::string& text) const;
    int TextHeight(const std::string& text) const;

    void FillRect(int x1, int y1, int x2, int y2, std::uint32_t bgr);
    // Prints at the current position in the fore colour and moves to the start of the next line.
    void PrintLine(const std::string& text);

    const QImage& Image() const { EnsureSize(); return image_; }
    // For helpers that paint on the surface themselves; Refresh shows what they drew.
    QImage& Surface() { EnsureSize(); return image_; }
    void Refresh() { ++redraws_; update(); }
    int Redraws() const { return redraws_; }   // how many times it was drawn on (tests)

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void EnsureSize() const;
    mutable QImage image_;
    std::uint32_t back_ = 0xFFFFFF;
    std::uint32_t fore_ = 0;
    int redraws_ = 0;
};
