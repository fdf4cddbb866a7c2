#pragma once
// Date routines every part of the component shares, and the publication of the user's shared events.
#include <string>

#include "reminders/engine/ZorbelDate.h"

namespace modShared {

using zorbel::Date;

// "Now" and "today" of every date rule come from the one program clock, so tests can set them.
Date NowDate();
Date TodayOnly();
Date DateOnly(Date d);
// True when the date lies before the reference (today when none is given); time of day counts.
bool IsBeforeDate(Date d);
bool IsBeforeDate(Date d, Date reference);

// Writes the current user's shared events to his own file in the shared folder and reloads the
// shared store from the other users' files.
Result<void> PushSharedEvents();

}  // namespace modShared
