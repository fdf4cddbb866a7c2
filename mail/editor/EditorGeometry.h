#pragma once
// Window layouts of the editor's windows are designed in twips. Each placed control keeps its twips
// rectangle, so that layout arithmetic reads the values it set (no rounding through pixels) and the
// one twips/pixels conversion of the window helpers turns them into pixels.
#include <QWidget>

namespace editor_geometry {

struct TwRect {
    long l = 0, t = 0, w = 0, h = 0;
};

TwRect Get(const QWidget* w);
void Place(QWidget* w, long l, long t, long width, long height);

namespace Tw {
long Px(long twips);
long Of(int pixels);   // pixels to twips
void SetLeft(QWidget* w, long v);
void SetTop(QWidget* w, long v);
void SetWidth(QWidget* w, long v);
void SetHeight(QWidget* w, long v);
}  // namespace Tw

}  // namespace editor_geometry
