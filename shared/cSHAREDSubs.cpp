/*
 * Turns a version text into three numbers joined by points, and keeps one process-wide pointer
 * value that the busy and normal helpers set through SetPointer. SetPointer records the value
 * first, so MousePointer reports it even when no GUI application exists. It mirrors the value in
 * Qt's override cursor only under a QGuiApplication, and then always calls the delay helper's
 * RegularDoEvents.
 */
#include "shared/cSHAREDSubs.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QStringList>

#ifndef CORVEX_VERSION
#define CORVEX_VERSION "0.0.0"
#endif

namespace {
// A function-local static, so the value is vbDefault on first use whatever the order of static
// initialisation.
int& CurrentPointer() {
    static int pointer = cSHAREDSubs::vbDefault;
    return pointer;
}
}  // namespace

std::string cSHAREDSubs::VersionText(const std::string& version) {
    QStringList parts = QString::fromStdString(version).split(QLatin1Char('.'));
    long n[3] = {0, 0, 0};
    for (int i = 0; i < 3 && i < parts.size(); ++i) {
        QString digits;
        // Only the leading digits of a part count: "15-beta" gives 15, and a part starting with a
        // non-digit gives empty text, which toLong reads as 0.
        for (QChar c : parts[i]) {
            if (!c.isDigit()) break;
            digits += c;
        }
        n[i] = digits.toLong();
    }
    return std::to_string(n[0]) + "." + std::to_string(n[1]) + "." + std::to_string(n[2]);
}

std::string cSHAREDSubs::AppVersion() {
    // With no application object, or one with no version set, the build-time CORVEX_VERSION is
    // used.
    QString v = QCoreApplication::instance() ? QCoreApplication::applicationVersion() : QString();
    return VersionText(v.isEmpty() ? std::string(CORVEX_VERSION) : v.toStdString());
}

int cSHAREDSubs::MousePointer() { return CurrentPointer(); }

void cSHAREDSubs::SetPointer(int pointer) {
    CurrentPointer() = pointer;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Qt keeps a stack of override cursors, so restoring until none is left returns to the
        // normal cursor however many were pushed.
        if (pointer == vbDefault) {
            while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
        } else {
            // Any value other than vbHourglass, vbArrowHourglass included, shows Qt::BusyCursor.
            QCursor cursor(pointer == vbHourglass ? Qt::WaitCursor : Qt::BusyCursor);
            // Changing the top cursor rather than pushing another keeps repeated busy calls from
            // piling up the stack.
            if (QGuiApplication::overrideCursor())
                QGuiApplication::changeOverrideCursor(cursor);
            else
                QGuiApplication::setOverrideCursor(cursor);
        }
    }
    delay_.RegularDoEvents();
}

void cSHAREDSubs::BusyMouse() { SetPointer(vbHourglass); }
void cSHAREDSubs::BusyBGmouse() { SetPointer(vbArrowHourglass); }
void cSHAREDSubs::NormalMouse() { SetPointer(vbDefault); }
