#pragma once
// The ticket editor: one ticket's owner, description, priority, type, category, version, details,
// comment, interested parties and state, shown modally by clsCMSTicket::Edit.
#include <QDialog>
#include <string>
#include <vector>

#include "shared/ui/UnsavedText.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTextEdit;
class QAction;
class clsCMSTicket;

class frmCMSTicket : public QDialog, public UnsavedTextWindow {
    Q_OBJECT
public:
    explicit frmCMSTicket(QWidget* parent = nullptr);

    // Edits a save would keep (a date, a tick, a comment): leaving without saving asks first, and so
    // does the program's Quit.
    bool HoldsUnsavedText() const override;
    bool MayLoseUnsavedText() override;

    // The user left without saving (also by the close box). The user asked for the acknowledgement.
    bool Cancelled = true;
    bool SendAck = false;

    // Every box from the ticket, so that saving a re-edited ticket keeps what it held.
    void FillEditor(const clsCMSTicket& ticket);
    void ReadFromEditor(clsCMSTicket& ticket) const;
    void SetBodyText(const std::string& BodyText);
    // The selected characters of the details box, trimmed; empty when nothing is selected.
    std::string SelectedDetailsText() const;

    // The fixed entries of the lists.
    static const char* const kPriorities[9];
    static const char* const kTypes[4];
    static const char* const kCategories[8];

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    // What the boxes hold as a save would read them; and whether that differs from what they were
    // filled with (or held when the editor loaded).
    std::vector<std::string> Shown() const;
    void cmdSaveAndExit_Click();
    void cmdExitNoSave_Click();
    void cmdSettings_Click();

    QLineEdit* txtFrom = nullptr;
    QLineEdit* txtEmail = nullptr;
    QLineEdit* txtDate = nullptr;
    QLineEdit* txtSubject = nullptr;
    QLabel* lblTicket = nullptr;
    QComboBox* cmbPriority = nullptr;
    QComboBox* cmbType = nullptr;
    QComboBox* cmbCategory = nullptr;
    QLineEdit* txtVersion = nullptr;
    QTextEdit* TB1 = nullptr;
    QTextEdit* txtComment = nullptr;
    QListWidget* lstUsers = nullptr;
    QCheckBox* chkClosed = nullptr;
    QCheckBox* chkNotify = nullptr;
    QPushButton* cmdSaveAndExit = nullptr;
    QPushButton* cmdExitNoSave = nullptr;
    QPushButton* cmdSettings = nullptr;
    QAction* mnuInsertVersion = nullptr;
    QAction* mnuInsertDesc = nullptr;
    std::vector<std::string> filled_;
    bool letGo_ = false;   // the user let the edits go at a Quit's question: its close asks no more
    bool closedByProgram_ = false;   // a close the program made, not the user's close box
};
