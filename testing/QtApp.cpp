/*
 * Builds the one QApplication on first call and keeps it in a function-local static. argc and argv
 * are static because QApplication needs them valid for as long as it lives.
 */
#include "testing/QtApp.h"

namespace testing_support {

QApplication& App() {
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "Corvex";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

}  // namespace testing_support
