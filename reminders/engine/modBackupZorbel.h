#pragma once
// Backups of the component's data files into one zip archive a weekday and kind in the Autobackups
// folder beside the component ("Mon Autobackup.zip", "Fri Manual.zip"), so they rotate over a week.
#include <string>

namespace modBackupZorbel {
// True when the archive was built.
bool BackupDataToZip(const std::string& kind);
// The archive a backup of this kind made now would write.
std::string BackupZipName(const std::string& kind);
}  // namespace modBackupZorbel
