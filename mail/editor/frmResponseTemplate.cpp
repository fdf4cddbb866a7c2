#include "mail/editor/frmResponseTemplate.h"
#include "mail/editor/EditorText.h"

#include <QApplication>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <string_view>
#include <QVBoxLayout>

#include "mail/model/modSubs.h"
#include "platform/CaseBlindPath.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "shared/ErrorTrap.h"
#include "shared/cSharedFileSubs.h"
#include "shared/ui/PasteOnce.h"

using namespace editor_text;

namespace modTemplates {

namespace {
constexpr std::string_view kSubject = "subject:";
constexpr std::string_view kAttachment = "attachment:";

// The header lines of a template are found by their words anywhere in a line, so a content whose
// first line holds "subject:" or "attachment:" would be read as header. Such a template is written
// with both header lines, attachment first: no template written before had that start, and a file
// that has it holds its header in those two lines, the rest being content whatever it says.
bool ReadProtected(const std::string& text, Template& t) {
    if (text.compare(0, kAttachment.size(), kAttachment) != 0) return false;
    const size_t first = text.find("\r\n");
    if (first == std::string::npos || text.compare(first + 2, kSubject.size(), kSubject) != 0) return false;
    const size_t second = text.find("\r\n", first + 2);
    if (second == std::string::npos) return false;
    t.attachment = text.substr(kAttachment.size(), first - kAttachment.size());
    t.subject = text.substr(first + 2 + kSubject.size(), second - first - 2 - kSubject.size());
    t.content = text.substr(second + 2);
    return true;
}

std::string Plain(const Template& t) {
    std::string out;
    if (!t.subject.empty()) out += std::string(kSubject) + t.subject + "\r\n";
    if (!t.attachment.empty()) out += std::string(kAttachment) + t.attachment + "\r\n";
    return out + t.content;
}
}  // namespace

Template Parse(const std::string& text) {
    Template t;
    if (ReadProtected(text, t)) return t;
    size_t pos = 0;
    while (true) {
        const size_t eol = text.find("\r\n", pos);
        if (eol == std::string::npos) break;   // a last line without a line break is never a header
        const std::string line = text.substr(pos, eol - pos);
        const bool subject = line.find(kSubject) != std::string::npos;
        const bool attachment = line.find(kAttachment) != std::string::npos;
        if (!subject && !attachment) break;
        const std::string value = line.substr(line.find(':') + 1);
        if (subject) t.subject = value;
        if (attachment) t.attachment = value;
        pos = eol + 2;
    }
    t.content = text.substr(pos);
    return t;
}

std::string Compose(const Template& t) {
    // A header value is one line: a pasted line break would end the header there.
    const Template saved{OneLine(t.subject), OneLine(t.attachment), t.content};
    // The plain form whenever it reads back as it was, so most templates look as they always did.
    std::string out = Plain(saved);
    if (Parse(out) == saved) return out;
    return std::string(kAttachment) + saved.attachment + "\r\n" + std::string(kSubject) + saved.subject + "\r\n" + saved.content;
}

std::string RootFolder() { return cSharedFileSubs::AddForwardSlashIfMissing(modSubs::DataFolderPath) + "Autoreply/"; }

namespace {
// A name inside the template tree: no separator of either kind (the file toolkit takes "\\" as one
// too), no "." or ".." that would step out, and not blank.
bool IsTreeName(std::string_view name) {
    return name.find_first_of("/\\") == std::string_view::npos && name != "." && name != ".." &&
           name.find_first_not_of(" \t") != std::string_view::npos;
}
}  // namespace

std::string SavePath(const std::string& typed, std::string* refusal) {
    const auto refuse = [&](std::string why) {
        if (refusal) *refusal = std::move(why);
        return std::string();
    };
    if (refusal) refusal->clear();
    if (typed.find_first_not_of(" \t") == std::string::npos) return refuse("Please enter a name for the template.");
    const std::string root = RootFolder();
    std::string path;
    if (typed.size() > root.size() && systext::EqualNoCase(std::string_view(typed).substr(0, root.size()), root)) {
        // The full path the box shows for a template of the tree (in any capitals, as the file toolkit
        // finds folders): each step below the root must be a name of the tree.
        const std::string_view below = std::string_view(typed).substr(root.size());
        for (size_t at = 0;;) {
            const size_t slash = below.find('/', at);
            if (!IsTreeName(below.substr(at, slash == std::string_view::npos ? slash : slash - at))) {
                path.clear();
                break;
            }
            if (slash == std::string_view::npos) {
                path = typed;
                break;
            }
            at = slash + 1;
        }
    } else if (IsTreeName(typed)) {
        path = root + typed;
    }
    // Anything else would write outside the tree: over the block lists, the address book or any
    // text file the user may write.
    if (path.empty())
        return refuse("\"" + typed +
                      "\" is not a template name. A template is saved in the template folder under a name without "
                      "\"/\", \"\\\" or \"..\", such as \"Thanks\".");
    // The tree lists and opens ".txt" files only (attachments share the folders), so a template
    // saved under another name could never be picked again.
    const std::string name = cSharedFileSubs::FileOnly(path);
    if (systext::Lower(cSharedFileSubs::ExtOnly(name)) == "txt") return path;
    return path + (name.back() == '.' ? "txt" : ".txt");
}

}  // namespace modTemplates

