/*
 * Converts between pixels, twips and a window's own scale mode, measures window parts in those
 * units, and draws turned pictures and text onto picture boxes. Every conversion goes through Dpi,
 * which uses the widget's vertical logical dpi or else the primary screen's, with 96 as the
 * fallback. A window's "ScaleMode" property chooses its unit, and twips are used when it has none.
 * Window handles passed as long are looked up through QWidget::find, and 0 means no window.
 * SharedGraphics builds one shared instance on first use.
 */
#include "shared/ui/cSharedGraphicsAPI.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFontMetricsF>
#include <QPainter>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <cmath>
#include <limits>

#include "platform/CodePage.h"
#include "shared/ui/PictureBox.h"

cSharedGraphicsAPI& SharedGraphics() {
    static cSharedGraphicsAPI g;
    return g;
}

namespace {
// A handle of 0 becomes null, which callers treat as the screen or as no window.
QWidget* Find(long hWnd) { return hWnd == 0 ? nullptr : QWidget::find(WId(hWnd)); }
double Dpi(const QWidget* w) {
    // A widget that reports 0 or less falls back to 96.
    if (w) return w->logicalDpiY() > 0 ? w->logicalDpiY() : 96.0;
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchY() : 96.0;
}
QStyle* Style(QWidget* w) { return w ? w->style() : QApplication::style(); }
}  // namespace

// At 96 dpi this gives 1440/96 = 15 twips a pixel; at 144 dpi it gives 10.
double cSharedGraphicsAPI::TwipsPerPixel(const QWidget* w) { return 1440.0 / Dpi(w); }
long cSharedGraphicsAPI::PixelsToTwips(double pixels, const QWidget* w) {
    // Seven pixels at 96 dpi give 105 twips. Rounding follows the current rounding mode, which is
    // half to even by default.
    return long(std::nearbyint(pixels * TwipsPerPixel(w)));
}
long cSharedGraphicsAPI::TwipsToPixels(double twips, const QWidget* w) {
    return long(std::nearbyint(twips / TwipsPerPixel(w)));
}

int cSharedGraphicsAPI::WindowScaleMode(const QWidget* w) {
    QVariant v = w ? w->property("ScaleMode") : QVariant();
    // A property that is present but not numeric gives toInt's 0 (vbUser), which UnitsPerInch
    // counts as twips.
    return v.isValid() ? v.toInt() : vbTwips;
}

namespace {
// Units of a scale mode in one inch (pixels: 0, handled apart).
double UnitsPerInch(int mode) {
    switch (mode) {
    case cSharedGraphicsAPI::vbPixels: return 0;
    case cSharedGraphicsAPI::vbPoints: return 72.0;
    case cSharedGraphicsAPI::vbInches: return 1.0;
    case cSharedGraphicsAPI::vbMillimeters: return 25.4;
    case cSharedGraphicsAPI::vbCentimeters: return 2.54;
    // vbTwips, vbUser and any unknown mode are all counted as twips.
    default: return 1440.0;
    }
}
}  // namespace

double cSharedGraphicsAPI::ToUnits(double pixels, const QWidget* w) {
    double perInch = UnitsPerInch(WindowScaleMode(w));
    // Pixels pass through unchanged. For example, 96 pixels at 96 dpi in millimetres gives 96/96 ×
    // 25.4 = 25.4.
    return perInch == 0 ? pixels : pixels / Dpi(w) * perInch;
}

double cSharedGraphicsAPI::ToPixels(double units, const QWidget* w) {
    double perInch = UnitsPerInch(WindowScaleMode(w));
    // This is the inverse of ToUnits: 10 points at 96 dpi gives 10/72 × 96 ≈ 13.33 pixels.
    return perInch == 0 ? units : units / perInch * Dpi(w);
}

long cSharedGraphicsAPI::FromPixels(double pixels, const QWidget* w) { return long(std::nearbyint(ToUnits(pixels, w))); }

void cSharedGraphicsAPI::LockWindowUpdate(long hWnd) {
    // One window at a time can be locked, as with the system's own lock.
    static QPointer<QWidget> locked;
    // The earlier window is released first, so locking another window or passing 0 unlocks it.
    // QPointer goes null if that window has been destroyed.
    if (locked) locked->setUpdatesEnabled(true);
    locked = Find(hWnd);
    if (locked) locked->setUpdatesEnabled(false);
}

