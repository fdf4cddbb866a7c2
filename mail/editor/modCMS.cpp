/*
 * Keeps the support-ticket store's paths, its settings object and its text files. Every path is
 * built from CMSFolder, so a changed filter folder moves them all on the next call. InitCMS makes
 * the folders, creates the single settings object and loads settings.ini; SaveCMSSettings writes
 * it back. Files are appended by reading the old text and writing a complete new file. The sender
 * texts prefer the store's own setting and fall back to the first account that has a reply
 * address.
 */
#include "mail/editor/modCMS.h"

#include <memory>

#include "mail/model/StoreSettings.h"
#include "mail/model/modMailSubs.h"
#include "mail/model/modSubs.h"
#include "platform/ProgramFolder.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedFileSubs.h"

namespace modCMS {
namespace {
std::unique_ptr<cSHAREDSettings>& Store() {
    // The holder is allocated and never freed, so the settings object is not destroyed while the
    // program exits.
    static auto* store = new std::unique_ptr<cSHAREDSettings>;
    return *store;
}

void MakeFolders() {
    cSharedFileSubs& files = SharedFiles();
    // The store folder comes first, ahead of the three folders inside it.
    for (const std::string& f : {CMSFolder(), TicketsFolder(), DescFolder(), CommentsFolder()}) files.MkMissingDir(f);
}

std::string AccountText(const char* key) {
    const int n = modMailSubs::FirstAccountWithReplyAddress();
    if (n < 0) return {};
    // The account number ends the key: "REPLYADDRESS" for account 2 reads "REPLYADDRESS2". When no
    // account has a reply address (n < 0), the result is empty.
    return store_settings::MainStore().RetrieveSetting(key + std::to_string(n), std::string()).toString();
}
}  // namespace

std::string CMSFolder() {
    std::string base = modSubs::FilterFolderPath.empty() ? platform::ProgramFolder() : modSubs::FilterFolderPath;
    while (base.size() > 1 && (base.back() == '/' || base.back() == '\\')) base.pop_back();
    return base + "/CMS";
}
std::string TicketsFolder() { return CMSFolder() + "/Tickets"; }
std::string DescFolder() { return CMSFolder() + "/Desc"; }
std::string CommentsFolder() { return CMSFolder() + "/Comments"; }
std::string TicketListFile() { return CMSFolder() + "/Tickets.txt"; }
std::string SettingsFile() { return CMSFolder() + "/settings.ini"; }
std::string TicketFilePath(const std::string& N) { return TicketsFolder() + "/ticket_" + N + ".txt"; }
std::string DescFilePath(const std::string& N) { return DescFolder() + "/desc_" + N + ".txt"; }
std::string CommentFilePath(const std::string& N) { return CommentsFolder() + "/comment_" + N + ".txt"; }
std::string StoreFile(const std::string& Name) { return CMSFolder() + "/" + Name; }

void InitCMS() {
    // All four folders, every time: a ticket can be stored before the settings window was ever
    // confirmed, and the filter folder may have moved since the last call.
    MakeFolders();
    // The object is made only once; later calls reload settings.ini into the same object.
    if (!Store()) Store() = std::make_unique<cSHAREDSettings>();
    Store()->LoadSettings(SettingsFile());
}

bool SaveCMSSettings() {
    if (!Store()) return false;
    const bool saved = Store()->SaveSettings(SettingsFile());
    // The result is the save's alone; making the folders does not change it.
    MakeFolders();
    return saved;
}

cSHAREDSettings& CMSSettings() {
    // Creating the object here also makes CMSInitialised true, even when InitCMS has not run.
    if (!Store()) Store() = std::make_unique<cSHAREDSettings>();
    return *Store();
}

bool CMSInitialised() { return Store() != nullptr; }

Result<void> AppendWhole(const std::string& Path, std::string_view Text) {
    // A fresh object per call, so LastError reports only this call's failure.
    cSharedFileSubs files;
    std::string old;
    // A file that does not exist yet counts as empty text.
    if (files.FileExists(Path) && !files.LoadTextFile(Path, old))
        return files.LastError().number ? files.LastError() : MakeError(errs::PathFileAccess);
    old.append(Text);
    if (!files.WriteTextFile(Path, old))
        return files.LastError().number ? files.LastError() : MakeError(errs::PathFileAccess);
    return {};
}

Result<void> AddToTicketList(const std::string& TicketPath) {
    // Only the file name goes into the list: "…/Tickets/ticket_7.txt" adds "ticket_7.txt" followed
    // by CR LF.
    return AppendWhole(TicketListFile(), cSharedFileSubs::FileOnly(TicketPath) + "\r\n");
}

namespace {
// The ticket store's own setting, else the sending account's.
std::string StoreTextOr(const char* key, const char* accountKey) {
    if (Store()) {
        std::string v = Store()->RetrieveSetting(key, std::string()).toString();
        // An empty store value counts as unset and falls through to the account's value.
        if (!v.empty()) return v;
    }
    return AccountText(accountKey);
}
}  // namespace

std::string ReturnEmail() { return StoreTextOr("ReturnEmail", "REPLYADDRESS"); }
std::string SenderName() { return StoreTextOr("SenderName", "DISPLAYNAME"); }

}  // namespace modCMS
