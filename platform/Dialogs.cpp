/*
 * Routes every message box and input box through a process-wide queue of scripted answers and a
 * record of requests. MsgBox and InputBoxOrCancel build a DialogRequest and hand it to TakeAnswer,
 * which first obeys a live NobodyAnswers, then a queued answer of the request's kind, and
 * otherwise decides whether a real Qt dialog may open. When none may, each function returns its
 * cancel result at once. Every request lands in the record until Reset.
 */
#include "platform/Dialogs.h"
#include "platform/InputBoxOrCancel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStyle>
#include <algorithm>
#include <deque>
#include <utility>

#include "platform/CodePage.h"

namespace platform {
namespace dialogs {
namespace {
// Shared by all dialogs: queued keeps each kind's answers in arrival order, and asked grows with
// every request until Reset.
struct State {
    std::map<std::string, std::deque<DialogAnswer>> queued;
    std::vector<DialogRequest> asked;
    std::function<void(const DialogRequest&)> nobodyAnswers;   // set: nobody answers, this notes the request
};
State& S() {
    // Allocated once and never freed, so it stays usable for the whole life of the process.
    static auto* s = new State;
    return *s;
}

// A core-only application object, or none, gives false, as do the offscreen and minimal platforms,
// which have no screen to show a dialog on.
bool CanShowRealDialog() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    return QGuiApplication::platformName() != QLatin1String("offscreen") &&
           QGuiApplication::platformName() != QLatin1String("minimal");
}
}  // namespace

void Script(const std::string& kind, DialogAnswer answer) { S().queued[kind].push_back(std::move(answer)); }

const std::vector<DialogRequest>& Asked() { return S().asked; }

void Reset() {
    S().queued.clear();
    S().asked.clear();
}

int Pending() {
    int n = 0;
    for (auto& [k, q] : S().queued) n += int(q.size());
    return n;
}

// A null note becomes a no-op, so the slot is still non-empty and TakeAnswer still refuses; the
// note already installed waits in previous_, so instances can nest.
NobodyAnswers::NobodyAnswers(std::function<void(const DialogRequest&)> note)
    : previous_(std::exchange(S().nobodyAnswers, note ? std::move(note) : [](const DialogRequest&) {})) {}

// Puts back what the constructor replaced, so nested instances destroyed in reverse order restore
// each outer note in turn.
NobodyAnswers::~NobodyAnswers() { S().nobodyAnswers = std::move(previous_); }

bool TakeAnswer(DialogRequest request, DialogAnswer& answer, bool& showInteractively) {
    showInteractively = false;
    if (S().nobodyAnswers) {
        request.answered = false;
        S().nobodyAnswers(request);
        S().asked.push_back(std::move(request));
        return false;
    }
    // operator[] leaves an empty queue for a kind never scripted; it adds nothing to Pending.
    auto& q = S().queued[request.kind];
    if (!q.empty()) {
        answer = std::move(q.front());
        q.pop_front();
        request.answered = true;
        S().asked.push_back(std::move(request));
        return true;
    }
    // Recorded as answered only when a real dialog will be shown; otherwise the caller gives its
    // cancel answer.
    showInteractively = CanShowRealDialog();
    request.answered = showInteractively;
    S().asked.push_back(std::move(request));
    return false;
}
}  // namespace dialogs

