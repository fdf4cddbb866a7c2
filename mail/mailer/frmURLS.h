#pragma once
// A small list of web links, each shown by its description; a click opens the link in the browser.
#include <QWidget>
#include <functional>
#include <string>

class QPushButton;
class QTreeWidget;

class frmURLS : public QWidget {
    Q_OBJECT
public:
    explicit frmURLS(QWidget* parent = nullptr);

    void ClearAll();
    void AddUrl(const std::string& Url, const std::string& Desc);

    // How a link is opened: the desktop's browser through the safe opener unless replaced (tests).
    std::function<void(const std::string&)> Opener;

    void ListView1_Click();
    void ListView1_ItemClick();
    void cmdExit_Click();

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QTreeWidget* ListView1 = nullptr;
    QPushButton* cmdExit = nullptr;
};
