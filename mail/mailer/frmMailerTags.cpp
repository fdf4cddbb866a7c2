// Message tags: replacing the tags of the message with the focus, adding tags to every selected
// message. The file is written first, then the folder's cache; a cancelled question changes nothing.
#include <QTreeView>

#include "mail/mailer/MessageListModel.h"
#include "mail/mailer/frmMailer.h"
#include "mail/model/clsMailer.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "platform/InputBoxOrCancel.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/ui/cSharedLang.h"

namespace {
constexpr const char* kModule = "frmMailer";
// The prompt is passed through GetTranslation, so this English text also serves as the translation
// key.
constexpr const char* kTagsPrompt = "Specify tags (comma separated)";
}  // namespace

// Acts only on the row with the focus, not on the whole selection. The headers are read again from
// the file, so the box starts with the tags on disk rather than those of the list's record.
// Failing to read the file traps error 53 and ends without asking.
void frmMailer::ChangeSelectedMsgTags() {
    ErrorTrap trap("ChangeSelectedMsgTags", kModule);
    const QModelIndex cur = ListView1->currentIndex();
    // The row is checked against the model's count, because the current index can point past the
    // last row after the list shrinks. A row without a message record is skipped.
    if (!cur.isValid() || cur.row() >= listModel_->Count() || !listModel_->RowAt(cur.row()).msg) return;
    const std::string file = listModel_->RowAt(cur.row()).msg->Filename();
    const std::shared_ptr<clsMessage> rec = modLoadSaveMsg::ReadMessageHeaders(file);
    if (!rec || rec->Filename().empty()) {
        trap(53);
        return;
    }
    const std::optional<std::string> answer = platform::InputBoxOrCancel(
        SharedLang().GetTranslation(kTagsPrompt), SharedLang().GetTranslation("Edit message tags"), rec->Tags(), this);
    // A cancelled box keeps the tags; only an empty answer clears them.
    if (!answer || *answer == rec->Tags()) return;
    // The file and the folder cache are updated first. The list's own record is then given the
    // same tags, so the row shows them without a new listing.
    SetMessageTags(ShownFolderDiskPath(), file, *answer);
    if (cMailer) cMailer->AddToSeenTags(*answer);
    if (const auto& shown = listModel_->RowAt(cur.row()).msg) shown->setTags(*answer);
    ListView1->viewport()->update();
    MessagePreview();
    // The tag combo is refilled because AddToSeenTags may have added new tags.
    FillTagCombo();
    cSHAREDSubs().NormalMouse();
}

// A cancelled or empty answer does nothing. Otherwise every selected row with a message has the
// answer appended to its file's tags through AddMessageTags.
void frmMailer::AddTagsToSelectedMsgs() {
    ErrorTrap trap("AddTagsToSelectedMsgs", kModule);
    const std::string folder = ShownFolderDiskPath();
    const std::optional<std::string> answer = platform::InputBoxOrCancel(
        SharedLang().GetTranslation(kTagsPrompt), SharedLang().GetTranslation("Tags to add"), {}, this);
    if (!answer || answer->empty()) return;
    cSHAREDSubs subs;
    subs.BusyMouse();
    for (int r : SelectedRows()) {
        const std::shared_ptr<clsMessage>& shown = listModel_->RowAt(r).msg;
        if (!shown) continue;
        AddMessageTags(folder, shown->Filename(), *answer);
        // The row's record follows what the file now says.
        const std::shared_ptr<clsMessage> now = modLoadSaveMsg::ReadMessageHeaders(shown->Filename());
        // A message that AddMessageTags left alone, because it already held one of the tags, just
        // reloads its current tags here.
        if (now && !now->Filename().empty()) shown->setTags(now->Tags());
    }
    // The answer is added to the seen tags once for the whole run, not once for each message.
    if (cMailer) cMailer->AddToSeenTags(*answer);
    FillTagCombo();
    ListView1->viewport()->update();
    MessagePreview();
    subs.NormalMouse();
}

void frmMailer::AddMessageTags(const std::string& Folder, const std::string& File, const std::string& AddedTags) {
    ErrorTrap trap("AddMessageTags", kModule);
    // The full message is read, not just its headers, because the whole record is written back by
    // SaveMessage.
    const std::shared_ptr<clsMessage> rec = modLoadSaveMsg::ReadFullMessage(File);
    if (!rec || rec->Filename().empty()) {
        trap(53);
        return;
    }
    // Nothing is added when any one of the new items is there already (a part of a tag counts).
    if (rec->TagsPresent(AddedTags)) return;
    const std::string before = rec->Tags();
    // The new tags are appended after a comma. For example, "work" plus "urgent" becomes
    // "work,urgent".
    rec->setTags(before + "," + AddedTags);
    // When saving fails, the cache is left untouched, so it never shows tags the file does not
    // hold.
    if (!modLoadSaveMsg::SaveMessage(*rec)) {
        SharedLog().AddAction("AddMessageTags: could not save " + rec->Filename());
        return;
    }
    ChangeMessageInCacheTags(Folder, rec->Filename(), rec->Tags());
}

// Replaces the tags outright. The file is written only when the tags differ, but the cache is
// updated in either case.
void frmMailer::SetMessageTags(const std::string& Folder, const std::string& File, const std::string& NewTags) {
    ErrorTrap trap("SetMessageTags", kModule);
    const std::shared_ptr<clsMessage> rec = modLoadSaveMsg::ReadFullMessage(File);
    if (!rec || rec->Filename().empty()) {
        trap(53);
        return;
    }
    if (NewTags != rec->Tags()) {
        rec->setTags(NewTags);
        if (!modLoadSaveMsg::SaveMessage(*rec)) {
            SharedLog().AddAction("SetMessageTags: could not save " + rec->Filename());
            return;
        }
    }
    // This runs even when the file was unchanged, so the cache always ends up matching the tags
    // read from the file.
    ChangeMessageInCacheTags(Folder, rec->Filename(), rec->Tags());
}
