#pragma once
// Message boxes, input boxes and (later) the common dialogs all pass through here. A test answers
// them in advance: it queues answers by dialog kind, and every dialog asked for is recorded with its
// texts, so the test can check what the user would have been asked. Where no answer was queued and
// no real screen is there to ask (Qt's offscreen platform, or no application object), a dialog never
// waits: it gives its cancel answer and is recorded as unanswered.
//
// Texts are the system's text (UTF-8); they are converted at this edge only.
#include <functional>
#include <map>
#include <string>
#include <vector>

class QWidget;

namespace platform {

// Buttons, icon and default button of a message box, added together as the system always has.
enum MsgBoxStyle : int {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbDefaultButton1 = 0,
    vbDefaultButton2 = 256,
    vbDefaultButton3 = 512,
    vbApplicationModal = 0,
    vbSystemModal = 4096,
};

// The button the user chose.
enum MsgBoxResult : int { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

// Dialog kinds. The common dialogs add their own ("FileOpen", "FileSave", "Color", "Font",
// "Printer", "PageSetup", ...) and use the same queue.
inline constexpr const char* kMsgBox = "MsgBox";
inline constexpr const char* kInputBox = "InputBox";

struct DialogRequest {
    std::string kind;
    std::string prompt;
    std::string title;
    int style = 0;                              // message boxes: the MsgBoxStyle sum
    std::string defaultText;                    // input boxes: the text offered
    std::map<std::string, std::string> fields;  // anything else a dialog wants to show a test
    bool answered = false;                      // false: nobody answered (cancel was given)
};

struct DialogAnswer {
    int button = vbOK;                          // message boxes: the MsgBoxResult
    std::string text;                           // input boxes, file names
    bool cancelled = false;
    std::map<std::string, std::string> fields;  // further results (colour, font, flags, ...)
};

namespace dialogs {
// Queues an answer for the next dialog of that kind (first in, first out).
void Script(const std::string& kind, DialogAnswer answer);
// Every dialog asked for since the last Reset(), oldest first.
const std::vector<DialogRequest>& Asked();
// Forgets queued answers and the record.
void Reset();
// How many answers are still queued (for all kinds).
int Pending();
// For dialog implementations: records the request and gives the queued answer when there is one.
// Without one, `showInteractively` tells whether a real dialog may be shown.
bool TakeAnswer(DialogRequest request, DialogAnswer& answer, bool& showInteractively);

// While one of these lives nobody is there to answer (the desktop session is ending, and a box
// would keep the program, and the log-out, waiting): every dialog gives its cancel answer at once,
// queued answers included, and hands its request to `note` (the log) instead.
class NobodyAnswers {
public:
    explicit NobodyAnswers(std::function<void(const DialogRequest&)> note);
    ~NobodyAnswers();
    NobodyAnswers(const NobodyAnswers&) = delete;
    NobodyAnswers& operator=(const NobodyAnswers&) = delete;

private:
    std::function<void(const DialogRequest&)> previous_;
};
}  // namespace dialogs

// The window a dialog belongs to, and opens over: the window of `given`, or, without one or while
// that is hidden, the program's active window. Null when there is neither (the dialog then opens
// mid-screen).
QWidget* DialogOwner(QWidget* given = nullptr);

// The width a window needs for the whole of its title in the window manager's title bar: the title
// in a bold face beside the bar's icon and buttons. A narrower window has its title cut ("C...x").
int TitleBarWidth(const QWidget* window);

// A message box. The title defaults to the application's name. Gives the MsgBoxResult chosen; a box
// nobody can answer gives Cancel when it has a Cancel button, No for Yes/No, otherwise OK.
int MsgBox(const std::string& prompt, int style = vbOKOnly, const std::string& title = {}, QWidget* parent = nullptr);

// An input box. Gives the text entered, or the empty text when cancelled.
std::string InputBox(const std::string& prompt, const std::string& title = {}, const std::string& defaultText = {},
                     QWidget* parent = nullptr);

}  // namespace platform
