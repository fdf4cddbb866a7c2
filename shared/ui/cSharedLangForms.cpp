// Window translation and the language-file tools of cSharedLang.
//
// How the designed kinds of control meet the widgets: a control is a widget or action of the window
// that carries an object name (Qt's own helpers, named "qt_...", and unnamed internals are not
// controls). Buttons, labels, check and option buttons and group boxes have a caption and a tool
// tip; line edits and plain-text edits are text boxes; menus and actions are menu items; a tree or
// table view that shows its header is a list view, one with its header hidden is a tree view; a tab
// bar is a tab strip and a tab widget is the tabbed control with indexed tab captions; a plain
// widget or frame is a picture box. Everything else (list boxes, rich text boxes, status bars,
// spin boxes ...) keeps its texts.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QMdiArea>
#include <QScrollArea>
#include <QStatusBar>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QTreeView>
#include <algorithm>
#include <exception>
#include <functional>
#include <unordered_set>

#include "platform/CodePage.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/cSharedText.h"
#include "shared/ui/cSharedLang.h"

namespace {

constexpr const char* kModule = "mLang";

enum class Kind {
    None,
    CommandButton,
    Label,
    CheckOption,
    Frame,
    TextBox,
    MenuItem,
    ListView,
    Toolbar,
    TreeView,
    ComboBox,
    PictureBox,
    TabStrip,
    TabbedOther,   // a control with indexed tab captions
    Other,
};

struct Slot {
    std::function<QString()> get;
    std::function<void(const QString&)> set;
};

bool IsControlName(const QObject* o) {
    const QString n = o->objectName();
    return !n.isEmpty() && !n.startsWith(QLatin1String("qt_"));
}

// A plain widget or frame, or a widget of our own drawn on such a base.
bool IsPictureBox(const QWidget* w) {
    const QMetaObject* m = w->metaObject();
    while (m && !QByteArray(m->className()).startsWith('Q')) m = m->superClass();
    return m == &QWidget::staticMetaObject || m == &QFrame::staticMetaObject;
}

Kind KindOf(QObject* o) {
    if (qobject_cast<QAction*>(o)) return Kind::MenuItem;
    QWidget* w = qobject_cast<QWidget*>(o);
    if (!w) return Kind::None;   // timers and other objects without texts
    if (qobject_cast<QMenu*>(w)) return Kind::MenuItem;
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) return Kind::CheckOption;
    if (qobject_cast<QAbstractButton*>(w)) return Kind::CommandButton;
    if (qobject_cast<QLabel*>(w)) return Kind::Label;
    if (qobject_cast<QGroupBox*>(w)) return Kind::Frame;
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)) return Kind::TextBox;
    if (auto* tv = qobject_cast<QTreeView*>(w)) return tv->isHeaderHidden() ? Kind::TreeView : Kind::ListView;
    if (qobject_cast<QTableView*>(w)) return Kind::ListView;
    if (qobject_cast<QToolBar*>(w)) return Kind::Toolbar;
    if (qobject_cast<QComboBox*>(w)) return Kind::ComboBox;
    if (qobject_cast<QTabBar*>(w)) return Kind::TabStrip;
    if (qobject_cast<QTabWidget*>(w)) return Kind::TabbedOther;
    if (IsPictureBox(w)) return Kind::PictureBox;
    return Kind::Other;
}

Slot ToolTipSlot(QWidget* w) {
    return {[w] { return w->toolTip(); }, [w](const QString& s) { w->setToolTip(s); }};
}

