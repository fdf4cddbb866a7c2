#pragma once
// The About window: which program and version runs. Its opener creates it, shows it modally and
// deletes it; the window keeps its English texts.
#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

class fSHAREDAbout : public QDialog {
    Q_OBJECT
public:
    explicit fSHAREDAbout(QWidget* parent = nullptr);

    QLabel* lblversion = nullptr;
    QPushButton* cmdExit = nullptr;

    // "<title> version: a.b.c", followed by " (<description>)" when the version carries one.
    static std::string VersionLine();
    // The words after the version's numbers ("beta" of "2.0.15-beta"); empty when there are none.
    static std::string VersionDescription(const std::string& version);

public slots:
    void cmdExit_Click();
};
