#pragma once
// Free record numbers of one word table: a singly linked free list over slots 1..capacity, grown
// by a factor when it runs dry. Slots come out 1, 2, 3 ... and a freed slot is handed out next.
#include <cstdint>
#include <vector>

class clsHashNodes {
public:
    std::vector<int32_t> NextFree;   // index 1..capacity; 0 ends the list (index 0 unused)
    int32_t FreeHead = 0;            // 0: none left
    float GrowthFactor = 1.5f;

    void Init(int32_t InitialAllocVal, float GrowthFactorVal);
    int32_t Alloc();
    void Free(int32_t i);
    int32_t Capacity() const { return NextFree.empty() ? 0 : int32_t(NextFree.size() - 1); }

    // The capacity after growing from c by the factor, rounded to the nearest whole number with
    // halves to the even neighbour (500 -> 750 -> 1125 -> 1688).
    static int32_t Grown(int32_t c, float factor);
};
