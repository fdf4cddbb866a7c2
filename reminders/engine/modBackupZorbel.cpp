/*
 * Builds one zip archive of the component's data files. BackupFolder uses the data folder, or the
 * runtime path while none is set. BackupZipName adds the short weekday name and the kind, so a
 * later backup of the same kind on the same weekday gets the same archive name. BackupDataToZip
 * creates the folder and gathers the candidate files. It then writes the log to disk, adds every
 * candidate that exists and reports whether the archive was built.
 */
#include "reminders/engine/modBackupZorbel.h"

#include <vector>

#include "platform/Clock.h"
#include "reminders/engine/modZorbel.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDZipFiles.h"
#include "shared/cSharedDateSubs.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"

namespace modBackupZorbel {

std::string BackupFolder() {
    // DataFolder stays empty until Main has resolved it, so before that the runtime path takes its
    // place.
    const std::string data = modZorbel::DataFolder().empty() ? modZorbel::RuntimePath() : modZorbel::DataFolder();
    return SharedFiles().AddSlashIfMissing(data) + "Autobackups";
}

std::string BackupZipName(const std::string& kind) {
    // The abbreviated day name in the shared date locale, e.g. "Mon", which with kind "Autobackup"
    // gives "Mon Autobackup.zip".
    const QString day = SharedDates().Locale().toString(platform::Now().date(), QStringLiteral("ddd"));
    return SharedFiles().AddSlashIfMissing(BackupFolder()) + day.toUtf8().toStdString() + " " + kind + ".zip";
}

bool BackupDataToZip(const std::string& kind) {
    ErrorTrap trap("BackupDataToZip", "modBackupZorbel");
    auto& files = SharedFiles();
    const std::string folder = BackupFolder();
    files.MkMissingDir(folder);
    if (!files.FolderExists(folder)) trap(RunError{errs::PathNotFound, "Cannot create the backup folder " + folder});
    const std::string zipName = BackupZipName(kind);

    cSHAREDZipFiles zip;
    zip.Setup();
    zip.setZipFileName(zipName);

    std::vector<std::string> wanted;
    DbPtr local = modZorbel::LocalDB();
    DbPtr expired = modZorbel::ExpiredDB();
    // A missing store is reported through the trap; the checks below then add a store's files only
    // when that store exists.
    if (!local || !expired) trap(RunError{errs::ObjectRequired, "The event stores are not loaded"});
    if (local) wanted.push_back(local->DBFilename());
    if (expired) wanted.push_back(expired->DBFilename());
    wanted.push_back(modZorbel::SettingsFile());
    wanted.push_back(SharedLog().CurrentLogFilename());
    // The task list is located from the Datapath setting itself, falling back to the runtime path,
    // not from the resolved data folder.
    const std::string data = modZorbel::Settings().sGet("Datapath", Variant(modZorbel::RuntimePath())).toString();
    wanted.push_back(files.AddSlashIfMissing(data) + "tasklist.xml");
    if (local) wanted.push_back(cSharedFileSubs::FileWithoutExt(local->DBFilename()) + ".dat");
    if (expired) wanted.push_back(cSharedFileSubs::FileWithoutExt(expired->DBFilename()) + ".dat");

    // The log has to be on disk before it is copied, and a data file that does not exist (no task list
    // yet, no legacy files) is simply not part of this backup rather than the end of it.
    SharedLog().WriteActionsToLog();
    int listed = 0;
    for (const std::string& file : wanted) {
        if (file.empty() || !files.FileExists(file)) continue;
        auto added = zip.AddFile(file);
        if (!added)
            trap(added.error());
        else
            ++listed;
    }

    // When no file was added MakeZipFile is not run and -1 stands for failure; only a return of 0
    // counts as success.
    const long code = listed > 0 ? zip.MakeZipFile() : -1;
    if (code == 0) {
        SharedLog().LogEvent("Backup to " + zipName + " complete");
        return true;
    }
    SharedLog().LogEvent("Backup to " + zipName + " failed");
    return false;
}

}  // namespace modBackupZorbel