namespace {
// The low three style bits pick the button set. Example: vbYesNoCancel + vbQuestion = 35, and 35 &
// 7 = 3 gives vbCancel; values 6 and 7, which name no button set, give vbOK.
int CancelAnswer(int style) {
    switch (style & 7) {
    case vbOKCancel:
    case vbYesNoCancel:
    case vbRetryCancel: return vbCancel;
    case vbYesNo: return vbNo;
    case vbAbortRetryIgnore: return vbAbort;
    default: return vbOK;
    }
}

// The system's texts break lines with CR or CR LF; Qt's labels break only at LF.
QString DisplayText(const std::string& text) {
    // CR LF is replaced before a lone CR, so each pair becomes one LF rather than two.
    QString s = FromSystemText(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

// With no application object an empty title stays empty.
QString Title(const std::string& title) {
    if (!title.empty()) return FromSystemText(title);
    return QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
}
}  // namespace

// Without a widget application there is no active window to ask, so the given window is returned
// even when hidden.
QWidget* DialogOwner(QWidget* given) {
    auto onScreen = [](const QWidget* w) { return w && w->isVisible() && !w->isMinimized(); };
    QWidget* owner = given ? given->window() : nullptr;
    if (onScreen(owner) || !qobject_cast<QApplication*>(QCoreApplication::instance())) return owner;
    // A window hidden in the tray is no place to open over: the one the user works in is.
    QWidget* active = QApplication::activeWindow();
    return onScreen(active) ? active : owner;
}

// The bar height is at least 24 pixels, and five bar heights stand for icon and buttons: a
// 100-pixel bold title with a 24-pixel bar needs 220.
int TitleBarWidth(const QWidget* window) {
    const QString title = window->windowTitle();
    if (title.isEmpty()) return 0;
    QFont font = window->font();
    font.setBold(true);
    const int bar = std::max(24, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window));
    return QFontMetrics(font).horizontalAdvance(title) + 5 * bar;
}

int MsgBox(const std::string& prompt, int style, const std::string& title, QWidget* parent) {
    DialogRequest req;
    req.kind = kMsgBox;
    req.prompt = prompt;
    req.title = title;
    req.style = style;
    DialogAnswer answer;
    bool interactive = false;
    // A scripted cancel maps to the style's cancel button, whatever button it carries.
    if (dialogs::TakeAnswer(req, answer, interactive)) return answer.cancelled ? CancelAnswer(style) : answer.button;
    if (!interactive) return CancelAnswer(style);

    QMessageBox box(DialogOwner(parent));
    box.setWindowTitle(Title(title));
    box.setText(DisplayText(prompt));
    // The icon field is compared whole: vbExclamation is 48, which is 16 + 32, so single bits
    // would not tell it apart.
    switch (style & 0x70) {
    case vbCritical: box.setIcon(QMessageBox::Critical); break;
    case vbQuestion: box.setIcon(QMessageBox::Question); break;
    case vbExclamation: box.setIcon(QMessageBox::Warning); break;
    case vbInformation: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    std::vector<std::pair<QMessageBox::StandardButton, int>> buttons;
    switch (style & 7) {
    case vbOKCancel: buttons = {{QMessageBox::Ok, vbOK}, {QMessageBox::Cancel, vbCancel}}; break;
    case vbAbortRetryIgnore:
        buttons = {{QMessageBox::Abort, vbAbort}, {QMessageBox::Retry, vbRetry}, {QMessageBox::Ignore, vbIgnore}};
        break;
    case vbYesNoCancel:
        buttons = {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}, {QMessageBox::Cancel, vbCancel}};
        break;
    case vbYesNo: buttons = {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}}; break;
    case vbRetryCancel: buttons = {{QMessageBox::Retry, vbRetry}, {QMessageBox::Cancel, vbCancel}}; break;
    default: buttons = {{QMessageBox::Ok, vbOK}}; break;
    }
    for (auto& b : buttons) box.addButton(b.first);
    // vbDefaultButton3 is tested first, so both default bits (768) pick the third button; an index
    // past the set, such as the third on OK/Cancel, leaves Qt's own default.
    size_t def = (style & vbDefaultButton3) ? 2 : (style & vbDefaultButton2) ? 1 : 0;
    if (def < buttons.size()) box.setDefaultButton(buttons[def].first);
    // The box sizes itself to its text as it shows; a short text leaves no room for its title.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(TitleBarWidth(&box), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, std::max(1, grid->columnCount()));
    // exec returns the standard button pressed, which is mapped back to its MsgBoxResult; any
    // other value falls to the cancel answer.
    int chosen = box.exec();
    for (auto& b : buttons)
        if (b.first == chosen) return b.second;
    return CancelAnswer(style);
}

std::optional<std::string> InputBoxOrCancel(const std::string& prompt, const std::string& title,
                                            const std::string& defaultText, QWidget* parent) {
    DialogRequest req;
    req.kind = kInputBox;
    req.prompt = prompt;
    req.title = title;
    req.defaultText = defaultText;
    DialogAnswer answer;
    bool interactive = false;
    if (dialogs::TakeAnswer(req, answer, interactive))
        return answer.cancelled ? std::nullopt : std::optional<std::string>(answer.text);
    if (!interactive) return std::nullopt;
    bool ok = false;
    QString text = QInputDialog::getText(DialogOwner(parent), Title(title), DisplayText(prompt), QLineEdit::Normal,
                                         FromSystemText(defaultText), &ok);
    return ok ? std::optional<std::string>(ToSystemText(text)) : std::nullopt;
}

std::string InputBox(const std::string& prompt, const std::string& title, const std::string& defaultText,
                     QWidget* parent) {
    // A cancel and an empty entry both come back as the empty text.
    return InputBoxOrCancel(prompt, title, defaultText, parent).value_or(std::string());
}

}  // namespace platform
