#include "mail/shell/ProgramLeftovers.h"

#include "platform/CaseBlindPath.h"
#include "shared/ErrorTrap.h"
#include "shared/cSharedLogging.h"

namespace program_leftovers {

namespace {
constexpr const char* kModule = "frmMain";
constexpr const char* kProcedure = "ClearProgramLeftovers";
}  // namespace

const std::vector<std::string>& OwnFiles() {
    static const std::vector<std::string> files = {
        // The program folder: settings, the downloads the server has not confirmed, the relay's note,
        // the servers that took an encrypted connection, the component registration.
        "Corvex.ini", "Paths.ini", "Pop3Unconfirmed*.txt", "instance.relay", "EncryptedServers.txt", "Components.reg",
        // The data folder: folder lists, kept messages, contacts, macros, the reminders' files.
        "folderlist.ini", "foldernames.ini", "KeptMessages.txt", "contacts.txt", "macros.txt", "Zorbel.ini",
        "Events.xml", "Expired.xml", "tasklist.xml", "EventWavs.ini",
        // The filter folder: lists, rules and the spam word tables.
        "Ignore.txt", "Blocked.txt", "BlockedDomains.txt", "BlockedRecipDomains.txt", "BlockedRecip.txt", "Rules.txt",
        "LocalRules.txt", "HashTable.dat", "HashGood.dat", "HashBad.dat", "BlacklistedWords.txt"};
    return files;
}

void Sweep(const std::string& Folder, bool OnlyWriter) {
    ErrorTrap trap(kProcedure, kModule);
    Result<platform::LeftoverSweep> swept = platform::ClearStaleReplacementsOf(Folder, OwnFiles(), OnlyWriter);
    if (!swept) {
        trap(swept.error());
        return;
    }
    cSharedLogging& log = SharedLog();
    for (const std::string& name : swept.value().restored)
        log.AddAction("A file left half-done by a stopped program was kept as " + Folder + "/" + name, kProcedure,
                      kModule);
    // Written in full, but a file took its name meanwhile: neither is thrown away.
    for (const auto& [leftover, taken] : swept.value().displaced)
        log.AddAction("A copy of " + Folder + "/" + taken + " left whole by a stopped program stays as " + Folder +
                          "/" + leftover + ", since " + taken + " holds another one",
                      kProcedure, kModule);
    for (const std::string& name : swept.value().cut)
        log.AddAction("A copy of " + Folder + "/" + name + " cut off by a stopped program was removed", kProcedure,
                      kModule);
}

}  // namespace program_leftovers
