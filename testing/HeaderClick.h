#pragma once
// A real left click on a list's column header: press and release in the middle of the section,
// delivered to the header's viewport as the mouse would deliver them.
#include <QCoreApplication>
#include <QHeaderView>
#include <QMouseEvent>

namespace testing_support {

inline void ClickHeader(QHeaderView* header, int section) {
    QWidget* viewport = header->viewport();
    const QPointF at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2.0,
                     viewport->height() / 2.0);
    const QPointF global = viewport->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &release);
}

}  // namespace testing_support
