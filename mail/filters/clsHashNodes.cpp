/*
 * Hands out record numbers from a free list: NextFree[i] names the slot after i, FreeHead names
 * the next slot to hand out, and 0 ends both. Alloc takes the head; when the list is empty it
 * grows the capacity by Grown and chains the new slots in order. Free puts a slot back at the
 * head.
 */
#include "mail/filters/clsHashNodes.h"

#include <algorithm>
#include <cmath>

int32_t clsHashNodes::Grown(int32_t c, float factor) {
    double g = std::nearbyint(double(factor) * double(c));   // default rounding: halves to even
    // Growth is at least one slot: with a factor of 1, c = 3 gives 3, which is raised to 4.
    return std::max<int32_t>(int32_t(g), c + 1);
}

void clsHashNodes::Init(int32_t InitialAllocVal, float GrowthFactorVal) {
    GrowthFactor = GrowthFactorVal;
    int32_t n = std::max<int32_t>(InitialAllocVal, 1);
    NextFree.assign(size_t(n) + 1, 0);
    for (int32_t i = 1; i < n; ++i) NextFree[size_t(i)] = i + 1;
    NextFree[size_t(n)] = 0;
    FreeHead = 1;
}

int32_t clsHashNodes::Alloc() {
    if (NextFree.empty()) Init(1, GrowthFactor);
    if (FreeHead == 0) {
        int32_t c = Capacity();
        int32_t grown = Grown(c, GrowthFactor);
        FreeHead = c + 1;
        NextFree.resize(size_t(grown) + 1, 0);
        for (int32_t i = c + 1; i < grown; ++i) NextFree[size_t(i)] = i + 1;
        NextFree[size_t(grown)] = 0;
    }
    int32_t result = FreeHead;
    FreeHead = NextFree[size_t(result)];
    return result;
}

void clsHashNodes::Free(int32_t i) {
    if (i < 1 || i > Capacity()) return;
    NextFree[size_t(i)] = FreeHead;
    FreeHead = i;
}
