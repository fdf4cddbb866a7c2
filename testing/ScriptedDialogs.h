#pragma once
// Answers message boxes, input boxes and common dialogs in advance for one test, and shows what was
// asked. Everything queued or recorded is forgotten when the object goes.
#include <string>
#include <vector>

#include "platform/Dialogs.h"

namespace testing_support {

class ScriptedDialogs {
public:
    ScriptedDialogs() { platform::dialogs::Reset(); }
    ~ScriptedDialogs() { platform::dialogs::Reset(); }
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    void answerMsgBox(int button) {
        platform::DialogAnswer a;
        a.button = button;
        platform::dialogs::Script(platform::kMsgBox, a);
    }
    void answerInputBox(const std::string& text) {
        platform::DialogAnswer a;
        a.text = text;
        platform::dialogs::Script(platform::kInputBox, a);
    }
    void cancel(const std::string& kind) {
        platform::DialogAnswer a;
        a.cancelled = true;
        platform::dialogs::Script(kind, a);
    }
    void answer(const std::string& kind, platform::DialogAnswer a) { platform::dialogs::Script(kind, std::move(a)); }

    const std::vector<platform::DialogRequest>& asked() const { return platform::dialogs::Asked(); }
    // The prompts of every dialog of one kind, oldest first.
    std::vector<std::string> prompts(const std::string& kind = platform::kMsgBox) const {
        std::vector<std::string> out;
        for (auto& r : asked())
            if (r.kind == kind) out.push_back(r.prompt);
        return out;
    }
    int unanswered() const {
        int n = 0;
        for (auto& r : asked())
            if (!r.answered) ++n;
        return n;
    }
    int pending() const { return platform::dialogs::Pending(); }
};

}  // namespace testing_support
