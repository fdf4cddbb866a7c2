/*
 * Decides how an attachment may be handled before it is opened, judging both the name's extension
 * and the content's own bytes. GetConfirmation picks one of three outcomes: a runnable name or
 * content goes to IllegalFile, which allows saving only; a "txt" name with plain-text content sets
 * OpenAttachment without showing anything; anything else goes to AskAboutFile. One dialog holds
 * all the frames and options, and each path switches which frames are visible before exec. OK and
 * Cancel both end in Leave, and the caller reads the answer afterwards from SaveAttachment and
 * OpenAttachment.
 */
#include "mail/editor/frmAttachWarning.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeDatabase>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/CodePage.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSharedFileSubs.h"
#include "shared/ui/WindowPlacement.h"
#include "shared/ui/cSharedLang.h"

namespace {

// Kinds that run as programs here or on the systems mail comes from.
const char* const kRunnable[] = {"exe", "pif", "scr", "bat", "vbs", "com", "js",       "wsh", "lnk",
                                 "desktop", "sh", "bash", "run", "bin", "appimage", "jar", "py",
                                 "pl",  "rb",  "deb", "rpm"};

// Content types that the desktop would start rather than show.
const char* const kRunnableTypes[] = {"application/x-executable",
                                      "application/x-sharedlib",
                                      "application/x-pie-executable",
                                      "application/x-elf",
                                      "application/x-shellscript",
                                      "application/x-desktop",
                                      "application/x-ms-dos-executable",
                                      "application/x-msdownload",
                                      "application/x-msi",
                                      "application/x-java-archive",
                                      "application/x-python-bytecode",
                                      "text/x-python",
                                      "text/x-python3",
                                      "application/x-perl",
                                      "application/x-ruby",
                                      "application/vnd.debian.binary-package",
                                      "application/x-rpm",
                                      "application/x-executable-script",
                                      "application/x-appimage"};

// A bordered panel holding one word-wrapped label; the label's stretch factor of 1 makes it fill
// the panel's width, so its wrap follows the dialog's fixed width.
QFrame* TextFrame(const char* name, const QString& text, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(frame);
    auto* label = new QLabel(text, frame);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return frame;
}

// The extension a name is judged by, in lower case. Dots and blanks at the end of a name are dropped
// by the file systems mail comes from, so "script.sh. " runs there as "script.sh" does.
std::string JudgedExtension(std::string name) {
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    // Folding makes the comparison blind to case, so "SETUP.EXE" is judged by the same extension
    // as "setup.exe" against the lower-case list.
    return systext::Fold(cSharedFileSubs::ExtOnly(name));
}

QMimeType TypeOf(std::string_view content) {
    // Built once on the first call and reused. mimeTypeForData looks only at the bytes and never
    // at a file name, so a renamed file is still recognised by what it holds.
    static const QMimeDatabase db;
    return db.mimeTypeForData(QByteArray(content.data(), qsizetype(content.size())));
}

}  // namespace

// Builds every frame, option and button once. The visibility of fraExecutable and fraAdvice, and
// whether Open is enabled, are set afresh by IllegalFile or AskAboutFile before each showing.
frmAttachWarning::frmAttachWarning(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAttachWarning"));
    setWindowTitle(QStringLiteral("Warning!"));
    setWindowIcon(QApplication::windowIcon());
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    fraWarning = TextFrame("fraWarning",
                           QStringLiteral("Email attachments can contain viruses or malicious code. By opening an "
                                          "attachment you run the risk of infecting your computer."),
                           this);
    fraExecutable = TextFrame("fraExecutable",
                              QStringLiteral("Warning! This is an executable file. You can only save it to disk, and "
                                             "you should not run it until you have virus-scanned it."),
                              this);
    fraAdvice = TextFrame("fraAdvice",
                          QStringLiteral("The safest option is to save all attachments to disk and then check them "
                                         "with an UP TO DATE virus scanner."),
                          this);
    optOpen = new QRadioButton(QStringLiteral("Open or Run the attachment"), this);
    optOpen->setObjectName(QStringLiteral("optOpen"));
    optSave = new QRadioButton(QStringLiteral("Save this attachment to disk"), this);
    optSave->setObjectName(QStringLiteral("optSave"));
    auto* buttons = new QHBoxLayout;
    auto* cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    auto* cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    buttons->addStretch(1);
    layout->addWidget(fraWarning);
    layout->addWidget(fraExecutable);
    layout->addWidget(fraAdvice);
    layout->addSpacing(12);
    layout->addWidget(optOpen);
    layout->addWidget(optSave);
    layout->addSpacing(20);
    layout->addLayout(buttons);
    // Hidden until IllegalFile shows it. adjustSize in the two show methods recomputes the height
    // after each switch of visibility.
    fraExecutable->setVisible(false);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    // Goes to the overridden reject, which is also what Escape and the close box reach, so every
    // way out other than OK clears both answers.
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });
    setFixedWidth(420);
    SharedLang().TranslateForm(this);
}

