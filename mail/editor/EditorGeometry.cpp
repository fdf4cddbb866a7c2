/*
 * Places widgets in twips. Each placed widget keeps its twips rectangle as a QRect dynamic
 * property, and its pixel geometry is worked out from that rectangle on every change. Get reads
 * the property back, so a read after Place or a setter returns exactly the twips written. A widget
 * never placed here is measured from its pixel geometry instead. The one-field setters read the
 * rectangle, change one field and apply the whole rectangle again.
 */
#include "mail/editor/EditorGeometry.h"

#include <QVariant>

#include "shared/ui/cSharedGraphicsAPI.h"

namespace editor_geometry {

namespace {
constexpr const char* kProp = "twipsRect";
void Apply(QWidget* w, const TwRect& r) {
    // The twips are narrowed to int to fit a QRect and stored before the pixel size is clamped, so
    // the property keeps the unclamped values.
    w->setProperty(kProp, QVariant::fromValue(QRect(int(r.l), int(r.t), int(r.w), int(r.h))));
    // A negative size (a very small window) is refused by the control; the step is passed over.
    w->setGeometry(int(Tw::Px(r.l)), int(Tw::Px(r.t)), int(std::max(0L, Tw::Px(r.w))), int(std::max(0L, Tw::Px(r.h))));
}
}  // namespace

TwRect Get(const QWidget* w) {
    const QVariant v = w->property(kProp);
    // Without the property, the pixels are turned into twips, so the result carries that
    // conversion's rounding.
    if (v.isValid()) {
        const QRect r = v.toRect();
        return {r.x(), r.y(), r.width(), r.height()};
    }
    const QRect g = w->geometry();
    return {Tw::Of(g.x()), Tw::Of(g.y()), Tw::Of(g.width()), Tw::Of(g.height())};
}

void Place(QWidget* w, long l, long t, long width, long height) { Apply(w, {l, t, width, height}); }

namespace Tw {
long Px(long twips) { return cSharedGraphicsAPI::TwipsToPixels(double(twips)); }
long Of(int pixels) { return cSharedGraphicsAPI::PixelsToTwips(double(pixels)); }
namespace {
void SetField(QWidget* w, long TwRect::*field, long v) {
    // The other three fields keep their values: SetWidth(w, 1440) on {100, 200, 500, 300} applies
    // {100, 200, 1440, 300}.
    TwRect r = Get(w);
    r.*field = v;
    Apply(w, r);
}
}  // namespace
void SetLeft(QWidget* w, long v) { SetField(w, &TwRect::l, v); }
void SetTop(QWidget* w, long v) { SetField(w, &TwRect::t, v); }
void SetWidth(QWidget* w, long v) { SetField(w, &TwRect::w, v); }
void SetHeight(QWidget* w, long v) { SetField(w, &TwRect::h, v); }
}  // namespace Tw

}  // namespace editor_geometry
