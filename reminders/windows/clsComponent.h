#pragma once
// The component's one public class: the host hands it a runtime path at start-up, asks for options,
// the daily date refresh, scans, and shows, hides and shuts down the component window; the component
// answers only through the seven signals below, raised synchronously and in order.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/ZorbelComponent.h"

class clsComponent : public QObject {
    Q_OBJECT
public:
    explicit clsComponent(QObject* parent = nullptr);
    ~clsComponent() override;

    bool SettingsInitialised() const;
    std::string DLLVersion() const;
    void Startup(const std::string& RuntimePath);
    void SetOptions(const std::string& RuntimePath);
    void RefreshDates();
    void ScanEvents();
    void ShowMain();
    void HideMain();
    void ShutDown();

    // The component window. It raises ShutDownZorbel(), Rescan() and WindowClosed() and has the
    // invokable members FillEvents(int) and EditOptions(); until a window library provides one the
    // component runs without it.
    using MainWindowFactory = std::function<QWidget*()>;
    static void SetMainWindowFactory(MainWindowFactory factory);
    QWidget* MainWindow() const { return fMain_.data(); }

signals:
    void TestEvent();
    void TodaysEvents(const platform::TextList& Todays);
    void UpcomingEvents(const platform::TextList& Upcoming);
    void MailEvent(const std::string& ToAddr, const std::string& Subject, const std::string& MessageText);
    void ShutDownZorbel();
    void Closed();
    void AllEvents(const std::string& strAllEvents);

private slots:
    void fMain_ShutDownZorbel();
    void fMain_Rescan();
    void fMain_WindowClosed();

private:
    bool CreateMain();

    QPointer<QWidget> fMain_;
};
