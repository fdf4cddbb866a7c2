/*
 * Shows the program log in a top-level window. The log is read again from log.txt on construction
 * and on each Refresh; every load replaces the text and stamps the title with the current time in
 * the system's short format. There is no layout manager: resizeEvent places the menu bar across
 * the top and sizes the text box under it.
 */
#include "mail/shell/frmLog.h"

#include <QApplication>
#include <QDateTime>
#include <QLocale>
#include <QMenuBar>
#include <QPlainTextEdit>

#include "mail/shell/frmMain.h"
#include "platform/CodePage.h"
#include "platform/ProgramFolder.h"
#include "shared/cSharedFileSubs.h"
#include "shared/ui/cSharedGraphicsAPI.h"

frmLog::frmLog(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("frmLog");
    setWindowTitle("Log");
    menuBar = new QMenuBar(this);
    mnuLog = menuBar->addMenu("Log");
    mnuLog->setObjectName("mnuLog");
    mnuRefresh = mnuLog->addAction("Refresh");
    mnuRefresh->setObjectName("mnuRefresh");
    connect(mnuRefresh, &QAction::triggered, this, &frmLog::LoadLog);
    txtLog = new QPlainTextEdit(this);
    txtLog->setObjectName("txtLog");
    txtLog->setReadOnly(true);
    // Placed under the menu bar by hand; its size is set only in resizeEvent.
    txtLog->move(0, menuBar->sizeHint().height());
    if (frmMain* main = frmMain::Instance()) setWindowIcon(main->windowIcon());
    resize(640, 480);
    LoadLog();
}

void frmLog::LoadLog() {
    cSharedFileSubs files;
    std::string text;
    // The whole file is read on each load, so a long log is read in full every time.
    files.ReadTextFile(platform::ProgramFolder() + "/log.txt", text);
    txtLog->setPlainText(platform::FromSystemText(text));
    setWindowTitle("Log file as of " +
                   QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
}

void frmLog::resizeEvent(QResizeEvent*) {
    const int top = menuBar->sizeHint().height();
    menuBar->resize(width(), top);
    // Fixed margins of 350 and 400 twips come off the width and height. The text box never goes
    // below 10 px either way, even in a tiny window.
    const int w = width() - int(cSharedGraphicsAPI::TwipsToPixels(350));
    const int h = height() - int(cSharedGraphicsAPI::TwipsToPixels(400));
    txtLog->resize(std::max(w, 10), std::max(h - top, 10));
}