long cSharedGraphicsAPI::hScrollBarHeight(QWidget* frm) {
    // Both scroll bar sizes read the same style extent, so the height and the width always match.
    return FromPixels(Style(frm)->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, frm), frm);
}
long cSharedGraphicsAPI::vScrollBarWidth(QWidget* frm) {
    return FromPixels(Style(frm)->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, frm), frm);
}
long cSharedGraphicsAPI::hWindowFrameWidth(QWidget* frm) {
    // A shown window knows its real frame from the window manager; otherwise the style's estimate.
    int px = 0;
    // For a shown top-level window, the gap between its client edge and its frame edge is the real
    // border in pixels.
    if (frm && frm->isWindow() && frm->isVisible()) px = frm->geometry().left() - frm->frameGeometry().left();
    if (px <= 0) px = Style(frm)->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, frm);
    return FromPixels(px, frm);
}
long cSharedGraphicsAPI::WindowTitleHeight(QWidget* frm) {
    int px = 0;
    if (frm && frm->isWindow() && frm->isVisible())
        px = (frm->geometry().top() - frm->frameGeometry().top()) - (frm->geometry().left() - frm->frameGeometry().left());
    if (px <= 0) px = Style(frm)->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frm);
    return FromPixels(px, frm);
}
long cSharedGraphicsAPI::WindowMenuHeight(QWidget* frm) {
    // A throwaway one-menu bar gives the style's single-row menu height. frm only supplies the
    // units.
    QMenuBar bar;
    bar.addMenu(QStringLiteral("File"));
    return FromPixels(bar.sizeHint().height(), frm);
}

void cSharedGraphicsAPI::MakeNormal(long& hWnd) {
    if (QWidget* w = Find(hWnd)) {
        bool shown = w->isVisible();
        // Changing window flags hides a shown widget, so it is shown again afterwards.
        w->setWindowFlag(Qt::WindowStaysOnTopHint, false);
        if (shown) w->show();
    }
}
void cSharedGraphicsAPI::MakeTopMost(long& hWnd) {
    if (QWidget* w = Find(hWnd)) {
        bool shown = w->isVisible();
        w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        if (shown) w->show();
    }
}

void cSharedGraphicsAPI::AdjustWindowHeight(QWidget* aForm) {
    if (!aForm) return;
    // The title bar's height in twips, whatever the window's own units.
    QVariant mode = aForm->property("ScaleMode");
    // Twips are forced for the measurement, and the saved value is restored afterwards. Restoring
    // an invalid value removes the property again.
    aForm->setProperty("ScaleMode", int(vbTwips));
    long twips = WindowTitleHeight(aForm);
    aForm->setProperty("ScaleMode", mode);
    // A 300-twip title bar adds 300 − 276 = 24 twips, which is 2 pixels at 96 dpi. A 277-twip bar
    // adds 1 twip, which rounds to 0 pixels.
    if (twips >= 277) aForm->resize(aForm->width(), aForm->height() + int(TwipsToPixels(double(twips - 276), aForm)));
}

void cSharedGraphicsAPI::GetCursorPos(QPoint& pt) { pt = QCursor::pos(); }

void cSharedGraphicsAPI::MapWindowPoints(long hWndFrom, long hWndTo, QPoint* points, int count) {
    QWidget* from = Find(hWndFrom);
    QWidget* to = Find(hWndTo);
    for (int i = 0; i < count; ++i) {
        // A null source means the points are already in screen coordinates. A null target leaves
        // them in screen coordinates.
        QPoint global = from ? from->mapToGlobal(points[i]) : points[i];
        points[i] = to ? to->mapFromGlobal(global) : global;
    }
}

// ---------------------------------------------------------------- rotated pictures and text

Result<QPoint> cSharedGraphicsAPI::RotatePoint(long cx, long cy, QPoint& pt, double angle) {
    // This is a plain rotation about (cx, cy). Because y points down on screen, a positive angle
    // turns the point clockwise.
    const double dx = double(pt.x()) - double(cx), dy = double(pt.y()) - double(cy);
    const double x = std::nearbyint(std::cos(angle) * dx - std::sin(angle) * dy) + double(cx);
    const double y = std::nearbyint(std::sin(angle) * dx + std::cos(angle) * dy) + double(cy);
    constexpr double lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
    // NaN from an infinite angle also fails these tests and gives an overflow error. In that case
    // pt is left unchanged.
    if (!(x >= lo && x <= hi && y >= lo && y <= hi)) return MakeError(errs::Overflow);
    pt = QPoint(int(x), int(y));
    return pt;
}

Result<void> cSharedGraphicsAPI::RotatePictureBox(PictureBox& picSrc, PictureBox& picDest, double angle) {
    const QImage src = picSrc.Image().copy();
    const long w = src.width(), h = src.height();
    // The centre rounds half to even, so a width of 5 gives 2.5, which becomes 2.
    const long cx = long(std::nearbyint(w / 2.0)), cy = long(std::nearbyint(h / 2.0));
    // Three corners fix an affine map, and the fourth follows from them. For 100×50 at π/2 about
    // (50, 25), the corner (0, 0) lands at (75, −25).
    QPoint corners[3] = {QPoint(0, 0), QPoint(int(w), 0), QPoint(0, int(h))};
    for (QPoint& p : corners) {
        auto r = RotatePoint(cx, cy, p, angle);
        // The first overflow returns before anything is painted, so the destination is left
        // untouched.
        if (!r) return r.error();
    }
    // The source rectangle goes onto the parallelogram of the three turned corners: top left, top
    // right, bottom left.
    const QTransform t((corners[1].x() - corners[0].x()) / double(w), (corners[1].y() - corners[0].y()) / double(w),
                       (corners[2].x() - corners[0].x()) / double(h), (corners[2].y() - corners[0].y()) / double(h),
                       corners[0].x(), corners[0].y());
    {
        // The painter is scoped so that it ends before Refresh shows the surface.
        QPainter p(&picDest.Surface());
        p.setTransform(t);
        p.drawImage(QPointF(0, 0), src);
    }
    picDest.Refresh();
    return {};
}

