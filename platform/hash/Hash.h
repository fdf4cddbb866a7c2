#pragma once
// The word table's bucket function, kept in its own small library so the program can check at
// start-up that it lies beside the program and bind it by name.
//
// cHash(key, count): the 32-bit FNV-1a hash of the key's bytes up to its terminating NUL
// (offset basis 2166136261, prime 16777619, each byte XORed in and then multiplied, modulo 2^32),
// reduced to a bucket number as that unsigned value modulo count. The result always lies in
// 0 .. count - 1; a count below 1 gives 0; a null key hashes as the empty key. The function is pure
// and gives the same number on every machine, whatever the byte order or the character signedness.
#include <cstdint>

#ifdef __cplusplus
extern "C" {
#endif

__attribute__((visibility("default"))) int32_t cHash(const char* key, int32_t count);

#ifdef __cplusplus
}
#endif
