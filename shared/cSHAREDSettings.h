#pragma once
// The settings store: an ordered collection of named values, loaded from and saved to a settings file
// of "KEY,value" lines ended by CR LF (read ended by LF or CR alike). Names match without regard to case and keep the case they
// were first stored with; nothing reaches the disk until SaveSettings.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shared/Variant.h"

class cSHAREDSetting {
public:
    std::string KeyName;
    Variant KeyValue;
};

class cSHAREDSettings {
public:
    cSHAREDSettings() = default;
    // A copy holds its own items: a caller can keep one to put the store back as it was.
    cSHAREDSettings(const cSHAREDSettings& other);
    cSHAREDSettings& operator=(const cSHAREDSettings& other);
    cSHAREDSettings(cSHAREDSettings&&) noexcept = default;
    cSHAREDSettings& operator=(cSHAREDSettings&&) noexcept = default;

    long SettingsCount() const { return static_cast<long>(items_.size()); }
    // "" when Index is outside 1..SettingsCount.
    std::string SettingNameByIndex(long Index) const;

    void sSet(const std::string& SettingTitle, const Variant& SettingValue) { StoreSetting(SettingTitle, SettingValue); }
    void StoreSetting(const std::string& SettingTitle, const Variant& SettingValue);
    Variant sGetWD(const std::string& SettingName, const Variant& DefaultIfZero) {
        return RetrieveWithDefault(SettingName, DefaultIfZero);
    }
    // As RetrieveSetting, with the default also for 0, False, a text that reads as 0 and "".
    Variant RetrieveWithDefault(const std::string& SettingTitle, const Variant& DefaultIfZero);
    void DeleteAllSettings();
    Variant sGet(const std::string& SettingTitle, const Variant& DefaultIfUnknown = Variant()) {
        return RetrieveSetting(SettingTitle, DefaultIfUnknown);
    }
    // The stored value; a text that is TRUE or FALSE (or the system's word for either) reads as that
    // Boolean.
    Variant RetrieveSetting(const std::string& SettingTitle, const Variant& DefaultIfUnknown = Variant());
    bool IsSettingPresent(const std::string& SettingTitle) const;
    // Replaces the file with the whole store; false when it could not (the old file then stays).
    bool SaveSettings(const std::string& SettingsFile);
    // A file that cannot be read, or whose text yields no setting at all (random bytes, another
    // encoding), is reported and kept: the store starts empty and is never saved over that file.
    void LoadSettings(const std::string& SettingsFile);
    // The lines of a settings file's text, each ended by CR LF, LF or CR (a file edited by hand may
    // end its lines any way); the piece after the last line end comes last, empty when there is none.
    static std::vector<std::string_view> Lines(std::string_view text);
    // Text that is not blank yet holds no "KEY,value" line whose key is plain printable text.
    static bool HoldsNoSetting(std::string_view text);
    void DeleteSettingByName(const std::string& SettingName);
    void DeleteSetting(long Index);

    long AddToSet(const std::string& SettingTitle, const Variant& SettingValue);
    long LastIndexInSet(const std::string& SettingTitle);
    void DeleteFromSetByValue(const std::string& SettingTitle, const Variant& Value);
    bool ValueInSet(const std::string& SettingTitle, const Variant& ValueToFind);
    long SetCount(const std::string& SettingTitle);
    void DeleteASet(const std::string& SetName);

    // How a value is written in a settings file (" 30 ", "-1 ", " .99 ", a date, the text).
    static std::string ValueText(const Variant& value);

private:
    void AddSetting(std::string SettingTitle, Variant SettingValue, bool fromCaller);
    void RemoveFromSetAt(const std::string& setName, long index);
    cSHAREDSetting* Lookup(const std::string& name) const;
    void RemoveByName(const std::string& name);
    enum class SaveOutcome { Saved, Retry, Failed };
    SaveOutcome SaveOnce(const std::string& settingsFile, const std::string& path, bool retried);

    std::vector<std::unique_ptr<cSHAREDSetting>> items_;
    std::unordered_map<std::string, cSHAREDSetting*> index_;  // folded name -> item
    // A file that exists but could not be read when loaded: saving over it would lose what it holds.
    std::string unreadableFile_;
};
