#pragma once
// The program's icon in the notification area: added at start-up, its tip and picture changed when
// the count of new mail changes, removed at shut-down. Mouse actions on the icon are reported with
// the picture holder the shell handed in, which the shell decodes.
//
// Where no notification area is there (no tray host on the desktop) adding fails quietly and the
// icon counts as not shown, so the next change tries to add it again.
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <array>
#include <memory>
#include <string>

class QWidget;

namespace mSHAREDSysTray {

// What the notification area is told: the window that receives the mouse actions, the icon's
// number, which fields are valid, the callback message, the picture and the tip field.
struct IconRecord {
    QPointer<QWidget> window;
    int id = 1;
    int flags = 7;               // callback message, icon and tip are valid
    int callbackMessage = 0x200; // mouse move
    QIcon icon;
    std::array<char, 64> tip{};  // the tip and a NUL; a longer tip is cut to 63 characters

    std::string TipText() const;   // the tip up to its NUL
};

// The notification area itself: 0 add, 1 modify, 2 delete; true when it took the record.
class TrayHost {
public:
    virtual ~TrayHost() = default;
    virtual bool Notify(int message, const IconRecord& record) = 0;
};
inline constexpr int NIM_ADD = 0, NIM_MODIFY = 1, NIM_DELETE = 2;

// Mouse actions on the icon.
class TrayEvents : public QObject {
    Q_OBJECT
signals:
    void MouseAction(QWidget* PictureBox, QSystemTrayIcon::ActivationReason reason);
};
TrayEvents& Events();

void showprogramintray(QWidget* PictureBox, const std::string& tip);
void changetrayicon(QWidget* PictureBox, const std::string& tip);
void RemoveTrayicon();

// True after an add or change that the notification area took, false after a removal.
bool InTray();
const IconRecord& Record();
// Tests put their own notification area in place; nullptr goes back to the desktop's.
void SetTrayHost(std::unique_ptr<TrayHost> host);

}  // namespace mSHAREDSysTray