// The texts of one control in the order they are translated. The language-file tools list the same
// texts, except that toolbars and tab strips give none.
std::vector<Slot> SlotsOf(QObject* o, Kind kind, bool forTemplate) {
    std::vector<Slot> out;
    QWidget* w = qobject_cast<QWidget*>(o);
    switch (kind) {
    case Kind::CommandButton:
    case Kind::CheckOption: {
        auto* b = static_cast<QAbstractButton*>(w);
        out.push_back({[b] { return b->text(); }, [b](const QString& s) { b->setText(s); }});
        out.push_back(ToolTipSlot(w));
        break;
    }
    case Kind::Label: {
        auto* l = static_cast<QLabel*>(w);
        out.push_back({[l] { return l->text(); }, [l](const QString& s) { l->setText(s); }});
        out.push_back(ToolTipSlot(w));
        break;
    }
    case Kind::Frame: {
        auto* g = static_cast<QGroupBox*>(w);
        out.push_back({[g] { return g->title(); }, [g](const QString& s) { g->setTitle(s); }});
        out.push_back(ToolTipSlot(w));
        break;
    }
    case Kind::TextBox:
        if (auto* e = qobject_cast<QLineEdit*>(w))
            out.push_back({[e] { return e->text(); }, [e](const QString& s) { e->setText(s); }});
        else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
            out.push_back({[p] { return p->toPlainText(); }, [p](const QString& s) { p->setPlainText(s); }});
        out.push_back(ToolTipSlot(w));
        break;
    case Kind::MenuItem:
        if (auto* a = qobject_cast<QAction*>(o))
            out.push_back({[a] { return a->text(); }, [a](const QString& s) { a->setText(s); }});
        else if (auto* m = qobject_cast<QMenu*>(o))
            out.push_back({[m] { return m->title(); }, [m](const QString& s) { m->setTitle(s); }});
        break;
    case Kind::ListView: {
        auto* v = static_cast<QAbstractItemView*>(w);
        if (QAbstractItemModel* model = v->model()) {
            for (int c = 0; c < model->columnCount(); ++c) {
                out.push_back({[model, c] { return model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(); },
                               [model, c](const QString& s) {
                                   model->setHeaderData(c, Qt::Horizontal, s, Qt::DisplayRole);
                               }});
            }
        }
        out.push_back(ToolTipSlot(w));
        break;
    }
    case Kind::Toolbar: {
        if (forTemplate) break;
        auto* tb = static_cast<QToolBar*>(w);
        for (QAction* a : tb->actions()) {
            out.push_back({[a] { return a->text(); }, [a](const QString& s) { a->setText(s); }});
            out.push_back({[a] { return a->toolTip(); }, [a](const QString& s) { a->setToolTip(s); }});
            if (QMenu* m = a->menu<QMenu*>()) {
                for (QAction* item : m->actions())
                    out.push_back({[item] { return item->text(); }, [item](const QString& s) { item->setText(s); }});
            }
        }
        break;
    }
    case Kind::TreeView:
    case Kind::ComboBox:
    case Kind::PictureBox:
        out.push_back(ToolTipSlot(w));
        break;
    case Kind::TabStrip: {
        if (forTemplate) break;
        auto* t = static_cast<QTabBar*>(w);
        for (int i = 0; i < t->count(); ++i)
            out.push_back({[t, i] { return t->tabText(i); }, [t, i](const QString& s) { t->setTabText(i, s); }});
        break;
    }
    case Kind::TabbedOther: {
        auto* t = static_cast<QTabWidget*>(w);
        for (int i = 0; i < t->count(); ++i)
            out.push_back({[t, i] { return t->tabText(i); }, [t, i](const QString& s) { t->setTabText(i, s); }});
        break;
    }
    case Kind::None:
    case Kind::Other:
        break;
    }
    return out;
}

// Toolbar buttons and their button menus are the toolbar's texts, not menu items of their own.
std::unordered_set<QObject*> ToolbarOwned(QWidget* form) {
    std::unordered_set<QObject*> owned;
    for (QToolBar* tb : form->findChildren<QToolBar*>()) {
        if (!IsControlName(tb)) continue;
        for (QAction* a : tb->actions()) {
            owned.insert(a);
            if (QMenu* m = a->menu<QMenu*>()) {
                owned.insert(m);
                for (QAction* item : m->actions()) owned.insert(item);
            }
        }
    }
    return owned;
}

// Controls that are whole in themselves: what lies inside them (scroll buttons of a tab bar, the
// viewport of a list, the edit of a spin box) is their own machinery, not controls of the window.
bool HoldsControls(QObject* o, Kind kind) {
    switch (kind) {
    case Kind::CommandButton:
    case Kind::CheckOption:
    case Kind::Label:
    case Kind::TextBox:
    case Kind::ListView:
    case Kind::TreeView:
    case Kind::ComboBox:
    case Kind::TabStrip:
        return false;
    default:
        break;
    }
    if (qobject_cast<QAbstractScrollArea*>(o)) return qobject_cast<QScrollArea*>(o) || qobject_cast<QMdiArea*>(o);
    return !(qobject_cast<QAbstractSpinBox*>(o) || qobject_cast<QAbstractSlider*>(o) ||
             qobject_cast<QCalendarWidget*>(o) || qobject_cast<QStatusBar*>(o));
}

