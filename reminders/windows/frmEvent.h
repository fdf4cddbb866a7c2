#pragma once
// The modal event editor: one event's text, recurrence rule (six kinds, one tab each), alarm, file to
// run, sound, alert mail and sharing. It edits a copy of the event it is given and hands that copy
// back in EventData only when Save succeeds, so Abort or a refused Save leave the stored event as it
// was.
#include <QDate>
#include <QDialog>
#include <array>
#include <string>

#include "platform/Result.h"
#include "reminders/engine/EventEditor.h"
#include "shared/ui/PasteOnce.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabBar;

namespace zorbel {

class frmEvent : public QDialog, public IEventEditor {
    Q_OBJECT
public:
    explicit frmEvent(QWidget* parent = nullptr);
    ~frmEvent() override;

    void ConvertToPickShareMode() override;
    void ShowModal() override;

    // Runs the load step once (the first use of the window's controls or its showing).
    void EnsureLoaded();
    bool isLoaded() const { return loaded_; }
    // Writes the controls into the event; false (with the message shown) when a check refuses them.
    bool CopyFormToData();

    int SelectedRecurrence() const { return selectedRecurrence_; }
    const std::string& DateFormat() const { return dateFormat_; }

public slots:
    void cmdSave_Click();
    void cmdAbort_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void BuildControls();
    void UpdateEventFrames(int Index);
    void CopyDataToForm();
    void SetupRelatedItems();
    void UpdateAlarmAdvice();
    void SelectShareUsers(const std::string& Names);
    void ClearShareUsers();
    void StartDateClick(int which);
    void SetStartDate(int which, const QDate& date);
    void PickFile();
    void PickWav();
    // The panel fields of the chosen recurrence, with their checks.
    Result<bool> PanelToData(clsEvent& e);
    Result<bool> FieldsToData(clsEvent& e);

    bool loaded_ = false;
    int selectedRecurrence_ = 0;
    std::string dateFormat_;
    std::array<QDate, 3> startDates_{};  // the dates behind the three start-date labels

    QTabBar* TabStrip1;
    QFrame* tabArea_;
    std::array<QFrame*, 6> fraEvent{};
    std::array<QCheckBox*, 8> chkDay{};  // 1 to 7
    QLineEdit* txtDayOfMonth;
    QComboBox* lstMonthNames;
    std::array<QLineEdit*, 3> txtPeriod{};      // months, weeks, days
    std::array<QLabel*, 3> lblStartDate{};      // months, weeks, days
    QComboBox* lstDayNumber;
    QComboBox* lstDayName;
    QComboBox* lstMonths;

    QFrame* Frame1;
    PasteOncePlainTextEdit* txtDesc;
    QRadioButton* optShowOnce;
    QRadioButton* optRepeat;
    QLineEdit* txtDaysWarning;
    QCheckBox* chkTimed;
    QLabel* lblEventTime;
    QLineEdit* txtTime;
    QLabel* lblWarning;
    QLineEdit* txtMinutesWarning;
    QLabel* lblAlarmAdvice;
    QCheckBox* chkRunFile;
    QLabel* lblExecFile;
    QPushButton* cmdPickFile;
    QCheckBox* chkMakeNoise;
    QLabel* lblWavFile;
    QPushButton* cmdPickWav;
    QCheckBox* chkEmailTo;
    QLineEdit* txtEmailAlert;

    QFrame* FrameShared;
    QCheckBox* chkShared;
    QCheckBox* chkSpecificShare;
    QListWidget* lstUsers;

    QLabel* lblLayer;
    QComboBox* cmbLayers;
    QPushButton* cmdAbort;
    QPushButton* cmdSave;
};

}  // namespace zorbel
