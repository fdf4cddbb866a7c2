#pragma once
// Backups of the component's data files into one zip archive a weekday and kind in the Autobackups
// folder of the data folder ("Mon Autobackup.zip", "Fri Manual.zip"), so they rotate over a week.
#include <string>

namespace modBackupZorbel {
// True when the archive was built.
bool BackupDataToZip(const std::string& kind);
// The folder the archives go to: "Autobackups" in the data folder, which the user can always write.
std::string BackupFolder();
// The archive a backup of this kind made now would write.
std::string BackupZipName(const std::string& kind);
}  // namespace modBackupZorbel
