/*
 * Keeps a to-do list in a list box sorted alphabetically without regard to case, loads it from
 * tasklist.xml in the data folder, and rewrites that file after every add, change and delete. On a
 * first load with only the older tasklist.dat present, each line of that file becomes a task, the
 * XML file is written, and the old file is erased. TaskFileText writes every task as a DETAILS
 * element inside one TASK element, and ReadTaskFile reads them back. The list can also be printed,
 * numbered, under a heading with the time it was printed.
 */
#include "reminders/windows/frmTasks.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/InputBoxOrCancel.h"
#include "reminders/engine/modZorbel.h"
#include "reminders/windows/PrinterTwips.h"
#include "reminders/windows/ZorbelWindows.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSharedDateSubs.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedHtmlTags.h"
#include "shared/ui/cSharedPrinter.h"

namespace zorbel {
namespace {

// Module name given to each ErrorTrap in this file.
constexpr const char* kModule = "frmTasks";
// Error number that lets cmd_print_Click tell a cancelled printer choice from a real failure.
constexpr int kCancelled = 24000;


// Tasks sort alphabetically without regard to case, as the list box always kept them.
class TaskItem : public QListWidgetItem {
public:
    using QListWidgetItem::QListWidgetItem;
    // The list's sorting uses this comparison, so "apple" comes before "Banana", where a
    // comparison that minds case would put it after.
    bool operator<(const QListWidgetItem& other) const override {
        return text().compare(other.text(), Qt::CaseInsensitive) < 0;
    }
};

}  // namespace

frmTasks::frmTasks(QWidget* parent) : QDialog(parent) {
    setObjectName("frmTasks");
    setWindowTitle("Task List");
    lst_tasks = new QListWidget(this);
    lst_tasks->setObjectName("lst_tasks");
    // Sorting is on before any item arrives, so loaded and added tasks all land in order and row
    // numbers follow that order.
    lst_tasks->setSortingEnabled(true);
    PlaceTw(lst_tasks, 96, 144, 6195, 2736);
    // All five buttons share one top and height. None becomes a default button, so Enter in the
    // list presses nothing.
    auto button = [this](const char* name, const char* caption, double left, double width) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        PlaceTw(b, left, 3240, width, 495);
        return b;
    };
    Cmd_exit = button("Cmd_exit", "&Exit", 168, 855);
    cmd_print = button("cmd_print", "&Print list", 1296, 1116);
    cmd_delete = button("cmd_delete", "Delete Task", 2592, 1215);
    cmd_change = button("cmd_change", "&Change Task", 3900, 1320);
    cmd_add = button("cmd_add", "&Add Task", 5280, 975);
    setTabOrder(Cmd_exit, cmd_print);
    setTabOrder(cmd_print, cmd_delete);
    setTabOrder(cmd_delete, cmd_change);
    setTabOrder(cmd_change, cmd_add);
    setTabOrder(cmd_add, lst_tasks);
    connect(Cmd_exit, &QPushButton::clicked, this, [this] { Cmd_exit_Click(); });
    connect(cmd_print, &QPushButton::clicked, this, [this] { cmd_print_Click(); });
    connect(cmd_delete, &QPushButton::clicked, this, [this] { cmd_delete_Click(); });
    connect(cmd_change, &QPushButton::clicked, this, [this] { cmd_change_Click(); });
    connect(cmd_add, &QPushButton::clicked, this, [this] { cmd_add_Click(); });
    setFixedSize(Px(6420), Px(3972));
    // Runs last, once the list and buttons exist, since loading fills the list.
    Form_Load();
}

frmTasks::~frmTasks() = default;

void frmTasks::Form_Load() {
    WindowLoaded(this);
    // Placed as it shows, over the window that asked for it (the middle of the screen may be
    // another window of the program).
    LoadTasks();
}

std::string frmTasks::DataFile(const char* name) {
    // The folder comes from the "Datapath" setting, or the runtime path when none is stored.
    const std::string folder = modZorbel::Settings().sGet("Datapath", Variant(modZorbel::RuntimePath())).toString();
    return SharedFiles().AddSlashIfMissing(folder) + name;
}

// Every task goes in as a TaskItem so the case-blind comparison applies to it.
void frmTasks::AddTask(const std::string& text) { lst_tasks->addItem(new TaskItem(Q(text))); }

// Returned in the list's current sorted order, which is the order saved and printed.
std::vector<std::string> frmTasks::Tasks() const {
    std::vector<std::string> out;
    for (int i = 0; i < lst_tasks->count(); ++i) out.push_back(S(lst_tasks->item(i)->text()));
    return out;
}

std::vector<std::string> frmTasks::ReadTaskFile(const std::string& text) {
    std::vector<std::string> pieces, tasks;
    htmltags::ExtractXMLArray(text, "<TASK>", "</TASK>", "</DETAILS>", pieces);
    // Only pieces holding a DETAILS tag give a task, and the text between that tag and its end tag
    // is taken as is.
    for (const std::string& piece : pieces)
        if (htmltags::FindNoCase(piece, "<DETAILS>") != std::string::npos) tasks.push_back(htmltags::ExtractBetweenTags(piece, "<DETAILS>", "</DETAILS>"));
    return tasks;
}

std::string frmTasks::TaskFileText(const std::vector<std::string>& tasks) {
    // Task text is put between the tags unchanged: tasks "a" and "b" give one TASK element holding
    // two DETAILS lines.
    std::string text = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<Zorbel2>\r\n\t<TASK>\r\n";
    for (const std::string& t : tasks) text += "\t\t<DETAILS>" + t + "</DETAILS>\r\n";
    text += "\t</TASK>\r\n</Zorbel2>\r\n";
    return text;
}

