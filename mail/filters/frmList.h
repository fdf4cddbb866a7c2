#pragma once
// A plain list of lines with an OK button; the caller fills lstWords and shows it modally.
#include <QDialog>

class QListWidget;

class frmList : public QDialog {
    Q_OBJECT
public:
    explicit frmList(QWidget* parent = nullptr);
    QListWidget* lstWords = nullptr;
    void ShowModal() { exec(); }
};
