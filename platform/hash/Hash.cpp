/*
 * FNV-1a over the key's bytes up to its NUL, reduced modulo count; a count below 1 gives 0.
 */
#include "platform/hash/Hash.h"

extern "C" int32_t cHash(const char* key, int32_t count) {
    if (count < 1) return 0;
    uint32_t h = 2166136261u;
    if (key) {
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key); *p; ++p) {
            h ^= *p;
            h *= 16777619u;
        }
    }
    return static_cast<int32_t>(h % static_cast<uint32_t>(count));
}
