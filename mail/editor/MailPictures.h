#pragma once
// The pictures of the mailer and message windows: toolbar buttons that show what they do and the
// windows' own icons, drawn at run time (the desktop's icon theme is asked first where it names
// the same thing), so the program needs no picture files beside it.
#include <QIcon>
#include <string>

namespace MailPictures {

// A picture by its key: "scanner", "writenew", "sendreceive", "sendrcvdel", "reply", "forward",
// "print", "unread", "contacts", "zorbel", "filters", "settings", "rescan", "help", "close",
// "attachments", "mailer" (the mailer window) and "message" (a message window). An unknown key
// gives a null icon.
QIcon Picture(const std::string& key);

// The drawn picture alone (no theme), at a size in pixels; null for an unknown key.
QPixmap Drawn(const std::string& key, int size);

}  // namespace MailPictures
