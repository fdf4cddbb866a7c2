#pragma once
// The native text library's exports. The program binds them by name at run time (dlopen/QLibrary)
// from libGlint2.so or libGlint.so; this header gives their C signatures so callers can declare
// matching function-pointer types. Texts are NUL-terminated 8-bit buffers owned by the caller; no
// routine allocates or writes outside the buffers it is handed.
#include <stdint.h>

#if defined(GLINT_BUILDING)
#define GLINT_EXPORT __attribute__((visibility("default")))
#else
#define GLINT_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

GLINT_EXPORT int32_t cReplace(char* text, int32_t from, int32_t to);
GLINT_EXPORT void cReplaceMulti(const char* source, char* destination, const char* find, const char* replacement);
GLINT_EXPORT void cReplaceMultiIgnoreCaps(const char* source, char* destination, const char* find,
                                          const char* replacement);
GLINT_EXPORT void cStripHTML(char* text);
GLINT_EXPORT void cHtmlToChar(char* text, char* work);
GLINT_EXPORT void cConvertKnownFormatting(char* text, char* work);
GLINT_EXPORT void cRemoveExtraSpaces(char* text, char* work);
GLINT_EXPORT int32_t cWordCount(const char* text);
GLINT_EXPORT int32_t cStringCount(const char* text, const char* find);
GLINT_EXPORT int32_t cRemoveChar(char* text, int32_t ch);
GLINT_EXPORT int32_t cRotateThenSum(int32_t a, int32_t b, int32_t n);
GLINT_EXPORT int32_t cShiftRight(int32_t value, int32_t n);
GLINT_EXPORT int32_t cShiftLeft(int32_t value, int32_t n);
GLINT_EXPORT void cNewHtmlToChar(const char* source, char* destination);
GLINT_EXPORT int32_t cInstrIgnoreCase(const char* text, const char* find);
GLINT_EXPORT int32_t cEncode64(const unsigned char* source, char* destination, int32_t length);
GLINT_EXPORT int32_t cDecode64(const char* source, unsigned char* destination, int32_t last);
GLINT_EXPORT int32_t cEncode64String(const unsigned char* source, char* destination, int32_t length);
GLINT_EXPORT int32_t cDecode64String(const char* source, unsigned char* destination, int32_t last);
GLINT_EXPORT int32_t cByteArrayToString(const unsigned char* source, int32_t length, char* destination);
// These two carry the Windows calling-convention decoration "@4"/"@8" elsewhere; ELF linkers read "@"
// as a symbol version, so they are exported without it.
GLINT_EXPORT void _cConvertEncodingToChar(char* buffer);
GLINT_EXPORT uint8_t _cEquals(const char* a, const char* b);

#ifdef __cplusplus
}
#endif

// Function-pointer types for binding the exports by name.
typedef int32_t (*GlintReplaceFn)(char*, int32_t, int32_t);
typedef void (*GlintReplaceMultiFn)(const char*, char*, const char*, const char*);
typedef void (*GlintInPlaceFn)(char*);
typedef void (*GlintTwoBufferFn)(char*, char*);
typedef int32_t (*GlintWordCountFn)(const char*);
typedef int32_t (*GlintStringCountFn)(const char*, const char*);
typedef int32_t (*GlintRemoveCharFn)(char*, int32_t);
typedef int32_t (*GlintBits3Fn)(int32_t, int32_t, int32_t);
typedef int32_t (*GlintBits2Fn)(int32_t, int32_t);
typedef void (*GlintNewHtmlToCharFn)(const char*, char*);
typedef int32_t (*GlintInstrFn)(const char*, const char*);
typedef int32_t (*GlintEncode64Fn)(const unsigned char*, char*, int32_t);
typedef int32_t (*GlintDecode64Fn)(const char*, unsigned char*, int32_t);
typedef int32_t (*GlintByteArrayToStringFn)(const unsigned char*, int32_t, char*);
typedef uint8_t (*GlintEqualsFn)(const char*, const char*);
