// The task list: its file round trip, the carrying over of the older format, the commands and the
// printout.
#include <QListWidget>

#include "reminders/windows/PrinterTwips.h"
#include "reminders/windows/frmTasks.h"
#include "shared/cSharedFileSubs.h"
#include "shared/ui/mSHAREDPrinters.h"
#include "testing/FileFaults.h"
#include "WindowsFixture.h"

namespace {

using zorbel::frmTasks;

// Each test starts the program with its data folder inside the temporary folder and automatic
// backups off, so the task file is always data/tasklist.xml there.
class TaskList : public WindowsFixture {
protected:
    void SetUp() override {
        WindowsFixture::SetUp();
        // The data folder is made before Start, so that the DATAPATH given to it names a folder
        // that exists.
        SharedFiles().MkMissingDir(dir.file("data"));
        Start({"OWNER,Single", "DATAPATH," + dir.path() + "/data", "NOAUTOBACKUPS,TRUE"});
    }
    std::string Xml() { return testing_support::TempFolder::read(dir.file("data/tasklist.xml")); }
    bool XmlExists() { return SharedFiles().FileExists(dir.file("data/tasklist.xml")); }
    // The current row only when that row is also selected; -1 otherwise, which lets the tests tell
    // a cleared selection from row 0.
    static int Selected(frmTasks& w) {
        auto* list = Find<QListWidget>(&w, "lst_tasks");
        return list->currentItem() && list->currentItem()->isSelected() ? list->currentRow() : -1;
    }
    // Sets both things Selected checks, the current row and its selection; the row must be within
    // the list.
    static void SelectRow(frmTasks& w, int row) {
        auto* list = Find<QListWidget>(&w, "lst_tasks");
        list->setCurrentRow(row);
        list->item(row)->setSelected(true);
    }
};

}  // namespace

TEST_F(TaskList, OlderFormatIsCarriedOverOnce) {
    // The old file's lines, CR LF apart, come in sorted by byte value with the empty line first:
    // "b", "A", "" gives "", "A", "b", and the carried-over list opens with row 0 selected.
    dir.write("data/tasklist.dat", "b\r\nA\r\n\r\n");
    {
        frmTasks w;
        EXPECT_EQ(w.Tasks(), (std::vector<std::string>{"", "A", "b"}));
        EXPECT_EQ(Selected(w), 0);
    }
    EXPECT_FALSE(SharedFiles().FileExists(dir.file("data/tasklist.dat")));
    // The new file holds every task as one DETAILS element inside a single TASK, indented with
    // tabs, each line ending in CR LF.
    EXPECT_EQ(Xml(),
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<Zorbel2>\r\n\t<TASK>\r\n\t\t<DETAILS></DETAILS>\r\n"
              "\t\t<DETAILS>A</DETAILS>\r\n\t\t<DETAILS>b</DETAILS>\r\n\t</TASK>\r\n</Zorbel2>\r\n");

    // With both files the new one is read and the old one left alone.
    dir.write("data/tasklist.dat", "old\r\n");
    // With the XML present the .dat is not read, and the list opens with nothing selected, unlike
    // the carrying over.
    frmTasks again;
    EXPECT_EQ(again.Tasks(), (std::vector<std::string>{"", "A", "b"}));
    EXPECT_EQ(Selected(again), -1);
    EXPECT_TRUE(SharedFiles().FileExists(dir.file("data/tasklist.dat")));
}

TEST_F(TaskList, TasksRoundTripUnchangedAndTheLastDeletionLeavesNoFile) {
    {
        frmTasks w;
        EXPECT_TRUE(w.Tasks().empty());
        EXPECT_FALSE(XmlExists());  // nothing written until the first change
        // Blanks around a task and the characters the XML must escape all have to come back
        // unchanged from the file.
        for (const char* t : {"  Buy <milk> & \"eggs\"  ", "call Bob", "Zebra"}) {
            script.answerInputBox(t);
            Click(&w, "cmd_add");
        }
        script.answerInputBox("");  // OK on an empty field: an empty task, sorted first
        Click(&w, "cmd_add");
        EXPECT_EQ(w.Tasks(), (std::vector<std::string>{"", "  Buy <milk> & \"eggs\"  ", "call Bob", "Zebra"}));
    }
    {
        frmTasks w;
        EXPECT_EQ(w.Tasks(), (std::vector<std::string>{"", "  Buy <milk> & \"eggs\"  ", "call Bob", "Zebra"}));
        Click(&w, "cmd_change");  // nothing selected
        EXPECT_EQ(script.prompts().back(), "Please select a task first");
        SelectRow(w, 2);
        Click(&w, "cmd_change");  // cancelled: no change
        // The change box opens with the selected task's text as its default.
        EXPECT_EQ(script.asked().back().defaultText, "call Bob");
        EXPECT_EQ(w.Tasks()[2], "call Bob");
        script.answerInputBox("Answer Bob");
        SelectRow(w, 2);
        Click(&w, "cmd_change");
        EXPECT_EQ(w.Tasks(), (std::vector<std::string>{"", "  Buy <milk> & \"eggs\"  ", "Answer Bob", "Zebra"}));
        // A change leaves no row selected.
        EXPECT_EQ(Selected(w), -1);
        // Row 0 is deleted each time: the selection moves to the new first row while tasks remain,
        // and goes to -1 once the list is empty.
        for (int left = 3; left >= 0; --left) {
            SelectRow(w, 0);
            Click(&w, "cmd_delete");
            EXPECT_EQ(w.Tasks().size(), static_cast<size_t>(left));
            EXPECT_EQ(Selected(w), left > 0 ? 0 : -1);
        }
    }
    EXPECT_FALSE(XmlExists());
}

