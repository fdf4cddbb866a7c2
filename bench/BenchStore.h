#pragma once
// The message store the benchmarks that drive the program's windows work in: a program folder of
// their own with the native text library beside it, empty settings, the store's folders read from
// them and the log kept there.
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "mail/model/StoreSettings.h"
#include "mail/model/modSubs.h"
#include "platform/ProgramFolder.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedLogging.h"

namespace bench_store {

inline void UseProgramFolder(const QString& path) {
    static cSHAREDSettings mainSettings, pathSettings;
    const QDir dir(path);
    QFile::copy(QStringLiteral(CORVEX_BIN_DIR "/libGlint2.so"), dir.filePath("libGlint2.so"));
    platform::SetProgramFolder(QFile::encodeName(dir.path()).toStdString());
    store_settings::SetMainStore(&mainSettings);
    store_settings::SetPathsStore(&pathSettings);
    modSubs::ReadMessageFolder();
    modSubs::ReadFilterFolder();
    modSubs::ReadDataFolder();
    SharedLog().OverrideLogFilename(QFile::encodeName(dir.filePath("log.txt")).toStdString());
}

// The same in a temporary folder of the benchmark's own, made once however often it is asked for.
inline void UseTemporaryProgramFolder() {
    static QTemporaryDir dir;
    static const bool ready = (UseProgramFolder(dir.path()), true);
    (void)ready;
}

}  // namespace bench_store