namespace {
constexpr const char* kModule = "frmResponseTemplate";
QString PathText(const std::string& p) { return QFile::decodeName(QByteArray::fromStdString(p)); }
std::string PathBytes(const QString& p) { return QFile::encodeName(p).toStdString(); }
std::string KeyOf(const QTreeWidgetItem* n) { return PathBytes(n->data(0, Qt::UserRole).toString()); }

std::string Lower(const std::string& s) { return systext::Lower(s); }
}  // namespace

frmResponseTemplate::frmResponseTemplate(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmResponseTemplate"));
    setWindowTitle(QStringLiteral("Response Templates - Double-click a node to use it"));
    setWindowIcon(QApplication::windowIcon());
    auto* outer = new QHBoxLayout(this);
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    outer->addWidget(TreeView1, 1);
    auto* right = new QVBoxLayout;
    outer->addLayout(right, 2);
    TabStrip1 = new QTabBar(this);
    TabStrip1->setObjectName(QStringLiteral("TabStrip1"));
    TabStrip1->addTab(QStringLiteral("File"));
    TabStrip1->addTab(QStringLiteral("Content"));
    right->addWidget(TabStrip1);
    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto* form = new QFormLayout(Frame1);
    txtSubject = new QLineEdit(Frame1);
    txtSubject->setObjectName(QStringLiteral("txtSubject"));
    txtAttach = new QLineEdit(Frame1);
    txtAttach->setObjectName(QStringLiteral("txtAttach"));
    txtFilename = new QLineEdit(Frame1);
    txtFilename->setObjectName(QStringLiteral("txtFilename"));
    form->addRow(QStringLiteral("Subject:"), txtSubject);
    form->addRow(QStringLiteral("Attachment:"), txtAttach);
    form->addRow(QStringLiteral("Filename:"), txtFilename);
    right->addWidget(Frame1);
    txtContent = new PasteOncePlainTextEdit(this);
    txtContent->setObjectName(QStringLiteral("txtContent"));
    txtContent->setFont(QFont(QStringLiteral("Courier New")));
    right->addWidget(txtContent, 1);
    right->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdSave = new QPushButton(QStringLiteral("Save"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setAutoDefault(false);
    cmdSave->setAutoDefault(false);
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdOK);
    right->addLayout(buttons);
    ShowTab(0);
    resize(640, 400);

    connect(TabStrip1, &QTabBar::currentChanged, this, [this](int i) { ShowTab(i); });
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* n) {
        const std::string key = KeyOf(n);
        if (key != current_) ShowTemplate(key);
    });
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] { Pick(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { Pick(); });
    connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(); });
}

void frmResponseTemplate::ShowTab(int index) {
    Frame1->setVisible(index == 0);
    txtContent->setVisible(index != 0);
}

std::string frmResponseTemplate::Subject() const { return S(txtSubject->text()); }
std::string frmResponseTemplate::Attachment() const { return S(txtAttach->text()); }
std::string frmResponseTemplate::Filename() const { return PathBytes(txtFilename->text()); }
std::string frmResponseTemplate::Content() const { return ToCRLF(S(txtContent->toPlainText())); }

void frmResponseTemplate::FillTemplateTree() {
    TreeView1->clear();
    const std::string root = modTemplates::RootFolder();
    auto* node = new QTreeWidgetItem(TreeView1, QStringList{QStringLiteral("Reply templates")});
    node->setData(0, Qt::UserRole, PathText(root));
    AddTemplateFolder(root, node);
}

