#pragma once
// The reminder component as its host sees it: the public class's operations, its seven events as Qt
// signals (connected directly, so they arrive synchronously and in order), and the interfaces the
// component library implements behind them. The library is loaded at run time; only these abstract
// interfaces cross the library boundary.
#include <QObject>
#include <QtPlugin>
#include <memory>
#include <string>

#include "platform/Collection.h"

class QPluginLoader;

namespace platform {

using TextList = Collection<std::string>;

// Implemented by the host side; the component calls it for every event it raises.
class IZorbelEvents {
public:
    virtual ~IZorbelEvents() = default;
    virtual void TestEvent() = 0;
    virtual void TodaysEvents(const TextList& Todays) = 0;
    virtual void UpcomingEvents(const TextList& Upcoming) = 0;
    virtual void MailEvent(const std::string& ToAddr, const std::string& Subject, const std::string& MessageText) = 0;
    virtual void ShutDownZorbel() = 0;
    virtual void Closed() = 0;
    virtual void AllEvents(const std::string& strAllEvents) = 0;
};

// The public class's operations, in their interface order.
class IZorbelComponent {
public:
    virtual ~IZorbelComponent() = default;
    virtual bool SettingsInitialised() = 0;
    virtual std::string DLLVersion() = 0;
    virtual void Startup(const std::string& RuntimePath) = 0;
    virtual void SetOptions(const std::string& RuntimePath) = 0;
    virtual void RefreshDates() = 0;
    virtual void ScanEvents() = 0;
    virtual void ShowMain() = 0;
    virtual void HideMain() = 0;
    virtual void ShutDown() = 0;
    // Where the events go (nullptr: nowhere).
    virtual void Advise(IZorbelEvents* sink) = 0;
};

// The root object of a component library: creates its classes by name.
class IComponentFactory {
public:
    virtual ~IComponentFactory() = default;
    // A new object of the class, owned by the caller; nullptr for a class the library does not have.
    // programFolder is the host's program folder.
    virtual IZorbelComponent* CreateObject(const std::string& className, const std::string& programFolder) = 0;
};

// The host's handle on one component object: its operations, and its events as signals.
class ZorbelComponent : public QObject {
    Q_OBJECT
public:
    ZorbelComponent(std::unique_ptr<IZorbelComponent> object, std::shared_ptr<QPluginLoader> library,
                    QObject* parent = nullptr);
    ~ZorbelComponent() override;

    bool SettingsInitialised() { return object_->SettingsInitialised(); }
    std::string DLLVersion() { return object_->DLLVersion(); }
    void Startup(const std::string& RuntimePath) { object_->Startup(RuntimePath); }
    void SetOptions(const std::string& RuntimePath) { object_->SetOptions(RuntimePath); }
    void RefreshDates() { object_->RefreshDates(); }
    void ScanEvents() { object_->ScanEvents(); }
    void ShowMain() { object_->ShowMain(); }
    void HideMain() { object_->HideMain(); }
    void ShutDown() { object_->ShutDown(); }

signals:
    void TestEvent();
    void TodaysEvents(const platform::TextList& Todays);
    void UpcomingEvents(const platform::TextList& Upcoming);
    void MailEvent(const std::string& ToAddr, const std::string& Subject, const std::string& MessageText);
    void ShutDownZorbel();
    void Closed();
    void AllEvents(const std::string& strAllEvents);

private:
    struct Sink;  // hears the component and raises the signals
    std::unique_ptr<Sink> sink_;
    std::unique_ptr<IZorbelComponent> object_;
    std::shared_ptr<QPluginLoader> library_;  // released after the object
};

}  // namespace platform

#define CORVEX_COMPONENT_FACTORY_IID "org.corvex.ComponentFactory/1.0"
Q_DECLARE_INTERFACE(platform::IComponentFactory, CORVEX_COMPONENT_FACTORY_IID)
