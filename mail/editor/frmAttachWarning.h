#pragma once
// Asked before an attachment is opened: runnable kinds may only be saved, plain text opens at once,
// anything else offers opening or saving, saving preselected.
#include <QDialog>
#include <string>
#include <string_view>

class QFrame;
class QPushButton;
class QRadioButton;

class frmAttachWarning : public QDialog {
    Q_OBJECT
public:
    explicit frmAttachWarning(QWidget* parent = nullptr);

    bool IsExeFile = false;        // "OK" always answers save
    bool SaveAttachment = false;
    bool OpenAttachment = false;

    // Decides by the name's last extension and, when given, by what the content is; except for
    // plain text, shows the window modally. The answer is then in SaveAttachment / OpenAttachment.
    void GetConfirmation(const std::string& Filename, std::string_view Content = {});

    // A name or content that runs as a program on this desktop or elsewhere.
    static bool RunnableName(const std::string& Filename);
    static bool RunnableContent(std::string_view Content);
    static bool PlainTextContent(std::string_view Content);

protected:
    void reject() override;

private:
    void IllegalFile();
    void AskAboutFile();
    void cmdOK_Click();
    void Leave();

    QFrame* fraWarning = nullptr;
    QFrame* fraExecutable = nullptr;
    QFrame* fraAdvice = nullptr;
    QRadioButton* optOpen = nullptr;
    QRadioButton* optSave = nullptr;
};