void frmTasks::LoadTasks() {
    ErrorTrap trap("LoadTasks", kModule);
    auto& files = SharedFiles();
    const std::string dat = DataFile("tasklist.dat"), xml = DataFile("tasklist.xml");
    // Conversion happens only when the old file exists and the new one does not yet.
    if (files.FileExists(dat) && !files.FileExists(xml)) {
        std::string text;
        if (!files.ReadTextFile(dat, text)) trap(files.LastError());
        // A line ends at CR or CR LF; the end of the file after a line end starts no further line.
        size_t at = 0;
        // Splits on CR with an optional LF after it: "a\r\nb\r" gives "a" and "b" and stops, while
        // "a\nb" stays one task because a lone LF does not split.
        while (at < text.size()) {
            const size_t cr = text.find('\r', at);
            if (cr == std::string::npos) {
                AddTask(text.substr(at));
                break;
            }
            AddTask(text.substr(at, cr - at));
            at = cr + 1;
            if (at < text.size() && text[at] == '\n') ++at;
        }
        if (lst_tasks->count() > 0) lst_tasks->setCurrentRow(0);
        // The old file goes only once the new one holds its tasks.
        SaveTasks();
        // The old file is erased once the XML exists, or when it held no tasks, since an empty
        // list writes no XML.
        if (files.FileExists(xml) || lst_tasks->count() == 0) files.EraseFile(dat);
        return;
    }
    std::string text;
    // The read's result is not checked; text starts empty, so a missing file gives an empty list.
    files.ReadTextFile(xml, text);
    for (const std::string& task : ReadTaskFile(text)) AddTask(task);
}

void frmTasks::SaveTasks() {
    ErrorTrap trap("SaveTasks", kModule);
    auto& files = SharedFiles();
    const std::string xml = DataFile("tasklist.xml");
    // An empty list is stored as no file, which LoadTasks reads back as no tasks.
    if (lst_tasks->count() == 0) {
        files.EraseFile(xml);
        return;
    }
    // One complete new file takes the old one's place; a failed write leaves the old list.
    if (!files.WriteTextFile(xml, TaskFileText(Tasks()))) trap(files.LastError());
}

void frmTasks::cmd_add_Click() {
    // Cancel (or Esc) means the user thought better of it: no task, and the file stays as it was.
    const std::optional<std::string> task = platform::InputBoxOrCancel("Enter a todo item:", "Enter a task", "", this);
    if (!task) return;
    // OK with an empty answer still adds an empty task; only Cancel adds nothing.
    AddTask(*task);
    SaveTasks();
}

QListWidgetItem* frmTasks::SelectedTask() {
    QListWidgetItem* selected = lst_tasks->currentItem();
    // The current item must also be selected, because a row can stay current after its selection
    // is cleared.
    if (selected && selected->isSelected()) return selected;
    platform::MsgBox("Please select a task first", platform::vbOKOnly, {}, this);
    return nullptr;
}

void frmTasks::cmd_change_Click() {
    QListWidgetItem* selected = SelectedTask();
    if (!selected) return;
    const std::string changed = platform::InputBox("", "Change Task", S(selected->text()), this);
    // An empty answer leaves the task unchanged.
    if (changed.empty()) return;
    // The edited text is taken out and added again so sorting puts it in its new place; nothing is
    // left selected afterwards.
    delete lst_tasks->takeItem(lst_tasks->row(selected));
    AddTask(changed);
    lst_tasks->clearSelection();
    lst_tasks->setCurrentItem(nullptr);
    SaveTasks();
}

void frmTasks::cmd_delete_Click() {
    QListWidgetItem* selected = SelectedTask();
    if (!selected) return;
    delete lst_tasks->takeItem(lst_tasks->row(selected));
    SaveTasks();
    // After the save the first row becomes current, so a following Delete or Change has a row to
    // act on.
    if (lst_tasks->count() > 0) lst_tasks->setCurrentRow(0);
}

void frmTasks::cmd_print_Click() {
    cSharedPrinter chooser;
    auto chosen = chooser.SelectPrinter(0, "Tasks", "");
    cSHAREDSubs subs;
    auto fail = [&](const RunError& err) {
        subs.NormalMouse();
        // Only these three error numbers bring a message naming the printer; any other failure
        // just restores the mouse.
        if (err.number == 482 || err.number == 483 || err.number == 484)
            platform::MsgBox("Unable to print. " + PrinterTwips().DeviceName() + " not ready", platform::vbOKOnly, {}, this);
    };
    // Cancelling the printer choice keeps the printer in use, and the list goes there.
    if (!chosen && chosen.error().number != kCancelled) return fail(chosen.error());
    // The busy mouse stays until EndDoc succeeds or a step fails.
    subs.BusyMouse();
    PrinterTwips printer;
    if (auto begun = printer.Begin(); !begun) return fail(begun.error());
    const QDateTime now = platform::Now();
    const QLocale& locale = SharedDates().Locale();
    printer.Print("");
    printer.Print("Quorvane task list", false);
    printer.NextZone();
    // The date uses the locale's short format and the time its long format.
    printer.Print("Printed " + S(locale.toString(now.date(), QLocale::ShortFormat) + " " +
                                  locale.toString(now.time(), QLocale::LongFormat)));
    printer.Print("");
    printer.Print("");
    const auto tasks = Tasks();
    // Numbered from 1 in sorted order, as in "1) first task".
    for (size_t i = 0; i < tasks.size(); ++i) printer.Print(std::to_string(i + 1) + ") " + tasks[i]);
    if (auto ended = printer.EndDoc(); !ended) return fail(ended.error());
    subs.NormalMouse();
}

void frmTasks::Cmd_exit_Click() {
    // The window is only hidden; the list stays filled and the file is already up to date.
    hide();
    SharedDelay().newDoEvents();
}

}  // namespace zorbel
