#pragma once
// Date routines every part of the component shares, the publication of the user's shared events, and
// the operations the windows run on the event stores.
#include <string>

#include "reminders/engine/ZorbelDate.h"

class QListWidget;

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

// Window operations on the local and expired stores. In networked operation users may delete and
// edit only their own local events.
void DeleteExpiredEvent(const std::string& IDCode);
void DeleteEvent(const std::string& IDCode);
Result<void> PushEvent(const std::string& IDCode, bool FromExpired);
// True when the user saved the event; a code the store does not hold is an error.
Result<bool> EditEvent(const std::string& IDCode, bool FromExpired, bool PickShareMode);
Result<void> AddEvent();
// The non-empty lines of the user list (CR LF separated); the current user only with IncludeOwner.
void FillUserList(const std::string& UserListText, QListWidget& TargetList, bool IncludeOwner);

// Today's and the coming days' reminders in their windows (after an expiry pass).
void ShowReminders();

}  // namespace modShared
