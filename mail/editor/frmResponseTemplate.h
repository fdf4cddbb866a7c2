#pragma once
// Reply templates: text files under the data folder's Autoreply tree, each a few header lines
// ("subject:", "attachment:") and the content. The window shows the tree, preselects the template
// whose name best matches a text, lets the user view, edit and save templates, and hands the chosen
// template's fields back to the message window.
#include <QDialog>
#include <string>

class QLineEdit;
class QPlainTextEdit;
class QTabBar;
class QTreeWidget;
class QTreeWidgetItem;
class QGroupBox;
class QPushButton;

namespace modTemplates {
struct Template {
    std::string subject, attachment, content;
    bool operator==(const Template&) const = default;
};
// A template file's text split into its fields.
Template Parse(const std::string& text);
// The text written for the fields; it reads back as them (line breaks in the subject and attachment
// become blanks).
std::string Compose(const Template& t);
// The root of the template tree: the data folder's Autoreply folder, ending in '/'.
std::string RootFolder();
// Where a template is saved for the name typed in its Filename box: a bare name (no "/", "\\", not
// "." or "..", not blank) inside the template folder, or the full path of a place in the template
// tree as the box shows it; ".txt" is added to a file name that does not end in it (in any case),
// so "greeting" becomes "greeting.txt" and "notes.md" "notes.md.txt". Anything else is refused:
// empty, with the reason for the user in `refusal`.
std::string SavePath(const std::string& typed, std::string* refusal = nullptr);
}  // namespace modTemplates

class frmResponseTemplate : public QDialog {
    Q_OBJECT
public:
    explicit frmResponseTemplate(QWidget* parent = nullptr);

    bool DidPick = false;

    void Guess(const std::string& MessageSubject);

    // The boxes as they stand (edits included).
    std::string Subject() const;
    std::string Attachment() const;
    std::string Filename() const;
    std::string Content() const;
    const std::string& CurrentTemplate() const { return current_; }

    void ShowTemplate(const std::string& key);
    void FillTemplateTree();

private:
    void AddTemplateFolder(const std::string& path, QTreeWidgetItem* parent);
    void Pick();
    void cmdSave_Click();
    void ShowTab(int index);
    QTreeWidgetItem* NodeByKey(const std::string& key) const;

    QTreeWidget* TreeView1 = nullptr;
    QTabBar* TabStrip1 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QLineEdit* txtSubject = nullptr;
    QLineEdit* txtAttach = nullptr;
    QLineEdit* txtFilename = nullptr;
    QPlainTextEdit* txtContent = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdOK = nullptr;
    std::string current_;
};