void CollectControls(QObject* parent, const std::unordered_set<QObject*>& skip, std::vector<QObject*>& out) {
    for (QObject* c : parent->children()) {
        if (skip.count(c)) continue;
        if (auto* w = qobject_cast<QWidget*>(c); w && w->isWindow() && !qobject_cast<QMenu*>(w))
            continue;   // a window of its own, not a control of this one
        const Kind kind = KindOf(c);
        if (IsControlName(c) && kind != Kind::None) out.push_back(c);
        if (HoldsControls(c, kind)) CollectControls(c, skip, out);
    }
}

// Every control of the window in the order the window lists them (creation order, depth first).
std::vector<QObject*> ControlsOf(QWidget* form) {
    std::vector<QObject*> out;
    CollectControls(form, ToolbarOwned(form), out);
    return out;
}

void SetFontFamily(QWidget* w, const QString& family) {
    QFont f = w->font();
    f.setFamily(family);
    w->setFont(f);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Window translation

void cSharedLang::TranslateControl(QObject* control) {
    for (Slot& slot : SlotsOf(control, KindOf(control), false)) {
        const QString shown = slot.get();
        const std::string text = platform::ToSystemText(shown);
        const std::string translated = Translate(text);
        // Writing back an unchanged text would only disturb the control (a label's picture, an
        // edit's caret and undo), so only a text that changes is written.
        if (translated != text) slot.set(platform::FromSystemText(translated));
    }
}

void cSharedLang::TranslateForm(QWidget* aForm) {
    InitLanguages();
    if (!aForm) return;
    ErrorTrap trap("TranslateForm", kModule);
    try {
        ChangeFont(aForm);
    } catch (const std::exception& e) {
        trap(RunError{errs::InvalidCall, e.what()});
    }
    const std::string caption = platform::ToSystemText(aForm->windowTitle());
    const std::string translated = Translate(caption);
    if (translated != caption) aForm->setWindowTitle(platform::FromSystemText(translated));

    for (QObject* control : ControlsOf(aForm)) {
        try {
            TranslateControl(control);
        } catch (const std::exception& e) {
            trap(RunError{errs::InvalidCall, e.what()});
        }
    }
}

void cSharedLang::Localise(QWidget* MainForm, int LanguageIndex) {
    InitLanguages();
    LoadLanguage(0);
    TranslateForm(MainForm);
    LoadLanguage(LanguageIndex);
    TranslateForm(MainForm);
}

bool cSharedLang::FontInstalled(const std::string& f) {
    if (!knownFonts_) knownFonts_.emplace();
    cSharedText& text = SharedText();
    for (const std::string& known : *knownFonts_)
        if (text.StringsEqual(known, f)) return true;
    for (const QString& family : QFontDatabase::families()) {
        std::string name = platform::ToSystemText(family);
        if (text.StringsEqual(name, f)) {
            knownFonts_->push_back(name);
            return true;
        }
    }
    return false;
}

void cSharedLang::ChangeFont(QWidget* aForm) {
    std::string f = FormFontName;
    size_t b = f.find_first_not_of(' ');
    if (b == std::string::npos) return;
    f = f.substr(b, f.find_last_not_of(' ') - b + 1);

    if (!FontInstalled(f)) {
        SharedLog().LogEvent("Cannot set font to " + f + ". Not present.");
        FormFontName.clear();   // later windows skip the font step
        return;
    }
    const QString family = platform::FromSystemText(f);
    std::vector<QWidget*> pictureBoxes;
    for (QObject* control : ControlsOf(aForm)) {
        auto* w = qobject_cast<QWidget*>(control);
        if (!w) continue;   // menu items have no font
        switch (KindOf(control)) {
        case Kind::CommandButton:
            if (w->font().family() != QLatin1String("Webdings")) SetFontFamily(w, family);
            break;
        case Kind::MenuItem:
            break;
        case Kind::PictureBox:
            pictureBoxes.push_back(w);
            break;
        default:
            SetFontFamily(w, family);
            break;
        }
    }
    // Picture boxes keep their font: pin it before the window's font would reach them.
    for (QWidget* w : pictureBoxes) SetFontFamily(w, w->font().family());
    SetFontFamily(aForm, family);
}

// ---------------------------------------------------------------------------------------------
// Tools for the people who make language files

std::string cSharedLang::FormsTextFilename() {
    // The program's folder must be known first, or the file would land at the root of the disk.
    InitLanguages();
    return langPath_ + "/FormsText.txt";
}

void cSharedLang::WriteStrings(QWidget* aForm, const std::string& Filename) {
    if (!aForm) return;
    const std::string file = Filename.empty() ? FormsTextFilename() : Filename;
    ErrorTrap trap("WriteStrings", kModule);

    std::string out;
    bool firstLine = true;
    auto line = [&](const QString& shown) {
        const std::string t = platform::ToSystemText(shown);
        std::string l = t + "||" + t;
        if (l == "||" || l == "-||-") l.clear();
        if (!firstLine) out += "\r\n";
        out += l;
        firstLine = false;
    };
    line(aForm->windowTitle());
    for (QObject* control : ControlsOf(aForm)) {
        try {
            for (Slot& slot : SlotsOf(control, KindOf(control), true)) line(slot.get());
        } catch (const std::exception& e) {
            trap(RunError{errs::InvalidCall, e.what()});
        }
    }
    if (!SharedFiles().AppendToTextFile(file, out)) trap(SharedFiles().LastError());
}

void cSharedLang::GenerateLanguageTemplate() {
    InitLanguages();
    const std::string f = FormsTextFilename();
    if (!SharedFiles().WriteTextFile(f, "")) ErrorTrap("GenerateLanguageTemplate", kModule)(SharedFiles().LastError());

    // The program's windows: every named top-level window, loaded whether shown or hidden. The
    // window system keeps no load order, so they are listed by name to give the same file each run.
    std::vector<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMenu*>(w) || !IsControlName(w)) continue;
        windows.push_back(w);
    }
    std::stable_sort(windows.begin(), windows.end(),
                     [](QWidget* a, QWidget* b) { return a->objectName() < b->objectName(); });
    for (QWidget* w : windows) WriteStrings(w, f);
}