void frmResponseTemplate::AddTemplateFolder(const std::string& path, QTreeWidgetItem* parent) {
    cSharedFileSubs& files = SharedFiles();
    FileNameList folders;
    if (Result<void> r = files.FillFolders(path, folders); !r.ok()) ErrorTrap("AddTemplateFolder", kModule)(r.error());
    const std::string base = cSharedFileSubs::AddForwardSlashIfMissing(path);
    for (int i = 1; i <= folders.Count(); ++i) {
        const std::string listed = folders.Item(i).value();
        std::string label = listed;
        label.erase(std::remove(label.begin(), label.end(), '/'), label.end());
        label.erase(std::remove(label.begin(), label.end(), '\\'), label.end());
        auto* node = new QTreeWidgetItem(parent, QStringList{PathText(label)});
        node->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
        node->setData(0, Qt::UserRole, PathText(base + listed));
        AddTemplateFolder(base + listed, node);
    }
    FileNameList templates;
    if (Result<void> r = files.FillFiles(path, "txt", templates); !r.ok()) ErrorTrap("AddTemplateFolder", kModule)(r.error());
    for (int i = 1; i <= templates.Count(); ++i) {
        const std::string name = templates.Item(i).value();
        auto* node = new QTreeWidgetItem(parent, QStringList{PathText(name)});
        node->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
        node->setData(0, Qt::UserRole, PathText(cSharedFileSubs::Combine(path, name)));
    }
}

void frmResponseTemplate::Guess(const std::string& MessageSubject) {
    DidPick = false;
    FillTemplateTree();
    QTreeWidgetItem* root = TreeView1->topLevelItem(0);
    if (!root) return;
    root->setExpanded(true);
    TreeView1->setCurrentItem(root);
    TreeView1->scrollToItem(root);
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t blank = MessageSubject.find(' ', start);
        parts.push_back(Lower(MessageSubject.substr(start, blank == std::string::npos ? std::string::npos : blank - start)));
        if (blank == std::string::npos) break;
        start = blank + 1;
    }
    if (parts.size() < 2) return;
    int best = 0;
    std::string bestKey;
    QTreeWidgetItemIterator it(TreeView1);
    for (; *it; ++it) {
        const std::string label = Lower(S((*it)->text(0)));
        int count = 0;
        for (const std::string& p : parts)
            if (label.find(p) != std::string::npos) ++count;
        if (count > best) {
            best = count;
            bestKey = KeyOf(*it);
        }
    }
    if (!bestKey.empty()) ShowTemplate(bestKey);
}

QTreeWidgetItem* frmResponseTemplate::NodeByKey(const std::string& key) const {
    QTreeWidgetItemIterator it(TreeView1);
    for (; *it; ++it)
        if (KeyOf(*it) == key) return *it;
    return nullptr;
}

void frmResponseTemplate::ShowTemplate(const std::string& key) {
    if (Lower(cSharedFileSubs::ExtOnly(key)) != "txt" || cSharedFileSubs::FileOnly(key).find('.') == std::string::npos) {
        current_.clear();
        return;
    }
    current_ = key;
    std::string text;
    modTemplates::Template t;
    if (SharedFiles().LoadTextFile(key, text)) t = modTemplates::Parse(text);
    txtSubject->setText(Q(t.subject));
    txtAttach->setText(Q(t.attachment));
    txtFilename->setText(PathText(key));
    txtContent->setPlainText(Q(t.content));
    if (QTreeWidgetItem* n = NodeByKey(key)) {
        TreeView1->setCurrentItem(n);
        n->setExpanded(true);
    }
}

void frmResponseTemplate::Pick() {
    if (current_.empty()) return;
    DidPick = true;
    hide();
    done(QDialog::Accepted);
}

void frmResponseTemplate::cmdSave_Click() {
    std::string refusal;
    std::string file = modTemplates::SavePath(Filename(), &refusal);
    if (file.empty()) {
        platform::MsgBox(refusal, platform::vbOKOnly | platform::vbExclamation, {}, this);
        txtFilename->setFocus();
        return;
    }
    // The name as it lies on disk, so the question names the template the user sees in the tree and
    // the saved file is shown under its node.
    file = platform::ResolvePath(file);
    cSharedFileSubs& files = SharedFiles();
    // Saving the template shown writes it back; any other file of that name (in any capitals: the
    // file toolkit reaches it so) is another template, replaced only when the user says so.
    if (!systext::EqualNoCase(file, current_) && files.FileExists(file) &&
        platform::MsgBox("A template named \"" + cSharedFileSubs::FileOnly(file) + "\" already exists. Replace it?",
                         platform::vbYesNo | platform::vbQuestion, {}, this) != platform::vbYes)
        return;
    const std::string text = modTemplates::Compose({Subject(), Attachment(), Content()});
    if (!files.WriteTextFile(file, text)) return;
    FillTemplateTree();
    current_.clear();
    ShowTemplate(file);
}