TEST_F(TaskList, CancellingAddTaskAddsNothing) {
    // Without a file none is made; with one, it keeps its bytes.
    for (const bool withFile : {false, true}) {
        SCOPED_TRACE(withFile);
        if (withFile) dir.write("data/tasklist.xml", frmTasks::TaskFileText({"keep me"}));
        frmTasks w;
        // Every input box from here cancels, so both clicks check that a cancel neither adds nor
        // writes.
        script.cancel(platform::kInputBox);
        Click(&w, "cmd_add");
        Click(&w, "cmd_add");  // nobody there to answer: the box gives its cancel
        EXPECT_EQ(script.prompts(platform::kInputBox), (std::vector<std::string>{"Enter a todo item:", "Enter a todo item:"}));
        EXPECT_EQ(w.Tasks(), withFile ? std::vector<std::string>{"keep me"} : std::vector<std::string>{});
        EXPECT_EQ(XmlExists(), withFile);
        if (withFile) EXPECT_EQ(Xml(), frmTasks::TaskFileText({"keep me"}));
        // Clears the scripted answers and recorded prompts, so the second pass counts only its own
        // two prompts.
        platform::dialogs::Reset();
    }
    frmTasks again;
    EXPECT_EQ(again.Tasks(), (std::vector<std::string>{"keep me"}));
}

TEST_F(TaskList, ReadingCutsAtTheClosingTagAndAFailedSaveKeepsTheOldFile) {
    // Tag names match in any case, text between a DETAILS end and the next start is dropped, and
    // reading stops at the first closing TASK tag.
    EXPECT_EQ(frmTasks::ReadTaskFile("<zorbel2><task><details>one</DETAILS>tail<Details>two</details>rest\r\n</TASK>"
                                     "<TASK><DETAILS>not read</DETAILS></TASK>"),
              (std::vector<std::string>{"one", "two"}));
    // Tag-like text inside a task does not survive the round trip: "a</details>b" reads back as
    // "a", "x<DETAILS>y" as "xy".
    EXPECT_EQ(frmTasks::ReadTaskFile(frmTasks::TaskFileText({"a</details>b", "x<DETAILS>y"})),
              (std::vector<std::string>{"a", "xy"}));
    EXPECT_TRUE(frmTasks::ReadTaskFile("").empty());

    dir.write("data/tasklist.xml", frmTasks::TaskFileText({"keep me"}));
    frmTasks w;
    {
        // While it lives, writes to a path containing "tasklist" fail with ENOSPC; the add then
        // must leave the file on disk as it was.
        testing_support::FileFaults faults;
        faults.fail(platform::FileOp::Write, "tasklist", ENOSPC);
        script.answerInputBox("new");
        Click(&w, "cmd_add");
    }
    EXPECT_EQ(Xml(), frmTasks::TaskFileText({"keep me"}));
}

TEST_F(TaskList, PrintsTheHeadingAndNumberedTasks) {
    // One test printer whose output goes to a PDF in the temporary folder; reset at the end so it
    // does not outlast this test.
    mSHAREDPrinters::SetPrintersForTests(std::vector<std::string>{"Office Laser"});
    mSHAREDPrinters::Current().OutputFile = dir.file("tasks.pdf");
    dir.write("data/tasklist.xml", frmTasks::TaskFileText({"alpha", "Beta"}));
    frmTasks w;
    Click(&w, "cmd_print");
    std::vector<std::string> texts;
    double printedX = 0;
    for (const auto& m : zorbel::PrinterTwips::LastJob()) {
        // The rest of the "Printed " line varies, so only its start is compared, and its x
        // position is kept to check it is set right of zero.
        texts.push_back(m.text.rfind("Printed ", 0) == 0 ? "Printed" : m.text);
        if (m.text.rfind("Printed ", 0) == 0) printedX = m.x;
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"", "Quorvane task list", "Printed", "", "", "1) alpha", "2) Beta"}));
    EXPECT_GT(printedX, 0);
    EXPECT_TRUE(SharedFiles().FileExists(dir.file("tasks.pdf")));
    mSHAREDPrinters::SetPrintersForTests(std::nullopt);
}
