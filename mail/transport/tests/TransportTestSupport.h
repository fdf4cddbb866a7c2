#pragma once
// Transport tests run an event loop, and each test has its own program folder with the native text
// library beside it, as the program finds it at run time.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <functional>
#include <memory>
#include <string>

#include "testing/RunUntil.h"
#include "testing/TempFolder.h"

namespace transport_testing {

inline QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "transport-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

class ProgramFolder : public testing_support::TempFolder {
public:
    ProgramFolder() : testing_support::TempFolder(true) {
        App();
        QFile::copy(QStringLiteral(CORVEX_BIN_DIR "/libGlint2.so"), QString::fromStdString(file("libGlint2.so")));
    }
};

using testing_support::RunUntil;

}  // namespace transport_testing
