#pragma once
// The local time zone as the numeric zone of a mail Date header, and mail Date header values with a
// numeric zone converted to local time.
#include <QDateTime>
#include <QTimeZone>
#include <string>

#include "platform/Result.h"

namespace mSHAREDTimeZone {

// What the system says about the zone in force at the moment asked for.
struct ZoneInformation {
    QByteArray zoneId;       // e.g. "Europe/Berlin"
    int offsetMinutes = 0;   // local time minus UTC, daylight saving included while it is in effect
    bool daylightTime = false;
};

// "+0100", "-0500", "+0530": the sign (+ at or ahead of UTC) and the offset's hours and minutes.
std::string ZoneText(int offsetMinutes);
// The local zone now (the program's clock), filling ZoneInfo and ZoneText.
void LocalZoneOffset(ZoneInformation& zoneInfo, std::string& zoneText);
// The same for a given zone and moment.
void ZoneOffsetAt(const QTimeZone& zone, const QDateTime& moment, ZoneInformation& zoneInfo, std::string& zoneText);

// "Tue, 01 Jan 2008 10:00:00 -0500 (EST)" as local date and time; a text without a numeric zone (GMT,
// EST, none) or without a readable date is a type mismatch.
Result<QDateTime> ZoneDateToLocal(const std::string& dateText);
// The same, converted into the given zone instead of the local one.
Result<QDateTime> ZoneDateToZone(const std::string& dateText, const QTimeZone& zone);

}  // namespace mSHAREDTimeZone
