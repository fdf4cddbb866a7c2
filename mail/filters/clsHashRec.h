#pragma once
// What a word-table lookup returns: the key, its value and its record number, or the not-found
// marker ("-1", -1, 0).
#include <cstdint>
#include <string>

class clsHashRec {
public:
    std::string Rec = "-1";
    float Value = -1;
    int32_t p = 0;
};
