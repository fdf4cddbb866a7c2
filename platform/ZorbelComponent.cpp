/*
 * Wraps a component object loaded from a plugin: the constructor registers a Sink with the object,
 * and the Sink turns each event callback into its owner's matching Qt signal.
 */
#include "platform/ZorbelComponent.h"

#include <QPluginLoader>

namespace platform {

struct ZorbelComponent::Sink : IZorbelEvents {
    explicit Sink(ZorbelComponent* owner) : o(owner) {}
    void TestEvent() override { emit o->TestEvent(); }
    void TodaysEvents(const TextList& Todays) override { emit o->TodaysEvents(Todays); }
    void UpcomingEvents(const TextList& Upcoming) override { emit o->UpcomingEvents(Upcoming); }
    void MailEvent(const std::string& ToAddr, const std::string& Subject, const std::string& MessageText) override {
        emit o->MailEvent(ToAddr, Subject, MessageText);
    }
    void ShutDownZorbel() override { emit o->ShutDownZorbel(); }
    void Closed() override { emit o->Closed(); }
    void AllEvents(const std::string& strAllEvents) override { emit o->AllEvents(strAllEvents); }
    ZorbelComponent* o;
};

ZorbelComponent::ZorbelComponent(std::unique_ptr<IZorbelComponent> object, std::shared_ptr<QPluginLoader> library,
                                 QObject* parent)
    : QObject(parent), sink_(std::make_unique<Sink>(this)), object_(std::move(object)), library_(std::move(library)) {
    // object must be non-null; from here on every event the component raises is emitted as a
    // signal.
    object_->Advise(sink_.get());
}

ZorbelComponent::~ZorbelComponent() {
    // The sink is detached before the object goes, so no event reaches a signal during teardown.
    if (object_) object_->Advise(nullptr);
    object_.reset();
    // The library stays loaded: Qt keeps plugin libraries until the program ends, and windows of the
    // component may still be queued for deletion.
}

}  // namespace platform
