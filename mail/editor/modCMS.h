#pragma once
// The support-ticket store: the folder CMS below the filter folder and its own settings file,
// settings.ini in that folder.
#include <string>

class cSHAREDSettings;

namespace modCMS {

// The store's folder ("<filter folder>/CMS").
std::string CMSFolder();
// On the first call creates the store's folder (and missing parents) and its settings object; on
// every call points that object at the folder's settings.ini and loads it, replacing what it held.
void InitCMS();
// The store's settings (empty until InitCMS has run).
cSHAREDSettings& CMSSettings();
bool CMSInitialised();

}  // namespace modCMS
