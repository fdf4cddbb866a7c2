#pragma once
// The message store the benchmarks that drive the program's windows work in: a program folder of
// their own with the native text library beside it, empty settings, the store's folders read from
// them and the log kept there.
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <string>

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

// The seals, signatures and spam reports two hosted-mail tenants put before a message's own
// fields: about 16 KB.
inline std::string TenantFields(int i) {
    std::string t;
    for (int k = 0; k < 8; ++k) {
        const std::string n = std::to_string(k);
        t += "ARC-Seal: i=" + n + "; a=rsa-sha256; s=arcselector" + std::to_string(i) + "; d=tenant.example.net; cv=pass;\r\n b=" +
             std::string(340, 'S') + "\r\n";
        t += "ARC-Message-Signature: i=" + n + "; a=rsa-sha256; c=relaxed/relaxed;\r\n b=" + std::string(340, 'M') + "\r\n";
        t += "DKIM-Signature: v=1; a=rsa-sha256; d=tenant.example.net; s=s" + n + ";\r\n b=" + std::string(340, 'D') + "\r\n";
        t += "X-Forefront-Antispam-Report: CIP:192.0.2." + n + ";CTRY:;LANG:en;SCL:1;SFV:NSPM;\r\n " + std::string(600, 'F') + "\r\n";
    }
    return t;
}

}  // namespace bench_store
