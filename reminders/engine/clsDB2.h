#pragma once
// The earlier event files: fixed records of 498 bytes, one an event, read once so that start-up can
// carry them over into the XML event files. Nothing writes this format any more.
#include <cstdint>
#include <string>
#include <vector>

#include "reminders/engine/clsEvent.h"

class clsDB2 {
public:
    static constexpr size_t kRecordLength = 498;

    std::vector<EventPtr> AllEvents;
    bool IsEventsDB = false;
    bool IsSharedDB = false;
    bool IsExpiredDB = false;

    void LoadDB(const std::string& vDBName, bool NoClear = false, bool ReadOnly = false);
    void ExportToXML(const std::string& XMLFilename);
    long RecordCount() const { return static_cast<long>(AllEvents.size()); }

    // The number of records a file of this many bytes holds (a half record rounds to even).
    static long RecordsInLength(std::uint64_t length);
    // One record's bytes as a new event (fields as stored; owner, category and sound not yet filled).
    static EventPtr TransferTypeToObject(const unsigned char* record);
    // The reverse, for writing test files and for completeness of the format.
    static std::string TransferObjectToType(const clsEvent& e);

private:
    std::string fileName_;
};

namespace modZorbel {
// Converts the legacy file into the XML file for start-up (the step start-up runs when the XML file
// is missing).
void ConvertLegacy(const std::string& legacyFile, const std::string& xmlFile, bool expired);
}  // namespace modZorbel
