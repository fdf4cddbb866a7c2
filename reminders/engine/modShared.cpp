#include "reminders/engine/modShared.h"

#include "platform/Clock.h"
#include "reminders/engine/modZorbel.h"
#include "shared/cSharedText.h"

namespace modShared {

Date NowDate() { return zorbel::FromQDateTime(platform::Now()); }
Date TodayOnly() { return zorbel::DateOnly(NowDate()); }
Date DateOnly(Date d) { return zorbel::DateOnly(d); }
bool IsBeforeDate(Date d) { return IsBeforeDate(d, TodayOnly()); }
bool IsBeforeDate(Date d, Date reference) { return d < reference; }

Result<void> PushSharedEvents() {
    DbPtr shared = modZorbel::SharedDB();
    DbPtr local = modZorbel::LocalDB();
    if (!shared || !local) return MakeError(errs::ObjectRequired);
    const std::string& ownName = modZorbel::OwnSharedFileName();
    if (ownName.empty())
        return RunError{errs::BadFileName, "The user ID cannot name a shared file; shared events not published"};
    const std::string ownFile = modZorbel::SharedFolder(true) + zorbel::SharedFileName(modZorbel::OwnerSetting());
    const std::string id = modZorbel::OwnerSetting();
    auto layers = modZorbel::Layers();

    shared->SetDBFilename(ownFile);
    // The own file is rebuilt in memory: its other owners' events stay, the user's own are replaced by
    // what he shares now, and the file is written once at the end, so a failure part-way leaves it as
    // it was.
    shared->LoadDB(ownFile);
    for (const EventPtr& e : shared->AllEvents)
        if (SharedText().StringsEqual(e->Owner(), id)) e->Deleted = true;
    for (size_t i = 0; i < local->AllEvents.size(); ++i) {
        const EventPtr e = local->AllEvents[i];
        if (!(e->SharedEvent || e->Layer() == 0) || !SharedText().StringsEqual(e->Owner(), id)) continue;
        auto name = layers->Layer(e->Layer());
        if (!name) return name.error();
        e->SharedLayerName = name.value();
        shared->StoreRecord(e, false);
    }
    shared->SaveDB();
    shared->LoadMultiple(modZorbel::SharedFolder(true) + "ZorbelShared.ini");
    return {};
}

}  // namespace modShared
