#include "shared/ui/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace window_placement {

namespace {

// The frame the window manager puts around the window; before the window is framed for the first
// time, the title bar and borders the style expects.
QMargins FrameOf(const QWidget* window) {
    const QRect inner = window->geometry(), outer = window->frameGeometry();
    if (outer != inner)
        return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                        outer.bottom() - inner.bottom());
    const int border = std::max(1, window->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window));
    const int title = std::max(24, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window));
    return QMargins(border, title, border, border);
}

QScreen* ScreenFor(const QWidget* window) {
    if (const QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
        owner && owner->isVisible() && owner->screen())
        return owner->screen();
    if (QScreen* s = QGuiApplication::screenAt(window->geometry().center())) return s;
    return QGuiApplication::primaryScreen();
}

bool Fits(const QWidget* window) {
    if (!window->isWindow()) return false;
    const Qt::WindowType type = window->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop) return false;
    return !(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

class Watcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Show && watched->isWidgetType())
            if (auto* w = static_cast<QWidget*>(watched); Fits(w)) FitOnScreen(w);
        return false;
    }
};

}  // namespace

void FitOnScreen(QWidget* window) {
    if (!window || !Fits(window)) return;
    QScreen* screen = ScreenFor(window);
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = FrameOf(window);
    QRect inner = window->geometry();
    const int roomW = area.width() - frame.left() - frame.right();
    const int roomH = area.height() - frame.top() - frame.bottom();
    if (inner.width() > roomW || inner.height() > roomH)
        inner.setSize(QSize(std::min(inner.width(), roomW), std::min(inner.height(), roomH))
                          .expandedTo(window->minimumSize().boundedTo(QSize(roomW, roomH))));
    const int x = std::clamp(inner.left(), area.left() + frame.left(), area.right() + 1 - frame.right() - inner.width());
    const int y = std::clamp(inner.top(), area.top() + frame.top(), area.bottom() + 1 - frame.bottom() - inner.height());
    inner.moveTopLeft(QPoint(x, y));
    if (inner != window->geometry()) window->setGeometry(inner);
}

void CentreOnOwner(QWidget* window) {
    if (!window || !Fits(window)) return;
    const QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (owner && (!owner->isVisible() || owner->isMinimized())) owner = nullptr;
    QScreen* screen = ScreenFor(window);
    if (!screen) return;
    if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
    const QMargins frame = FrameOf(window);
    QRect outer = QRect(QPoint(), window->size()).marginsAdded(frame);
    outer.moveCenter(owner ? owner->frameGeometry().center() : screen->availableGeometry().center());
    window->setGeometry(QRect(outer.topLeft() + QPoint(frame.left(), frame.top()), window->size()));
    FitOnScreen(window);
}

void KeepWindowsOnScreen() {
    static Watcher* watcher = nullptr;
    if (watcher || !qApp) return;
    watcher = new Watcher(qApp);
    qApp->installEventFilter(watcher);
}

}  // namespace window_placement
