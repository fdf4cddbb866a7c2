#pragma once
// The desktop's special folders, each with a trailing separator ("" when the desktop has none).
#include <string>

class QWidget;

class cSharedGetSpecialFolder {
public:
    std::string LocalAppsFolder(QWidget* hWnd = nullptr);   // per-user application data
    std::string MyDocsFolder(QWidget* hWnd = nullptr);
    std::string DesktopFolder(QWidget* hWnd = nullptr);
    std::string SystemTempFolder(QWidget* hWnd = nullptr);
};
