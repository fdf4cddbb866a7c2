#pragma once
// The component window: the list of reminder events (local, shared from others and, on request,
// expired) filtered by category, with its toolbar, pop-up menus, search, sorting, row colours and the
// 30-second refresh that catches a new day, changed shared files and alarms.
#include <QWidget>
#include <string>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QAction;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class clsEvent;

namespace zorbel {

class frmMain : public QWidget {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    Q_INVOKABLE void FillEvents(int CatNum);
    Q_INVOKABLE void EditOptions();
    void SetColours();
    void RefreshKeepSelection();

    void DeleteSelectedEvents();
    bool EditSelectedEvent(bool PickShareMode);
    void PushSelectedEvent();
    void EditLayers();
    void MonthView();
    void Tasklist();
    void ViewLog();
    void LayersToForm();

    // The toolbar's and the menus' commands, by button key and entry name.
    void Toolbar1_ButtonClick(const std::string& key);
    void mnuFind_Click(int Index);
    void mnuShareWith_Click();
    void mnuBackup_Click();
    void mnuViewBackups_Click();
    void mnuAbout_Click();
    void mnuHelp_Click();
    void TimerRefresh_Timer();
    void ListEvents_ColumnClick(int column);
    void ListEvents_dblClick();

    // The close box: hides the window and tells the holder, which keeps it loaded.
    bool Form_QueryUnload(bool byUser);

    // The first selected row's 1-based number, 0 when none is selected.
    int SelectedRowNumber() const;
    QTreeWidgetItem* SelectedRow() const;

signals:
    void ShutDownZorbel();
    void Rescan();
    void WindowClosed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Form_Load();
    void Form_Resize();
    void StoreSize();
    void SetupToolbar();
    void ShowLocalEvents(int CatNum);
    void ShowSharedEvents(int CatNum);
    void ShowExpiredEvents(int CatNum);
    void AddListItem(clsEvent& e);
    void CheckAlarms();
    void PopupAtMouse(QMenu* menu);
    int CategoryIndex() const;

    std::string SearchTerm;
    int LastDay = 0;
    bool LoadingCategories = false;
    bool loaded_ = false;
    bool sizeStored_ = false;

    QToolBar* Toolbar1;
    QTreeWidget* ListEvents;
    QFrame* Frame1;
    QLabel* lbl_layers;
    QComboBox* cmbCategories;
    QCheckBox* chkExpired;
    QTimer* TimerRefresh;
    QMenu* mnuSettingMenu;
    QMenu* mnuHelpMenu;
    QMenu* mnuRightClick;
};

}  // namespace zorbel
