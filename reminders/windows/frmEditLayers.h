#pragma once
// Renames the event categories: one field for each of the 21 slots of the category table.
#include <QDialog>
#include <array>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zorbel {

class frmEditLayers : public QDialog {
    Q_OBJECT
public:
    explicit frmEditLayers(QWidget* parent = nullptr);
    ~frmEditLayers() override;

    void cmdAccept_Click();
    void cmdAbort_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::array<QLineEdit*, 21> txtDesc{};
    std::array<QLabel*, 21> Label1{};
    QPushButton* cmdAccept;
    QPushButton* cmdAbort;
};

}  // namespace zorbel
