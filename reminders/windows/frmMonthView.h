#pragma once
// The month view: one calendar month as six weeks of day boxes, Sunday first, with the events of the
// chosen category in them (recurring events at every occurrence in the month), stepping by month and
// year, the month's event list as a text file, and two printouts of the month.
#include <QDate>
#include <QDialog>
#include <array>
#include <string>

#include "platform/Result.h"

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

namespace zorbel {

class frmMonthView : public QDialog {
    Q_OBJECT
public:
    explicit frmMonthView(QWidget* parent = nullptr);
    ~frmMonthView() override;

    void LoadMonth(int vMonth, int vYear, int Listindex);

    int CurrentMonth = 0;
    int CurrentYear = 0;

    // The month's event list as the View Event List button writes it.
    std::string EventListText() const;
    // Where that button writes it: a folder of the user's own in the temporary folder.
    static std::string TempFileName();

    void cmdViewEvents_Click();
    void cmd_print_Click();
    void cmdPrintCal_Click();
    void StepMonth(int by);
    void StepYear(int by);
    void cmdNow_Click();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Form_Load();
    void ClearBoxes();
    void SetupBoxes(const QDate& first);
    void DisableControls();
    void EnableControls();
    void Place(int box, const std::string& text, bool recurring, const std::string& tip);
    QLabel* Box(const QDate& d, const QDate& first);
    void PrintFailed(const RunError& err);

    bool LoadingLayers = false;
    bool loaded_ = false;

    QLabel* lblDate;
    std::array<QLabel*, 7> lblDay{};
    std::array<QLabel*, 42> Calbox{};
    QFrame* Frame1;
    QPushButton* cmd_prevyear;
    QPushButton* cmd_prevmonth;
    QPushButton* cmdNow;
    QPushButton* cmd_nextmonth;
    QPushButton* cmd_nextyear;
    QComboBox* cmbLayers;
    QPushButton* cmd_print;
    QPushButton* cmdPrintCal;
    QPushButton* cmdViewEvents;
    QPushButton* cmd_exit;
};

}  // namespace zorbel
