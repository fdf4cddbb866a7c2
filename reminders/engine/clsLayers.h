#pragma once
// The 21 category names: 0 "Shared", 1 to 19 the user's own, 20 "All Categories". A shared event
// carries its category's name, and the receiving user's table maps it to an index of his own.
#include <array>
#include <string>

#include "platform/Result.h"

class clsLayers {
public:
    static constexpr int kCount = 21;

    Result<void> setLayer(long Index, const std::string& Name);
    Result<std::string> Layer(long Index) const;
    void SaveLayers();
    void LoadLayers();
    // The index of a category name, taking the highest free user category for a new one; -1 when
    // every user category already has a name of its own.
    int SeekLayerIndex(const std::string& Layername);

    static std::string DefaultName(int Index) { return "Layer " + std::to_string(Index); }

private:
    std::array<std::string, kCount> names_;
};
