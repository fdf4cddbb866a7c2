#pragma once
// The splash window shown while the program starts: a picture, a copyright line and the current
// step of the start-up in lblStatus.
#include <QWidget>
#include <string>

class QLabel;

class frmSplash : public QWidget {
    Q_OBJECT
public:
    explicit frmSplash(QWidget* parent = nullptr);

    QLabel* Picture1 = nullptr;
    QLabel* lblStatus = nullptr;
    QLabel* lblCopyright = nullptr;

    // Writes the step text and lets pending window messages run.
    void SetStatus(const std::string& text);

private:
    void Form_Load();
};
