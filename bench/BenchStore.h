#pragma once
// The message store the benchmarks that drive the program's windows work in: a program folder of
// their own with the native text library beside it, empty settings, the store's folders read from
// them and the log kept there.
#include <QDir>
#include <QFile>
#include <QString>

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

}  // namespace bench_store
