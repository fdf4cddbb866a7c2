// The windows' operations on the event stores.
#include <QListWidget>

#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "reminders/engine/EventEditor.h"
#include "reminders/engine/clsReminder.h"
#include "reminders/engine/modShared.h"
#include "reminders/engine/modZorbel.h"
#include "shared/ErrorTrap.h"
#include "shared/cSharedLogging.h"

namespace {

constexpr const char* kModule = "modShared";

// A function-local static, so the factory exists whatever the start-up order; it stays empty until
// SetEventEditorFactory is called.
zorbel::EventEditorFactory& EditorFactory() {
    static zorbel::EventEditorFactory factory;
    return factory;
}

bool Networked() { return modZorbel::Settings().sGet("Networked", Variant(false)).toBool(); }
// Unlike OwnerSetting this supplies a default, so the ownership checks compare against "Not Set"
// when no owner is stored.
std::string OwnerOrNotSet() { return modZorbel::Settings().sGet("Owner", Variant("Not Set")).toString(); }

RunError NoStore() { return RunError{errs::ObjectRequired, "The event stores are not loaded"}; }

// The target store takes an object of its own when an event comes from the expired store, so the
// deletion mark set there never reaches it.
EventPtr IntoLocal(const EventPtr& e, bool fromExpired) { return fromExpired ? e->Clone() : e; }

}  // namespace

namespace zorbel {
void SetEventEditorFactory(EventEditorFactory factory) { EditorFactory() = std::move(factory); }
// Null when no factory was set; EditEvent and AddEvent turn that into an ObjectRequired error.
std::unique_ptr<IEventEditor> NewEventEditor() { return EditorFactory() ? EditorFactory()() : nullptr; }
}  // namespace zorbel

namespace modShared {

void DeleteExpiredEvent(const std::string& IDCode) {
    ErrorTrap trap("DeleteExpiredEvent", kModule);
    DbPtr expired = modZorbel::ExpiredDB();
    if (!expired) return trap(NoStore());
    // A code the expired store does not hold is ignored without any report.
    if (expired->ReadEvent(IDCode)) expired->DeleteRecord(IDCode);
}

void DeleteEvent(const std::string& IDCode) {
    ErrorTrap trap("DeleteEvent", kModule);
    DbPtr local = modZorbel::LocalDB();
    if (!local) return trap(NoStore());
    EventPtr e = local->ReadEvent(IDCode);
    if (!e) return;
    // Ownership is checked only in networked mode, and by exact text, unlike the case-blind
    // StringsEqual that PushSharedEvents uses.
    if (Networked() && e->Owner() != OwnerOrNotSet()) {
        platform::MsgBox("You're not the owner of this event.  Only " + e->Owner() + " can delete it.",
                         platform::vbOKOnly, "Zorbel2");
        return;
    }
    local->DeleteRecord(IDCode);
}

Result<void> PushEvent(const std::string& IDCode, bool FromExpired) {
    DbPtr local = modZorbel::LocalDB();
    DbPtr expired = modZorbel::ExpiredDB();
    if (!local || !expired) return NoStore();
    EventPtr e = (FromExpired ? expired : local)->ReadEvent(IDCode);
    if (!e) {
        SharedLog().LogEvent("Unable to push event with ID " + IDCode + ". Not found in database.");
        return {};
    }
    // The next occurrence is sought from DueDate() + 1, so the current occurrence itself is passed
    // over.
    e->CalcNextAfterDate(e->DueDate() + 1);
    // The local store is saved before the expired record is removed, so a failure between the two
    // leaves the event in both stores rather than in neither.
    local->StoreRecord(IntoLocal(e, FromExpired), false);
    local->SaveDB();
    expired->DeleteRecord(IDCode);
    expired->SaveDB();
    return {};
}

Result<bool> EditEvent(const std::string& IDCode, bool FromExpired, bool PickShareMode) {
    DbPtr local = modZorbel::LocalDB();
    DbPtr expired = modZorbel::ExpiredDB();
    if (!local || !expired) return NoStore();
    EventPtr e = (FromExpired ? expired : local)->ReadEvent(IDCode);
    if (!e) return RunError{errs::InvalidCall, "No event with the code " + IDCode + " to edit"};
    std::unique_ptr<zorbel::IEventEditor> editor = zorbel::NewEventEditor();
    if (!editor) return RunError{errs::ObjectRequired, "The event editor is not available"};
    editor->EventData = e;
    // Events taken from the expired store are exempt from the ownership check.
    if (Networked() && !FromExpired && e->Owner() != OwnerOrNotSet()) {
        platform::MsgBox("You're not the owner of this event.  Only " + e->Owner() + " can edit it",
                         platform::vbOKOnly, "Zorbel2");
        return false;
    }
    editor->Editing = true;
    if (PickShareMode) editor->ConvertToPickShareMode();
    editor->ShowModal();
    // A cancelled dialog leaves both stores as they were and yields false.
    if (!editor->SaveData) return false;
    EventPtr data = editor->EventData;
    // Due date and days left are recomputed from what the dialog stored before the record is
    // written.
    data->CalcNextDueDate();
    data->CalcDaysLeft();
    local->StoreRecord(IntoLocal(data, FromExpired), false);
    local->SaveDB();
    if (FromExpired) {
        expired->DeleteRecord(IDCode);
        expired->SaveDB();
    }
    return true;
}

Result<void> AddEvent() {
    DbPtr local = modZorbel::LocalDB();
    if (!local) return NoStore();
    std::unique_ptr<zorbel::IEventEditor> editor = zorbel::NewEventEditor();
    if (!editor) return RunError{errs::ObjectRequired, "The event editor is not available"};
    editor->ShowModal();
    if (editor->SaveData) {
        EventPtr data = editor->EventData;
        data->CalcNextDueDate();
        data->CalcDaysLeft();
        data->IDCode.clear();
        local->StoreRecord(data, false);
        local->SaveDB();
    }
    return {};
}

void FillUserList(const std::string& UserListText, QListWidget& TargetList, bool IncludeOwner) {
    TargetList.clear();
    const std::string owner = modZorbel::OwnerSetting();
    size_t from = 0;
    // The loop runs once more when from equals the size, so a last piece without CR LF is still
    // read; setting from to size + 1 ends it. For "a\r\nb" the pieces are "a" and "b"; for "a\r\n"
    // the final piece is empty and skipped.
    while (from <= UserListText.size()) {
        const size_t cut = UserListText.find("\r\n", from);
        const std::string piece =
            UserListText.substr(from, cut == std::string::npos ? std::string::npos : cut - from);
        from = cut == std::string::npos ? UserListText.size() + 1 : cut + 2;
        if (piece.empty()) continue;
        // The owner is compared as exact text before the piece is converted from the system code
        // page.
        if (IncludeOwner || piece != owner) TargetList.addItem(platform::FromSystemText(piece));
    }
}

void ShowReminders() {
    clsReminder engine;
    engine.DisplayReminders();
}

}  // namespace modShared
