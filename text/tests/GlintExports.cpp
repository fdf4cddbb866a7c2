// Both library files must offer exactly the 22 routines by name, and nothing else.
#include <elf.h>

#include <fstream>
#include <iterator>
#include <set>

#include "text/tests/GlintLibrary.h"

namespace {

using namespace glint_test;

const std::set<std::string> kExports = {
    "cReplace",        "cReplaceMulti", "cReplaceMultiIgnoreCaps", "cStripHTML",      "cHtmlToChar",
    "cConvertKnownFormatting",          "cRemoveExtraSpaces",      "cWordCount",      "cStringCount",
    "cRemoveChar",     "cRotateThenSum", "cShiftRight",            "cShiftLeft",      "cNewHtmlToChar",
    "cInstrIgnoreCase", "cEncode64",    "cDecode64",               "cEncode64String", "cDecode64String",
    "cByteArrayToString", "_cConvertEncodingToChar", "_cEquals"};

// The defined global symbols of a shared object's dynamic symbol table, read from the file itself.
std::set<std::string> DefinedDynamicSymbols(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    if (data.size() < sizeof(Elf64_Ehdr)) return names;
    const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(data.data());
    if (std::memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_ident[EI_CLASS] != ELFCLASS64) return names;
    const auto* sh = reinterpret_cast<const Elf64_Shdr*>(data.data() + eh->e_shoff);
    for (int i = 0; i < eh->e_shnum; ++i) {
        if (sh[i].sh_type != SHT_DYNSYM) continue;
        const char* strtab = data.data() + sh[sh[i].sh_link].sh_offset;
        const auto* syms = reinterpret_cast<const Elf64_Sym*>(data.data() + sh[i].sh_offset);
        const size_t count = sh[i].sh_size / sizeof(Elf64_Sym);
        for (size_t k = 1; k < count; ++k) {
            const Elf64_Sym& s = syms[k];
            const int bind = ELF64_ST_BIND(s.st_info);
            if (s.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
            names.insert(strtab + s.st_name);
        }
    }
    return names;
}

TEST_P(GlintTest, EveryExportResolvesByName) {
    Library lib(GetParam());
    for (const auto& name : kExports) EXPECT_NE(lib.symbol(name.c_str()), nullptr) << name;
    // The decorated Windows names cannot exist in an ELF library.
    EXPECT_EQ(lib.symbol("_cEquals@8"), nullptr);
}

TEST_P(GlintTest, ExportsExactlyTheRoutinesAndNothingElse) {
    EXPECT_EQ(DefinedDynamicSymbols(LibraryPath(GetParam())), kExports);
}

TEST(GlintFiles, BothNamesAreSeparateLoadableFiles) {
    Library a("Glint2"), b("Glint");
    ASSERT_TRUE(a.loaded());
    ASSERT_TRUE(b.loaded());
    // Two files, two copies: each keeps its own base64 tables.
    EXPECT_NE(a.symbol("cEncode64"), b.symbol("cEncode64"));
}

GLINT_INSTANTIATE(GlintTest);

}  // namespace
