#pragma once
// The reminder window's toolbar image list: a picture for each button key ("exit", "addevent",
// "editevent", "pushevent", "deleteevent", "tasklist", "monthview", "editlayers", "options",
// "refresh", "log", "help") that shows what the button's tool tip says.
#include <QIcon>
#include <string>

namespace ReminderPictures {

// The picture for a button key; null for an unknown key.
QIcon Picture(const std::string& key);

}  // namespace ReminderPictures
