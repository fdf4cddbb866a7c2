#include "shared/ui/cSharedGraphicsAPI.h"

#include <QApplication>
#include <QCursor>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <cmath>

cSharedGraphicsAPI& SharedGraphics() {
    static cSharedGraphicsAPI g;
    return g;
}

namespace {
QWidget* Find(long hWnd) { return hWnd == 0 ? nullptr : QWidget::find(WId(hWnd)); }
double Dpi(const QWidget* w) {
    if (w) return w->logicalDpiY() > 0 ? w->logicalDpiY() : 96.0;
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchY() : 96.0;
}
QStyle* Style(QWidget* w) { return w ? w->style() : QApplication::style(); }
}  // namespace

double cSharedGraphicsAPI::TwipsPerPixel(const QWidget* w) { return 1440.0 / Dpi(w); }
long cSharedGraphicsAPI::PixelsToTwips(double pixels, const QWidget* w) {
    return long(std::nearbyint(pixels * TwipsPerPixel(w)));
}
long cSharedGraphicsAPI::TwipsToPixels(double twips, const QWidget* w) {
    return long(std::nearbyint(twips / TwipsPerPixel(w)));
}

int cSharedGraphicsAPI::WindowScaleMode(const QWidget* w) {
    QVariant v = w ? w->property("ScaleMode") : QVariant();
    return v.isValid() ? v.toInt() : vbTwips;
}

long cSharedGraphicsAPI::FromPixels(double pixels, const QWidget* w) {
    double inches = pixels / Dpi(w);
    double v;
    switch (WindowScaleMode(w)) {
    case vbPixels: v = pixels; break;
    case vbPoints: v = inches * 72.0; break;
    case vbInches: v = inches; break;
    case vbMillimeters: v = inches * 25.4; break;
    case vbCentimeters: v = inches * 2.54; break;
    default: v = inches * 1440.0; break;
    }
    return long(std::nearbyint(v));
}

void cSharedGraphicsAPI::LockWindowUpdate(long hWnd) {
    // One window at a time can be locked, as with the system's own lock.
    static QPointer<QWidget> locked;
    if (locked) locked->setUpdatesEnabled(true);
    locked = Find(hWnd);
    if (locked) locked->setUpdatesEnabled(false);
}

long cSharedGraphicsAPI::hScrollBarHeight(QWidget* frm) {
    return FromPixels(Style(frm)->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, frm), frm);
}
long cSharedGraphicsAPI::vScrollBarWidth(QWidget* frm) {
    return FromPixels(Style(frm)->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, frm), frm);
}
long cSharedGraphicsAPI::hWindowFrameWidth(QWidget* frm) {
    // A shown window knows its real frame from the window manager; otherwise the style's estimate.
    int px = 0;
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
    QMenuBar bar;
    bar.addMenu(QStringLiteral("File"));
    return FromPixels(bar.sizeHint().height(), frm);
}

void cSharedGraphicsAPI::MakeNormal(long& hWnd) {
    if (QWidget* w = Find(hWnd)) {
        bool shown = w->isVisible();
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
    aForm->setProperty("ScaleMode", int(vbTwips));
    long twips = WindowTitleHeight(aForm);
    aForm->setProperty("ScaleMode", mode);
    if (twips >= 277) aForm->resize(aForm->width(), aForm->height() + int(TwipsToPixels(double(twips - 276), aForm)));
}

void cSharedGraphicsAPI::GetCursorPos(QPoint& pt) { pt = QCursor::pos(); }

void cSharedGraphicsAPI::MapWindowPoints(long hWndFrom, long hWndTo, QPoint* points, int count) {
    QWidget* from = Find(hWndFrom);
    QWidget* to = Find(hWndTo);
    for (int i = 0; i < count; ++i) {
        QPoint global = from ? from->mapToGlobal(points[i]) : points[i];
        points[i] = to ? to->mapFromGlobal(global) : global;
    }
}