void cSharedLang::UpdateTemplates(const std::string& LanguagePath) {
    cSHAREDSubs subs;
    subs.BusyMouse();
    struct PointerBack {
        cSHAREDSubs& s;
        ~PointerBack() { s.NormalMouse(); }
    } back{subs};

    OverrideLanguagePath(LanguagePath);
    LoadAllLanguages();

    const std::string folder = cSharedFileSubs::RemoveSlashFromEnd(LanguagePath) + "/Languages";
    std::string templ;
    SharedFiles().ReadTextFile(folder + "/Template.txt", templ);   // missing: nothing to add
    std::vector<std::string> keys;
    for (size_t start = 0; start <= templ.size();) {
        size_t end = templ.find("\r\n", start);
        std::string line = templ.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t b = line.find_first_not_of(' ');
        line = b == std::string::npos ? std::string() : line.substr(b, line.find_last_not_of(' ') - b + 1);
        if (line.find("||") != std::string::npos && line[0] != '#') keys.push_back(BeforeBreak(line));
        if (end == std::string::npos) break;
        start = end + 2;
    }

    ErrorTrap trap("UpdateTemplates", kModule);
    // The first file is read from disk whatever was loaded before, so a second run finds what the
    // first one appended. After that each file is loaded as a language is: a file whose title is
    // the one just loaded is compared with that table.
    loadedTitle_.clear();
    for (size_t n = 1; n <= languageFiles_.size(); ++n) {
        LoadLanguage(int(n));
        if (!words_) continue;   // unreadable: already logged, and nothing is appended to it
        std::string add;
        for (const std::string& key : keys) {
            if (FindTranslationIndex(&*words_, key)) continue;
            if (!add.empty()) add += "\r\n";
            add += "\r\n" + key + "||" + key;
        }
        if (add.empty()) continue;
        if (!SharedFiles().AppendToTextFile(folder + "/" + languageFiles_[n - 1], add))
            trap(SharedFiles().LastError());
    }
}