// Matches the judged extension exactly and never by prefix: "setup.tar.sh" gives "sh" and is
// runnable, while "notes.shell" gives "shell" and is not.
bool frmAttachWarning::RunnableName(const std::string& Filename) {
    const std::string ext = JudgedExtension(Filename);
    for (const char* r : kRunnable)
        if (ext == r) return true;
    return false;
}

bool frmAttachWarning::RunnableContent(std::string_view Content) {
    // Empty content is never runnable, so a caller that passes no bytes is judged by the name
    // alone.
    if (Content.empty()) return false;
    // Scripts and binaries that a file manager would start, whatever the name says.
    if (Content.starts_with("#!") || Content.starts_with("\x7f" "ELF") || Content.starts_with("MZ")) return true;
    // inherits also accepts any type that the MIME database lists as a subtype of one of these,
    // not only an exact match.
    const QMimeType type = TypeOf(Content);
    for (const char* t : kRunnableTypes)
        if (type.inherits(QString::fromLatin1(t))) return true;
    return false;
}

bool frmAttachWarning::PlainTextContent(std::string_view Content) {
    if (Content.empty()) return true;
    // Runnable content is excluded first, so content that would run is never treated as text, even
    // where its sniffed type counts as a kind of text/plain.
    if (RunnableContent(Content)) return false;
    return TypeOf(Content).inherits(QStringLiteral("text/plain"));
}

// Example: "notes.txt" holding "hello" opens at once; "notes.txt" holding "#!/bin/sh" is runnable
// by content and goes to IllegalFile; "photo.jpg" goes to AskAboutFile.
void frmAttachWarning::GetConfirmation(const std::string& Filename, std::string_view Content) {
    const std::string ext = JudgedExtension(Filename);
    if (RunnableName(Filename) || RunnableContent(Content)) {
        IllegalFile();
    } else if (ext == "txt" && PlainTextContent(Content)) {
        OpenAttachment = true;
    } else {
        AskAboutFile();
    }
}

// Open is unchecked and disabled, so Save is the only choice and OK can only answer save.
void frmAttachWarning::IllegalFile() {
    optOpen->setChecked(false);
    optOpen->setEnabled(false);
    optSave->setChecked(true);
    fraExecutable->setVisible(true);
    fraAdvice->setVisible(false);
    adjustSize();
    window_placement::CentreOnOwner(this);
    exec();
}

// Open is enabled again because the same dialog may have been used for a runnable file before.
// Save stays preselected.
void frmAttachWarning::AskAboutFile() {
    optSave->setChecked(true);
    optOpen->setChecked(false);
    optOpen->setEnabled(true);
    fraExecutable->setVisible(false);
    fraAdvice->setVisible(true);
    adjustSize();
    window_placement::CentreOnOwner(this);
    exec();
}

// IsExeFile overrides the options. If neither option is checked, neither answer is set.
void frmAttachWarning::cmdOK_Click() {
    if (IsExeFile)
        SaveAttachment = true;
    else if (optOpen->isChecked())
        OpenAttachment = true;
    else if (optSave->isChecked())
        SaveAttachment = true;
    Leave();
}

void frmAttachWarning::reject() {
    SaveAttachment = false;
    OpenAttachment = false;
    Leave();
}

// Hiding the dialog ends the modal loop started by exec in IllegalFile or AskAboutFile.
void frmAttachWarning::Leave() {
    hide();
    SharedDelay().RegularDoEvents();
}
