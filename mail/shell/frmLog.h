#pragma once
// A viewer of the program log, log.txt in the program folder, with a Refresh command.
#include <QWidget>

class QMenuBar;
class QMenu;
class QAction;
class QPlainTextEdit;

class frmLog : public QWidget {
    Q_OBJECT
public:
    explicit frmLog(QWidget* parent = nullptr);

    QPlainTextEdit* txtLog = nullptr;
    QMenuBar* menuBar = nullptr;
    QMenu* mnuLog = nullptr;
    QAction* mnuRefresh = nullptr;

    void LoadLog();

protected:
    void resizeEvent(QResizeEvent* event) override;
};