QImage cSharedGraphicsAPI::GetScreenBitmap(bool ActiveWindow) {
    // Taken straight from the screen rather than through a Print Screen key press, so nothing on the
    // clipboard is touched.
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    // When ActiveWindow is false, or the application has no active window, the whole primary
    // screen is taken.
    QWidget* active = ActiveWindow ? QApplication::activeWindow() : nullptr;
    if (active) {
        const QRect r = active->frameGeometry();
        // Window id 0 grabs the screen itself, cropped to the active window's frame, so anything
        // overlapping that window appears in the picture.
        return screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
    }
    return screen->grabWindow(0).toImage();
}

Result<void> cSharedGraphicsAPI::SetDropdownHeight(QWidget* fForm, QComboBox* cbo, int max_extent) {
    if (!cbo) return MakeError(errs::ObjectRequired);
    // A list of eight items or fewer is left as it is.
    if (cbo->count() <= 8) return {};
    const long boxHeightPx = cbo->height();
    // The box height less 8 pixels is taken as one row's height, so a 24-pixel box gives 16-pixel
    // rows.
    const long itemHeightPx = long(std::nearbyint(double(boxHeightPx - 8)));
    const long itemHeight = long(std::nearbyint(ToUnits(double(itemHeightPx), fForm)));
    // A box 8 pixels tall gives zero here, as does a row under half a unit after rounding (16
    // pixels is about 0.17 inch). Either case returns error 11.
    if (itemHeight == 0) return RunError{11, "Division by zero"};
    const double room = double(max_extent) - ToUnits(cbo->y(), fForm) - ToUnits(boxHeightPx, fForm);
    // In twips at 96 dpi, max_extent 6000 minus a box at y 100 px (1500) and 24 px high (360)
    // leaves 4140. Rows of 240 twips give 17 by integer division. A negative room ends up as one
    // row below.
    long rows = long(std::nearbyint(room)) / itemHeight;
    // The list never asks for more rows than it has items.
    if (cbo->count() <= rows) rows = cbo->count();
    // The list shows that many rows (a drop-down always shows at least one).
    cbo->setMaxVisibleItems(int(std::max(rows, 1L)));
    return {};
}

void cSharedGraphicsAPI::DrawCenteredRotatedText(PictureBox& pic, const std::string& txt, const std::string& Fontname,
                                                 float x, float y, float angle, int font_points) {
    // This converts points to pixels at the picture's dpi: 12 points at 96 dpi gives 16 pixels.
    // The size is kept at 1 pixel or more.
    const int heightPx = int(std::nearbyint(double(font_points) * pic.logicalDpiY() / 72.0));
    QFont font(platform::FromSystemText(Fontname));
    font.setPixelSize(std::max(heightPx, 1));
    font.setWeight(QFont::Bold);
    const QString text = platform::FromSystemText(txt);
    const QFontMetricsF fm(font, &pic);
    const double w = ToUnits(fm.horizontalAdvance(text), &pic);
    // The height is not measured; it is taken as 20 twips a point, so 12 points gives 240.
    const double h = double(font_points) * 20.0;
    // Degrees become radians with the sign flipped, to match the downward y axis: 90 gives about
    // −1.5708.
    const float a = -angle * 3.14159265f / 180.0f;
    // The cell's top left: half the width back along the text and half the height back across it. The
    // cell hangs below its top edge, so turned by 90 degrees it lies to the right of the start, and the
    // start must be half a height to the left of the centre.
    const double startX = x - w * std::cos(a) / 2 + h * std::sin(a) / 2;
    // At angle 0 the start is (x − w/2, y − h/2), which is plain centring.
    const double startY = y - w * std::sin(a) / 2 - h * std::cos(a) / 2;
    // The start is stored in CurrentX and CurrentY in pixels, because the painter's translate
    // below uses them directly.
    pic.CurrentX = ToPixels(startX, &pic);
    pic.CurrentY = ToPixels(startY, &pic);
    {
        QPainter p(&pic.Surface());
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setFont(font);
        p.setPen(PictureBox::FromColour(pic.ForeColor()));
        // The start is the top left of the text cell; the text turns about it.
        p.translate(pic.CurrentX, pic.CurrentY);
        // QPainter turns positive degrees clockwise on screen, so negating the angle turns the
        // text counter-clockwise.
        p.rotate(-double(angle));
        // The baseline sits one ascent below the cell's top, which makes the translated origin the
        // cell's top left.
        p.drawText(QPointF(0, fm.ascent()), text);
    }
    // After drawing, the print position moves to the start of the next line, one font line height
    // below the start.
    pic.CurrentX = 0;
    pic.CurrentY += fm.height();
    pic.Refresh();
}
