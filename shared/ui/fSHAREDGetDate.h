#pragma once
// Asks for a date as day, month and year fields laid out in the system's short-date order, with the
// system's date separator between them. The year field always comes last. The zero date (30 December
// 1899) stands for no date: as the default it means today, and a cancelled dialog returns it.
#include <QDate>
#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

class fSHAREDGetDate : public QDialog {
    Q_OBJECT
public:
    explicit fSHAREDGetDate(QWidget* parent = nullptr);

    bool Cancelled = false;
    bool DateOk = false;

    static QDate ZeroDate() { return QDate(1899, 12, 30); }

    QDate GetDate(const std::string& OptionalTitle, const QDate& vDefaultDate);
    QDate GetDateInCurrentMonth(const std::string& vWindowTitle, const QDate& vDefaultDate);
    void setWindowTitleText(const std::string& Title);   // the WindowTitle property
    void setDefaultDate(const QDate& vData) { defaultDate_ = vData; }

    // Prepares the fields (the ask operations run it; tests may run it and show the window themselves).
    void SetupForm();
    // The date the dialog holds as accepted.
    QDate ChosenDate() const { return chosen_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void DisplayDefaultDate();
    bool DateApproved();
    bool FormKeyPress(QKeyEvent* e);
    bool FieldKeyPress(int index, QKeyEvent* e);
    bool YearKeyPress(QKeyEvent* e);
    void FieldLostFocus(int index);
    void Accept();
    void Cancel();
    void FocusAtEnd(QLineEdit* field);
    QLineEdit* MonthField() const;
    QLineEdit* DayField() const;

    QLineEdit* txtfield_[2];
    QLabel* lblSlash_[2];
    QLineEdit* txtYear_;
    QLabel* lblFormatString_;
    QPushButton* cmdAccept_;
    QPushButton* cmdAbort_;

    QDate defaultDate_;
    QDate chosen_;
    std::string order_ = "MM/DD";
    int monthField_ = 0;
    int dayField_ = 1;
    bool cancelling_ = false;
    QLineEdit* caretAtEnd_ = nullptr;
};
