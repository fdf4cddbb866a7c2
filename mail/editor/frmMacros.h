#pragma once
// A window for the text macros' file; it offers the text box and its buttons only.
#include <QDialog>

class frmMacros : public QDialog {
    Q_OBJECT
public:
    explicit frmMacros(QWidget* parent = nullptr);
};
