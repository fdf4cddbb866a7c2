#pragma once
// The one QApplication of a test program, created on first use and never destroyed (shared
// instances that end after main may still touch it). Tests run on Qt's offscreen platform unless the
// runner chose another.
#include <QApplication>

namespace testing_support {
QApplication& App();
}  // namespace testing_support
