#pragma once
// What the daily engine needs of a reminder window. The windows live in a library above the engine,
// so the engine reaches them through this handle and a factory that library installs. A handle that
// is never used loads nothing; a window that a handle has loaded lives on after the handle is gone,
// until the user dismisses it.
#include <functional>
#include <memory>
#include <string>

namespace zorbel {

class IReminderWindow {
public:
    virtual ~IReminderWindow() = default;
    virtual void setMakeNoise(bool on) = 0;
    virtual void setWavFileName(const std::string& file) = 0;
    virtual void setHeading(const std::string& text) = 0;
    virtual void AddToList(const std::string& vData) = 0;
    virtual void ClearList() = 0;
    // Unloads the window when it is loaded.
    virtual void Unload() = 0;
    // Keeps the window above other windows without moving or resizing it.
    virtual void MakeTopmost() = 0;
};

using ReminderWindowFactory = std::function<std::unique_ptr<IReminderWindow>()>;
void SetReminderWindowFactory(ReminderWindowFactory factory);
// A new, unloaded window; nullptr when no window library is installed.
std::unique_ptr<IReminderWindow> NewReminderWindow();

}  // namespace zorbel
