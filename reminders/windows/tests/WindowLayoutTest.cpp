// Every reminder window shown as the user sees it: no caption, field text or column title is cut
// short, and the category editor's fields stand in two straight columns.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTreeWidget>
#include <set>

#include "reminders/windows/frmEditLayers.h"
#include "reminders/windows/frmEvent.h"
#include "reminders/windows/frmMain.h"
#include "reminders/windows/frmMonthView.h"
#include "reminders/windows/frmOptions.h"
#include "reminders/windows/frmReminder.h"
#include "reminders/windows/frmTasks.h"
#include "WindowsFixture.h"

namespace {

// Installs the component's windows on top of the base fixture's folders, fixed clock and scripted
// modal driver, so every window built in a test finds those in place.
class WindowLayout : public WindowsFixture {
protected:
    void SetUp() override {
        WindowsFixture::SetUp();
        zorbel::InstallWindows();
    }

    // What of the window's visible texts does not fit the room it has: "name: text" for each.
    static std::vector<std::string> CutTexts(QWidget* window) {
        // Showing the window and processing the queued events lets its layouts give each child its
        // real width; the widths measured below depend on that.
        window->show();
        QCoreApplication::processEvents();
        std::vector<std::string> cut;
        // Each report reads "window.child: text", naming both objects so a failure points at the
        // control whose text is cut.
        auto report = [&](QWidget* w, const QString& text) {
            cut.push_back(window->objectName().toStdString() + "." + w->objectName().toStdString() + ": " + text.toStdString());
        };
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // Children hidden within the window, such as controls on a tab page that is not
            // current, and children of zero width are skipped because they show nothing.
            if (!w->isVisibleTo(window) || w->width() <= 0) continue;
            if (auto* label = qobject_cast<QLabel*>(w)) {
                // Wrapping labels, empty labels and picture labels are left out, so only
                // single-line text is measured.
                if (label->wordWrap() || label->text().isEmpty() || !label->pixmap().isNull()) continue;
                if (label->minimumSizeHint().width() > label->width()) report(w, label->text());
            } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
                auto* box = static_cast<QAbstractButton*>(w);
                // A check or radio box's size hint covers its indicator and caption together, so a
                // hint wider than the box means the caption is clipped.
                if (!box->text().isEmpty() && box->sizeHint().width() > box->width()) report(w, box->text());
            } else if (auto* button = qobject_cast<QPushButton*>(w)) {
                // A push button's own padding is generous; its text only needs to clear the frame.
                int needed = 0;
                // Ampersands are removed because they are not drawn, and only the widest line
                // counts. For example, "&Add" is measured as "Add" plus 8 pixels.
                for (const QString& line : QString(button->text()).remove(QLatin1Char('&')).split(QLatin1Char('\n')))
                    needed = std::max(needed, button->fontMetrics().horizontalAdvance(line) + 8);
                if (!button->text().isEmpty() && needed > button->width()) report(w, button->text());
            } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                // A short value (a time, a number, a name) is seen whole; long ones such as paths scroll.
                if (edit->text().isEmpty() || edit->text().size() > 20) continue;
                // The room is the contents width less both text margins and 4 more pixels; a short
                // value wider than this would scroll part of itself out of view.
                const int room = edit->contentsRect().width() - edit->textMargins().left() - edit->textMargins().right() - 4;
                if (edit->fontMetrics().horizontalAdvance(edit->text()) > room) report(w, edit->text());
            } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
                QHeaderView* header = tree->header();
                for (int i = 0; i < header->count(); ++i) {
                    // Hidden or collapsed columns show no title, so their size hints are not
                    // compared.
                    if (header->isSectionHidden(i) || header->sectionSize(i) == 0) continue;
                    if (header->sectionSizeHint(i) > header->sectionSize(i)) report(w, tree->headerItem()->text(i));
                }
            }
        }
        // Hiding the window again means its next check, after a tab or option change, begins with
        // a new show and layout pass.
        window->hide();
        return cut;
    }
};

}  // namespace

TEST_F(WindowLayout, NoReminderWindowCutsItsTexts) {
    Start({"OWNER,Dad", "NETWORKED,TRUE", "SHAREDDATAPATH," + dir.path() + "/shared/", "DATAPATH," + dir.path(),
           "NOAUTOBACKUPS,TRUE"});
    std::vector<std::string> cut;
    // A window checked more than once can report the same text again; the set built below keeps
    // one copy of each.
    auto check = [&](QWidget& w) {
        for (std::string& c : CutTexts(&w)) cut.push_back(std::move(c));
    };
    zorbel::frmMain main;
    check(main);
    zorbel::frmEvent event;
    event.EnsureLoaded();
    // Ticking the timed box makes the time fields visible, so they are measured as well.
    Find<QCheckBox>(&event, "chkTimed")->setChecked(true);
    // Each tab page is brought forward in turn, because CutTexts skips controls on hidden pages.
    for (int tab = 0; tab < Find<QTabBar>(&event, "TabStrip1")->count(); ++tab) {
        Find<QTabBar>(&event, "TabStrip1")->setCurrentIndex(tab);
        check(event);
    }
    zorbel::frmOptions options;
    check(options);
    Find<QRadioButton>(&options, "optSingle")->setChecked(true);
    check(options);
    zorbel::frmEditLayers layers;
    check(layers);
    zorbel::frmTasks tasks;
    check(tasks);
    zorbel::frmMonthView month;
    check(month);
    frmReminder reminder;
    check(reminder);
    std::set<std::string> unique(cut.begin(), cut.end());
    // The failure message lists each distinct cut text on its own indented line.
    EXPECT_TRUE(unique.empty()) << [&] {
        std::string all;
        for (const std::string& c : unique) all += "\n  " + c;
        return all;
    }();
}

TEST_F(WindowLayout, TheCategoryFieldsStandInTwoStraightColumns) {
    StartSingle();
    zorbel::frmEditLayers w;
    // field(i) is the geometry of txtDesc<i>. Fields 0 to 9 make the first column and fields 10 to
    // 19 the second.
    auto field = [&](int i) { return Find<QLineEdit>(&w, ("txtDesc" + std::to_string(i)).c_str())->geometry(); };
    for (int row = 0; row < 10; ++row) {
        EXPECT_EQ(field(row).left(), field(0).left()) << row;
        EXPECT_EQ(field(10 + row).left(), field(10).left()) << 10 + row;
        EXPECT_EQ(field(10 + row).top(), field(row).top()) << "row " << row << " is level across both columns";
        // Every step down between rows must equal the step from row 0 to row 1.
        if (row > 0) EXPECT_EQ(field(row).top() - field(row - 1).top(), field(1).top() - field(0).top()) << row;
    }
    // txtDesc20 must sit below the bottom of the first column's last field.
    EXPECT_GT(field(20).top(), field(9).bottom());
}
