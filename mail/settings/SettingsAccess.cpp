/*
 * Reads and writes the catalogue's keys in a cSHAREDSettings store and loads and saves the two
 * settings files. Every typed read goes through Get, which takes the reader's ReaderDefault from
 * the key, turns it into a Variant with FromDefault, and asks the store for the named value with
 * that default. The As* functions turn a Variant into a Result that holds either the value or a
 * "Type mismatch" error. Passwords go through cSharedEncrypt on the way in and cSharedDecrypt on
 * the way out.
 */
#include "mail/settings/SettingsAccess.h"

#include <sys/stat.h>

#include "platform/CaseBlindPath.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedDecrypt.h"
#include "shared/cSharedEncrypt.h"

namespace keys {

namespace {

// Integer defaults are cut to long, Boolean defaults are true for any nonzero number, Computed
// defaults call the key's function with this store and slot, and Given returns the caller's value.
// None gives an empty Variant.
Variant FromDefault(const cSHAREDSettings& store, const Slot& slot, const Default& d,
                    const Variant& given) {
    switch (d.kind) {
    case Default::Kind::None: return Variant();
    case Default::Kind::Text: return Variant(std::string(d.text));
    case Default::Kind::Integer: return Variant(static_cast<long>(d.number));
    case Default::Kind::Double: return Variant(d.number);
    case Default::Kind::Boolean: return Variant(d.number != 0);
    case Default::Kind::Computed: return Variant(d.computed(store, slot));
    case Default::Kind::Given: return given;
    }
    // Reached only for a kind value outside the listed enumerators.
    return Variant();
}

RunError TypeMismatch() { return MakeError(errs::TypeMismatch); }

}  // namespace

Variant DefaultValue(const cSHAREDSettings& store, const Slot& slot, Reader reader,
                     const Variant& given) {
    return FromDefault(store, slot, slot.key->DefaultFor(reader).value, given);
}

Variant Get(const cSHAREDSettings& constStore, const Slot& slot, Reader reader, const Variant& given) {
    // The store's reads change nothing; they are merely not declared const.
    auto& store = const_cast<cSHAREDSettings&>(constStore);
    // Falls back to the key's first table entry when this reader has none of its own.
    const ReaderDefault& rd = slot.key->DefaultFor(reader);
    // Only work out a computed default when the key is absent: it may read other keys.
    if (!rd.zeroMeansDefault && rd.value.kind == Default::Kind::Computed &&
        store.IsSettingPresent(slot.name))
        return store.sGet(slot.name);
    Variant def = FromDefault(store, slot, rd.value, given);
    // zeroMeansDefault switches to the store's sGetWD read; either read receives the default just
    // built.
    return rd.zeroMeansDefault ? store.sGetWD(slot.name, def) : store.sGet(slot.name, def);
}

Result<std::string> GetText(const cSHAREDSettings& store, const Slot& slot, Reader reader,
                            const Variant& given) {
    Variant v = Get(store, slot, reader, given);
    // An object-valued Variant has no text form, so it is reported as a type mismatch rather than
    // converted.
    if (v.isObject()) return TypeMismatch();
    return v.toString();
}

Variant GetFilled(const cSHAREDSettings& store, const Slot& slot, Reader reader) {
    Variant v = Get(store, slot, reader);
    // An empty string also passes this test, since find_first_not_of gives npos on it. A stored
    // port of "   " therefore reads as the reader's default, e.g. 25.
    if (v.isString() && v.stringRef().find_first_not_of(' ') == std::string::npos)
        return DefaultValue(store, slot, reader);
    return v;
}

Result<bool> AsBool(const Variant& value) {
    bool ok = false;
    const bool b = value.toBool(&ok);
    // A value that does not convert is an error, not false, so callers can tell a bad entry from
    // an off flag.
    if (!ok) return TypeMismatch();
    return b;
}

Result<long> AsLong(const Variant& value) {
    bool ok = false;
    const long n = static_cast<long>(value.toLong(&ok));
    if (!ok) return TypeMismatch();
    return n;
}

Result<double> AsNumber(const Variant& value) {
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok) return TypeMismatch();
    return d;
}

Result<bool> GetBool(const cSHAREDSettings& store, const Slot& slot, Reader reader, const Variant& given) {
    return AsBool(Get(store, slot, reader, given));
}

Result<long> GetLong(const cSHAREDSettings& store, const Slot& slot, Reader reader, const Variant& given) {
    return AsLong(Get(store, slot, reader, given));
}

Result<double> GetNumber(const cSHAREDSettings& store, const Slot& slot, Reader reader, const Variant& given) {
    return AsNumber(Get(store, slot, reader, given));
}

Result<std::string> GetPassword(const cSHAREDSettings& store, const Slot& slot, Reader reader) {
    Result<std::string> stored = GetText(store, slot, reader);
    // A failed text read is passed on as it is, and nothing is decrypted.
    if (!stored) return stored;
    return cSharedDecrypt().Decrypt(stored.value());
}

void Set(cSHAREDSettings& store, const Slot& slot, const Variant& value) {
    store.sSet(slot.name, value);
}

void SetPassword(cSHAREDSettings& store, const Slot& slot, const std::string& password) {
    store.sSet(slot.name, Variant(cSharedEncrypt().Encrypt(password)));
}

void Delete(cSHAREDSettings& store, const Slot& slot) { store.DeleteSettingByName(slot.name); }

bool IsPresent(const cSHAREDSettings& store, const Slot& slot) {
    return store.IsSettingPresent(slot.name);
}

void LoadMainSettings(cSHAREDSettings& store) { store.LoadSettings(MainSettingsFile()); }
void LoadPathsSettings(cSHAREDSettings& store) { store.LoadSettings(PathsSettingsFile()); }

bool SaveMainSettings(cSHAREDSettings& store) {
    const std::string path = MainSettingsFile();
    // The store creates a new file for its owner alone and a replaced file keeps its permissions,
    // so a file from an older version that others could read is closed up before passwords go in.
    struct stat st {};
    // A file of mode 0644 has 044 in its group and other bits, so it becomes 0600. A missing file
    // fails stat and is left for the store to create.
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0)
        ::chmod(path.c_str(), st.st_mode & 0700);
    return store.SaveSettings(path);
}

bool SavePathsSettings(cSHAREDSettings& store) { return store.SaveSettings(PathsSettingsFile()); }

// For example, 1 January 1900 gives 2, and days before the base day give negative numbers.
long DaySerial(const QDate& day) { return static_cast<long>(QDate(1899, 12, 30).daysTo(day)); }

}  // namespace keys
