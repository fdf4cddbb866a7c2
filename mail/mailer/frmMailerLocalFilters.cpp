// Runs the local filter set again over the messages the list shows, so rules written today take
// effect on stored mail: a message the rules send elsewhere is moved there, a message whose tags
// the rules change is rewritten with them.
#include <QLabel>

#include "mail/filters/frmFilters.h"
#include "mail/filters/modMailSubsFilters.h"
#include "mail/mailer/MessageListModel.h"
#include "mail/mailer/frmMailer.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modMailSubs.h"
#include "mail/model/modSubs.h"
#include "platform/CaseBlindPath.h"
#include "platform/CodePage.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"

namespace {
constexpr const char* kModule = "frmMailer";
}

void frmMailer::ApplyLocalFilters() {
    ErrorTrap trap("ApplyLocalFilters", kModule);
    cSHAREDSubs subs;
    subs.BusyMouse();
    auto status = [this](const std::string& text) { statusPanels_[1]->setText(platform::FromSystemText(text)); };
    status("Applying local filters");
    SharedDelay().newDoEvents();

    // The folder as the run starts: a click during the run lists another one meanwhile.
    const std::string shownPath = ShownFolderDiskPath();
    frmFilters* set = modMailSubs::LocalFilterSet();
    if (!set) trap(91);   // no local filter set: nothing is judged
    // The rows as listed now: the list is filled again only at the end.
    std::vector<std::string> files;
    if (set) {
        files.reserve(size_t(listModel_->Count()));
        for (int r = 0; r < listModel_->Count(); ++r)
            if (const auto& m = listModel_->RowAt(r).msg) files.push_back(m->Filename());
    }

    for (const std::string& file : files) {
        const std::shared_ptr<clsMessage> rec = modLoadSaveMsg::ReadFullMessage(file);
        if (!rec || rec->Filename().empty()) {
            trap(53);
            continue;
        }
        const std::string tagsBefore = rec->Tags();
        set->CheckMessage(*rec, true);
        if (!rec->DestFolder().empty()) {
            const std::string dest = modSubs::FilterDestinationPath(rec->DestFolder());
            if (SameFolder(dest, shownPath)) continue;   // already where its rules want it
            // A rule may name a folder that is gone: it is made again, or the message stays.
            if (!SharedFiles().FolderExists(dest)) {
                SharedFiles().MkMissingDir(dest);
                if (!SharedFiles().FolderExists(dest)) {
                    SharedLog().AddAction("ApplyLocalFilters: no folder " + dest + " for " + file);
                    continue;
                }
            }
            const std::string target = modSubs::GetUnusedFilename(
                rec->Read(), dest, cSharedFileSubs::FileWithoutExt(cSharedFileSubs::FileOnly(file)), "eml");
            if (!SharedFiles().MoveFile(file, target)) {
                SharedLog().AddAction("ApplyLocalFilters: could not move " + file + " to " + target);
                continue;
            }
            // The counts and the cache follow the file only once it has moved; the shown folder is
            // listed again from its cache below.
            RemoveMsgFromCache(shownPath, file);
            if (!rec->Read()) {
                modMailSubs::AddToUnreadTag(dest, 1);
                modMailSubs::AddToLastMessageTag(dest, *rec);
                modMailSubs::RemoveFromUnreadTag(cSharedFileSubs::PathOnly(file), 1);
            }
            status("Moved: " + rec->Subject());
            SharedDelay().RegularDoEvents();
        } else if (rec->Tags() != tagsBefore) {
            if (modLoadSaveMsg::SaveMessage(*rec)) ChangeMessageInCacheTags(shownPath, rec->Filename(), rec->Tags());
            else SharedLog().AddAction("ApplyLocalFilters: could not save " + file);
        } else {
            status("Checked: " + rec->Subject());
            SharedDelay().RegularDoEvents();
        }
    }
    status("Finished applying filters");
    subs.NormalMouse();
    if (selectedNode_ > 0) {
        const std::string tag = nodes_[size_t(selectedNode_ - 1)].tag, key = nodes_[size_t(selectedNode_ - 1)].key;
        PopulateListView(tag, key);
    }
    RescanAllCaches();
}
