#pragma once
// A user of the ticket register: name, address, password, level and the tickets owned and watched.
// The register keeps no users yet, so the window only lays out what it will show.
#include <QDialog>
#include <string>

class frmCMSUser : public QDialog {
    Q_OBJECT
public:
    explicit frmCMSUser(QWidget* parent = nullptr);
    void NewUser(const std::string& Name, const std::string& Email);
};
