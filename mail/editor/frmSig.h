#pragma once
// Edits one signature file, sig.txt: a mail folder's own signature or the default one of the
// message-store root.
#include <QDialog>
#include <string>

class QPlainTextEdit;

class frmSig : public QDialog {
    Q_OBJECT
public:
    explicit frmSig(QWidget* parent = nullptr);

    // The signature file edited; set before the window is shown.
    std::string Filename;

    int exec() override;
    QPlainTextEdit* Box() const { return txtSignature; }

private:
    void Form_Load();
    void cmdOK_Click();
    void cmdSetAsDefault_Click();
    std::string BoxText() const;
    void SetBoxText(const std::string& text);
    QPlainTextEdit* txtSignature = nullptr;
};

// Opens the signature window for a folder's sig.txt, modally.
namespace modSignatures {
void EditSignature(const std::string& folder);
}
