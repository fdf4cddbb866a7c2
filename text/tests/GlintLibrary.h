/*
 * Loads a built shared library by name with dlopen and binds its exported text routines to typed
 * function pointers, so each value-parameterized test can call the same routines in either
 * library. GlintTest's SetUp builds a Library from the test parameter, stops if it failed to load,
 * and only then resolves an Exports from it. The fixture owns both objects, so the handle stays
 * open for as long as the resolved pointers are in use. Guarded buffers put a fixed fill pattern
 * after the usable bytes, so a test can check after a call that nothing was written past the size.
 * RandomText wraps a seeded Mersenne Twister, so each run draws the same inputs.
 */
#pragma once
// Loads one of the built text libraries by file name, the way the program does, and hands out its
// exports by name. Also: buffers with a guard zone behind them, to catch writes past the end.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "text/Glint2.h"

namespace glint_test {

// CORVEX_BIN_DIR must be defined at compile time; the name "Glint" becomes "<dir>/libGlint.so".
inline std::string LibraryPath(const std::string& name) { return std::string(CORVEX_BIN_DIR) + "/lib" + name + ".so"; }

class Library {
public:
    // RTLD_NOW resolves every symbol at load time, so an unresolved dependency fails here and not
    // at the first call. RTLD_LOCAL keeps this library's symbols out of the lookups of libraries
    // loaded later, which matters because both libraries export the same names. A failed open
    // leaves handle_ null.
    explicit Library(const std::string& name) : handle_(dlopen(LibraryPath(name).c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~Library() {
        if (handle_) dlclose(handle_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    // Returns null when the library did not load or does not export the name; get casts that null
    // unchecked, so a missing export is only noticed when it is called.
    void* symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }
    template <class F>
    F get(const char* name) const {
        return reinterpret_cast<F>(symbol(name));
    }

private:
    void* handle_;
};

// The exports of one library, bound by name.
struct Exports {
    // Each field is resolved by its exact exported name, including the underscore-prefixed ones,
    // and several names share one function-pointer type.
    explicit Exports(const Library& lib)
        : replace(lib.get<GlintReplaceFn>("cReplace")),
          replaceMulti(lib.get<GlintReplaceMultiFn>("cReplaceMulti")),
          replaceMultiIgnoreCaps(lib.get<GlintReplaceMultiFn>("cReplaceMultiIgnoreCaps")),
          stripHTML(lib.get<GlintInPlaceFn>("cStripHTML")),
          htmlToChar(lib.get<GlintTwoBufferFn>("cHtmlToChar")),
          convertKnownFormatting(lib.get<GlintTwoBufferFn>("cConvertKnownFormatting")),
          removeExtraSpaces(lib.get<GlintTwoBufferFn>("cRemoveExtraSpaces")),
          wordCount(lib.get<GlintWordCountFn>("cWordCount")),
          stringCount(lib.get<GlintStringCountFn>("cStringCount")),
          removeChar(lib.get<GlintRemoveCharFn>("cRemoveChar")),
          rotateThenSum(lib.get<GlintBits3Fn>("cRotateThenSum")),
          shiftRight(lib.get<GlintBits2Fn>("cShiftRight")),
          shiftLeft(lib.get<GlintBits2Fn>("cShiftLeft")),
          newHtmlToChar(lib.get<GlintNewHtmlToCharFn>("cNewHtmlToChar")),
          instrIgnoreCase(lib.get<GlintInstrFn>("cInstrIgnoreCase")),
          encode64(lib.get<GlintEncode64Fn>("cEncode64")),
          decode64(lib.get<GlintDecode64Fn>("cDecode64")),
          encode64String(lib.get<GlintEncode64Fn>("cEncode64String")),
          decode64String(lib.get<GlintDecode64Fn>("cDecode64String")),
          byteArrayToString(lib.get<GlintByteArrayToStringFn>("cByteArrayToString")),
          convertEncodingToChar(lib.get<GlintInPlaceFn>("_cConvertEncodingToChar")),
          equals(lib.get<GlintEqualsFn>("_cEquals")) {}

    GlintReplaceFn replace;
    GlintReplaceMultiFn replaceMulti;
    GlintReplaceMultiFn replaceMultiIgnoreCaps;
    GlintInPlaceFn stripHTML;
    GlintTwoBufferFn htmlToChar;
    GlintTwoBufferFn convertKnownFormatting;
    GlintTwoBufferFn removeExtraSpaces;
    GlintWordCountFn wordCount;
    GlintStringCountFn stringCount;
    GlintRemoveCharFn removeChar;
    GlintBits3Fn rotateThenSum;
    GlintBits2Fn shiftRight;
    GlintBits2Fn shiftLeft;
    GlintNewHtmlToCharFn newHtmlToChar;
    GlintInstrFn instrIgnoreCase;
    GlintEncode64Fn encode64;
    GlintDecode64Fn decode64;
    GlintEncode64Fn encode64String;
    GlintDecode64Fn decode64String;
    GlintByteArrayToStringFn byteArrayToString;
    GlintInPlaceFn convertEncodingToChar;
    GlintEqualsFn equals;
};

// A fixture run once for each file name: every routine must behave the same under both.
class GlintTest : public ::testing::TestWithParam<std::string> {
protected:
    // A fatal assertion in SetUp skips the test body, so no test runs with x_ unset; dlerror
    // reports why the most recent dlopen failed.
    void SetUp() override {
        lib_ = std::make_unique<Library>(GetParam());
        ASSERT_TRUE(lib_->loaded()) << dlerror();
        x_ = std::make_unique<Exports>(*lib_);
    }
    // Valid only after SetUp has succeeded.
    const Exports& x() const { return *x_; }

private:
    // Members are destroyed in reverse order of declaration, so x_ goes first and lib_ closes the
    // handle last.
    std::unique_ptr<Library> lib_;
    std::unique_ptr<Exports> x_;
};

// Each suite runs once per library name, and every expectation must hold for both.
#define GLINT_INSTANTIATE(suite) \
    INSTANTIATE_TEST_SUITE_P(BothNames, suite, ::testing::Values(std::string("Glint2"), std::string("Glint")))

// A buffer of `size` usable bytes followed by a guard zone that no routine may touch.
class Guarded {
public:
    static constexpr size_t kGuard = 64;
    static constexpr unsigned char kFill = 0xA5;

    // The vector holds size + kGuard bytes, all kFill, and the first size bytes are then
    // overwritten with fill; Guarded(4) gives 68 bytes, the last 64 of them the guard.
    explicit Guarded(size_t size, unsigned char fill = 0xEE) : size_(size), bytes_(size + kGuard, kFill) {
        std::memset(bytes_.data(), fill, size);
    }
    // A NUL-terminated text in a buffer exactly its size.
    static Guarded Text(const std::string& s) {
        // Sizing to length + 1 makes the terminator the last usable byte, so for "abc" the guard
        // starts at index 4, right behind the NUL.
        Guarded g(s.size() + 1);
        std::memcpy(g.bytes_.data(), s.data(), s.size());
        g.bytes_[s.size()] = 0;
        return g;
    }
    char* c() { return reinterpret_cast<char*>(bytes_.data()); }
    unsigned char* u() { return bytes_.data(); }
    // str stops at the first NUL; raw reads exactly n bytes, embedded NULs included, for checking
    // bytes behind a terminator.
    std::string str() const { return std::string(reinterpret_cast<const char*>(bytes_.data())); }
    std::string raw(size_t n) const { return std::string(reinterpret_cast<const char*>(bytes_.data()), n); }
    // Checks only the guard zone, from size_ to the end.
    bool guardIntact() const {
        for (size_t i = size_; i < bytes_.size(); ++i)
            if (bytes_[i] != kFill) return false;
        return true;
    }

private:
    size_t size_;
    std::vector<unsigned char> bytes_;
};

// Random 8-bit texts without NUL, drawn from a small alphabet so that matches actually happen.
class RandomText {
public:
    explicit RandomText(unsigned seed) : rng_(seed) {}
    std::string from(const std::string& alphabet, size_t maxLen) {
        // Lengths are inclusive from 0, so empty strings are drawn too.
        std::uniform_int_distribution<size_t> len(0, maxLen);
        std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
        std::string s(len(rng_), ' ');
        for (auto& c : s) c = alphabet[pick(rng_)];
        return s;
    }
    std::string bytes(size_t maxLen, bool allowNul) {
        std::uniform_int_distribution<size_t> len(0, maxLen);
        // The lower bound of 1 excludes NUL unless it is allowed.
        std::uniform_int_distribution<int> b(allowNul ? 0 : 1, 255);
        std::string s(len(rng_), ' ');
        for (auto& c : s) c = static_cast<char>(b(rng_));
        return s;
    }
    int number(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

private:
    std::mt19937 rng_;
};

}  // namespace glint_test
