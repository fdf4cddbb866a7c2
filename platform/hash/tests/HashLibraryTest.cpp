// The bucket function as the program sees it: bound by name from the built library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using HashFn = int32_t (*)(const char*, int32_t);

HashFn Bind() {
    static void* handle = dlopen(CORVEX_BIN_DIR "/libHash.so", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    return reinterpret_cast<HashFn>(dlsym(handle, "cHash"));
}

TEST(HashLibrary, ExportsCHashByName) {
    ASSERT_NE(Bind(), nullptr) << dlerror();
}

// Fixed values pin the documented function down, so tables built on one machine hash the same on
// another (FNV-1a 32-bit, then modulo the count).
TEST(HashLibrary, FixedValuesOfTheDocumentedFunction) {
    HashFn h = Bind();
    ASSERT_NE(h, nullptr);
    struct Case { const char* key; int32_t count; int32_t expected; };
    const Case cases[] = {
        {"", 1000000007, int32_t(2166136261u % 1000000007u)},
        {"a", 2147483647, int32_t(0xE40C292Cu % 2147483647u)},
        {"foobar", 2147483647, int32_t(0xBF9CF968u % 2147483647u)},
        {"SUB*hello", 1, 0},
        {"anything", 0, 0},
        {"anything", -5, 0},
        {nullptr, 7, int32_t(2166136261u % 7u)},
    };
    for (const Case& c : cases) EXPECT_EQ(h(c.key, c.count), c.expected) << (c.key ? c.key : "(null)");
}

TEST(HashLibrary, ResultAlwaysWithinTheBuckets) {
    HashFn h = Bind();
    ASSERT_NE(h, nullptr);
    for (int32_t count : {1, 2, 50, 20000, 85000, 2147483647}) {
        for (int i = -300; i < 300; ++i) {
            std::string key = std::to_string(i * 7919) + "\xE9\xFF" + std::string(size_t(i + 300) % 40, 'x');
            int32_t b = h(key.c_str(), count);
            EXPECT_GE(b, 0);
            EXPECT_LT(b, count);
        }
    }
}

TEST(HashLibrary, HashStopsAtTheFirstNul) {
    HashFn h = Bind();
    ASSERT_NE(h, nullptr);
    const char withNul[] = "key\0tail";
    EXPECT_EQ(h(withNul, 85000), h("key", 85000));
    EXPECT_NE(h("key1", 2147483647), h("key2", 2147483647));
}

}  // namespace
