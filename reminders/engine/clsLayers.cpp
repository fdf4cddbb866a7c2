/*
 * Keeps the 21 category names in memory and in the settings as Layer0 to Layer20. Loading reads
 * only 1 to 19, falling back to "Layer n", and always resets 0 and 20. SeekLayerIndex matches a
 * name or claims a slot that still holds its default name.
 */
#include "reminders/engine/clsLayers.h"

#include "reminders/engine/modZorbel.h"
#include "shared/cSharedText.h"

Result<void> clsLayers::setLayer(long Index, const std::string& Name) {
    if (Index < 0 || Index >= kCount) return MakeError(errs::SubscriptRange);
    names_[static_cast<size_t>(Index)] = Name;
    return {};
}

Result<std::string> clsLayers::Layer(long Index) const {
    if (Index < 0 || Index >= kCount) return MakeError(errs::SubscriptRange);
    return names_[static_cast<size_t>(Index)];
}

void clsLayers::SaveLayers() {
    auto& settings = modZorbel::Settings();
    for (int i = 0; i < kCount; ++i) settings.sSet("Layer" + std::to_string(i), Variant(names_[static_cast<size_t>(i)]));
    modZorbel::SaveSettings();
}

void clsLayers::LoadLayers() {
    auto& settings = modZorbel::Settings();
    for (int i = 1; i <= 19; ++i)
        names_[static_cast<size_t>(i)] = settings.sGet("Layer" + std::to_string(i), Variant(DefaultName(i))).toString();
    names_[0] = "Shared";
    names_[20] = "All Categories";
}

int clsLayers::SeekLayerIndex(const std::string& Layername) {
    // Slot 0 is never matched, but slot 20 is searched too.
    for (int i = 1; i <= 20; ++i)
        if (SharedText().StringsEqual(names_[static_cast<size_t>(i)], Layername)) return i;
    for (int i = 20; i >= 1; --i) {
        // A slot still holding its default name counts as free; claiming it saves the table at
        // once so the mapping persists.
        if (names_[static_cast<size_t>(i)] == DefaultName(i)) {
            names_[static_cast<size_t>(i)] = Layername;
            SaveLayers();
            return i;
        }
    }
    return -1;
}
