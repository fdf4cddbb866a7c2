#pragma once
// The to-do list: one line of text a task, kept in alphabetical order and saved to tasklist.xml in the
// data folder after every change; a task list of the older one-line-a-task format is carried over the
// first time the window opens.
#include <QDialog>
#include <string>
#include <vector>

class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace zorbel {

class frmTasks : public QDialog {
    Q_OBJECT
public:
    explicit frmTasks(QWidget* parent = nullptr);
    ~frmTasks() override;

    void SaveTasks();
    // The tasks in list order.
    std::vector<std::string> Tasks() const;
    // The text tasklist.xml holds for these tasks.
    static std::string TaskFileText(const std::vector<std::string>& tasks);
    // The tasks a tasklist.xml text holds.
    static std::vector<std::string> ReadTaskFile(const std::string& text);

    void cmd_add_Click();
    void cmd_change_Click();
    void cmd_delete_Click();
    void cmd_print_Click();
    void Cmd_exit_Click();

private:
    void Form_Load();
    void LoadTasks();
    void AddTask(const std::string& text);
    // The selected task; nullptr after telling the user to select one.
    QListWidgetItem* SelectedTask();
    static std::string DataFile(const char* name);

    QListWidget* lst_tasks;
    QPushButton* Cmd_exit;
    QPushButton* cmd_print;
    QPushButton* cmd_delete;
    QPushButton* cmd_change;
    QPushButton* cmd_add;
};

}  // namespace zorbel
