#pragma once
// What the event operations need of the modal event editor, which lives in the window library above
// the engine and installs its factory there.
#include <functional>
#include <memory>

#include "reminders/engine/clsEvent.h"

namespace zorbel {

class IEventEditor {
public:
    virtual ~IEventEditor() = default;
    // The event being edited: a fresh one in a new editor, the stored object itself when editing.
    EventPtr EventData = std::make_shared<clsEvent>();
    bool SaveData = false;
    bool Editing = false;
    virtual void ConvertToPickShareMode() = 0;
    // Shows the editor modally; returns when it is closed (Save or Abort hide it).
    virtual void ShowModal() = 0;
};

using EventEditorFactory = std::function<std::unique_ptr<IEventEditor>()>;
void SetEventEditorFactory(EventEditorFactory factory);
std::unique_ptr<IEventEditor> NewEventEditor();  // nullptr when no window library is installed

}  // namespace zorbel
