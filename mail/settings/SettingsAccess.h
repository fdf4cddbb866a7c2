#pragma once
// Reading and writing the catalogue's keys through a settings store. A reader names itself so it gets
// the default listed for it:
//
//     bool check = keys::GetBool(main, keys::CHECK(n), keys::Reader::Pop3Client).value_or(true);
//     keys::Set(main, keys::TITLE(0), title);
//
// Typed reads fail with "Type mismatch" when the stored value (or the reader's default) does not
// convert, as a text where a number is wanted does; the caller logs that through its ErrorTrap and
// keeps the value it had.
#include <QDate>
#include <string>

#include "mail/settings/SettingsKeys.h"
#include "platform/Result.h"
#include "shared/Variant.h"

class cSHAREDSettings;

namespace keys {

// The value the store gives this reader: the stored value, or the reader's default. `given` is the
// default for keys whose reader supplies it (the columns' designed widths, the message-store root).
Variant Get(const cSHAREDSettings& store, const Slot& slot, Reader reader = Reader::Any,
            const Variant& given = Variant());
// The stored value, or the reader's default when the key is absent or holds nothing but blanks: a
// blank left by an older version or a hand edit is no value to a read that wants a number or a flag.
Variant GetFilled(const cSHAREDSettings& store, const Slot& slot, Reader reader = Reader::Any);
// The reader's default alone, as a read of an absent key gives it.
Variant DefaultValue(const cSHAREDSettings& store, const Slot& slot, Reader reader = Reader::Any,
                     const Variant& given = Variant());

Result<std::string> GetText(const cSHAREDSettings& store, const Slot& slot, Reader reader = Reader::Any,
                            const Variant& given = Variant());
Result<bool> GetBool(const cSHAREDSettings& store, const Slot& slot, Reader reader = Reader::Any,
                     const Variant& given = Variant());
Result<long> GetLong(const cSHAREDSettings& store, const Slot& slot, Reader reader = Reader::Any,
                     const Variant& given = Variant());
Result<double> GetNumber(const cSHAREDSettings& store, const Slot& slot, Reader reader = Reader::Any,
                         const Variant& given = Variant());
// The typed reads' conversions, for a value already read.
Result<bool> AsBool(const Variant& value);
Result<long> AsLong(const Variant& value);
Result<double> AsNumber(const Variant& value);
// A scrambled key, unscrambled. A password stored in the clear comes back as it is.
Result<std::string> GetPassword(const cSHAREDSettings& store, const Slot& slot,
                                Reader reader = Reader::Any);

// Keeps the value in the store under the key's name (nothing reaches the file before a save).
void Set(cSHAREDSettings& store, const Slot& slot, const Variant& value);
// Scrambles the password and keeps the scrambled form.
void SetPassword(cSHAREDSettings& store, const Slot& slot, const std::string& password);
void Delete(cSHAREDSettings& store, const Slot& slot);
bool IsPresent(const cSHAREDSettings& store, const Slot& slot);

// Loads a settings file into the store (an absent file leaves the store empty).
void LoadMainSettings(cSHAREDSettings& store);
void LoadPathsSettings(cSHAREDSettings& store);
// Writes the whole store to its file. The main file holds scrambled passwords, so it is created
// readable by its owner alone and kept so. True when written.
bool SaveMainSettings(cSHAREDSettings& store);
bool SavePathsSettings(cSHAREDSettings& store);

// Day serial numbers as the stored day keys count them: day 0 is 30 December 1899.
long DaySerial(const QDate& day);

}  // namespace keys
