#pragma once
// The component library's root object: creates the public class by name for the host.
#include <QObject>

#include "platform/ZorbelComponent.h"

class ZorbelPlugin : public QObject, public platform::IComponentFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.corvex.ComponentFactory/1.0")
    Q_INTERFACES(platform::IComponentFactory)
public:
    // "ZorbelLib.clsComponent" or "clsComponent".
    platform::IZorbelComponent* CreateObject(const std::string& className, const std::string& programFolder) override;
};
