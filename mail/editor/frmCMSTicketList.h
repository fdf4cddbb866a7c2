#pragma once
// The ticket list: every stored ticket, sortable by any column; a double click edits one, and the
// selected ones can be published again.
#include <QDialog>
#include <memory>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class clsCMSTickets;

class frmCMSTicketList : public QDialog {
    Q_OBJECT
public:
    explicit frmCMSTicketList(QWidget* parent = nullptr);
    ~frmCMSTicketList() override;

    // Rebuilds the ticket collection and its rows from Tickets.txt. A ticket file that cannot be read
    // is left out with a log line.
    void FillTicketList();
    void ListView1_ColumnClick(int column);
    // Edits the ticket of the selected row, then fills the list again.
    void EditSelected();
    void cmdExport_Click();

    static constexpr int kOpenColour = 0x0000C0, kClosedColour = 0x008000;   // 0x00BBGGRR

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QTreeWidget* ListView1 = nullptr;
    QPushButton* cmdExport = nullptr;
    QPushButton* cmdOK = nullptr;
    std::unique_ptr<clsCMSTickets> tickets_;
    bool descending_ = true;   // flipped before each sort, so the first sort is ascending
};

namespace modCMS {
// The scanner window's ticket command: the list, shown modally, then unloaded.
void ShowTicketList(QWidget* parent = nullptr);
}
