// Mark-up routines: tag stripping, the entity chains, the single-entity converter, formatting codes
// and space tidying. Documented cases first, then random token soups against plain models.
#include <cstring>
#include <map>

#include "text/tests/GlintLibrary.h"

namespace {

using namespace glint_test;

// HTML 4.01 Latin-1 names, codes 160 to 255, in code order.
const char* kNames =
    "nbsp iexcl cent pound curren yen brvbar sect uml copy ordf laquo not shy reg macr deg plusmn sup2 sup3 "
    "acute micro para middot cedil sup1 ordm raquo frac14 frac12 frac34 iquest Agrave Aacute Acirc Atilde "
    "Auml Aring AElig Ccedil Egrave Eacute Ecirc Euml Igrave Iacute Icirc Iuml ETH Ntilde Ograve Oacute Ocirc "
    "Otilde Ouml times Oslash Ugrave Uacute Ucirc Uuml Yacute THORN szlig agrave aacute acirc atilde auml "
    "aring aelig ccedil egrave eacute ecirc euml igrave iacute icirc iuml eth ntilde ograve oacute ocirc "
    "otilde ouml divide oslash ugrave uacute ucirc uuml yacute thorn yuml";

// Splits kNames at each space, so names[c - 160] is the entity name of code c: names[0] is "nbsp"
// and names[95] is "yuml".
std::vector<std::string> Latin1() {
    std::vector<std::string> names;
    std::string cur;
    for (const char* p = kNames;; ++p) {
        if (*p == ' ' || *p == '\0') {
            names.push_back(cur);
            cur.clear();
            if (!*p) break;
        } else {
            cur += *p;
        }
    }
    return names;
}

std::string Byte(int c) { return std::string(1, static_cast<char>(c)); }
std::string Ent(const std::string& name) { return "&" + name + ";"; }

// Folds only a to z, so case-blind passes never equate bytes of 128 and above.
unsigned char Up(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

// One left-to-right pass with non-overlapping matches; after a match the scan resumes behind it,
// so replaced text is never rescanned in the same pass. Replace("&amp;amp;", "&amp;", "&") gives
// "&amp;". An empty find returns the text unchanged.
std::string Replace(const std::string& s, const std::string& f, const std::string& r, bool blind) {
    if (f.empty()) return s;
    std::string out;
    for (size_t i = 0; i < s.size();) {
        bool m = i + f.size() <= s.size();
        for (size_t k = 0; m && k < f.size(); ++k) {
            unsigned char a = s[i + k], b = f[k];
            m = blind ? Up(a) == Up(b) : a == b;
        }
        if (m) {
            out += r;
            i += f.size();
        } else {
            out += s[i++];
        }
    }
    return out;
}

struct Pass {
    std::string find, repl;
    bool blind;
};

// The chain's result and the text buffer's content (every pass but the last).
std::pair<std::string, std::string> RunModel(const std::string& s, const std::vector<Pass>& passes) {
    // before ends up as the input of the last pass, which is what the routines leave in the text
    // buffer. With no passes both halves are s.
    std::string cur = s, before = s;
    for (const auto& p : passes) {
        before = cur;
        cur = Replace(cur, p.find, p.repl, p.blind);
    }
    return {cur, before};
}

// The order decides results. "&amp;" is the ninth pass, so "&amp;eacute;" becomes "&eacute;"
// before the eacute pass runs and is decoded twice. "&amp;lt;" stays "&lt;" because the lt pass
// has already run. Twelve fixed passes, 30 for codes 161 to 191, 63 for 192 to 254 and apos make
// 106.
std::vector<Pass> HtmlToCharPasses() {
    const auto n = Latin1();
    std::vector<Pass> p = {{"&lt;", "<", true},     {"&gt;", ">", true},      {"&lsquo;", "'", true},
                           {"&rsquo;", "'", true},  {"&ldquo;", "\"", true},  {"&rdquo;", "\"", true},
                           {"&nbsp;", " ", true},   {"&quot;", "\"", true},   {"&amp;", "&", true},
                           {"&yuml;", Byte(255), false}, {"&ndash;", Byte(150), true}, {"&mdash;", Byte(151), true}};
    // Code 162 is left out, so "&cent;" survives the chain. Code 160 is the "&nbsp;" pass above,
    // which gives a space.
    for (int c = 161; c <= 191; ++c)
        if (c != 162) p.push_back({Ent(n[c - 160]), Byte(c), true});
    std::vector<int> order;
    for (int c = 192; c <= 254; ++c) order.push_back(c);
    // In the chain, code 216 runs before 215, so their two positions are swapped.
    std::swap(order[215 - 192], order[216 - 192]);
    // Only times, szlig and divide match case-blind. Each other name here has a partner that
    // differs only by case, so "&AGRAVE;" stays unchanged while "&ETH;" and "&eth;" give 208 and
    // 240.
    for (int c : order) p.push_back({Ent(n[c - 160]), Byte(c), c == 215 || c == 223 || c == 247});
    // apos comes last and is case-sensitive, so the text buffer still holds "&apos;" when the
    // chain ends.
    p.push_back({"&apos;", "'", false});
    return p;
}

// The open-ended ALIGN variants keep a "<" so the rest of the tag stays a tag: "<p
// align=\"center\" class=x>" gives 132 then "<class=x>". A bare "<P>" matches nothing. The final
// newline pass is single and non-overlapping, so five newlines give one plus the two left over.
std::vector<Pass> FormattingPasses() {
    return {{"<b>", Byte(128), true},
            {"</b>", Byte(129), true},
            {"<i>", Byte(130), true},
            {"</i>", Byte(131), true},
            {"<u>", Byte(135), true},
            {"</u>", Byte(136), true},
            {"[pb]", Byte(134), true},
            {"<P ALIGN=\"CENTER\">", Byte(132), true},
            {"<P ALIGN='CENTER'>", Byte(132), true},
            {"<P ALIGN=CENTER>", Byte(132), true},
            {"<P ALIGN=\"CENTER\" ", Byte(132) + "<", true},
            {"<P ALIGN=CENTER ", Byte(132) + "<", true},
            {"\n<P>\n\n", " \n ", true},
            {"\n</P>\n\n", " \n ", true},
            {"</p>", " \n ", true},
            {"</br>", " \n ", true},
            {"<title>", Byte(132) + Byte(128), true},
            {"</title>", Byte(129), true},
            {"<c>", Byte(132), true},
            {"<center>", Byte(132), true},
            {"\n\n\n", "\n", false}};
}

std::vector<Pass> SpacesPasses() {
    // Each pass shrinks a run of k spaces to ceil(k/2), so 5000 spaces reach one after 13 of the
    // 38 passes. The two passes after that are case-sensitive, and the last one leaves "&dummy&"
    // in the text buffer.
    std::vector<Pass> p(38, Pass{"  ", " ", false});
    p.push_back({"\" \"", "\"\n\"", false});
    p.push_back({"&dummy&", "&More&", false});
    return p;
}

// Maps each whole entity, case-sensitively, to one byte. It holds the Latin-1 names without cent
// and thorn, nbsp as space 32 rather than 160, and ten punctuation entities. "&THORN;" is in,
// "&thorn;" is not.
std::map<std::string, int> KnownEntities() {
    const auto n = Latin1();
    std::map<std::string, int> m;
    for (int c = 160; c <= 255; ++c)
        if (c != 162 && c != 254) m[Ent(n[c - 160])] = c;
    m["&nbsp;"] = 32;
    for (auto [k, v] : std::map<std::string, int>{{"lt", 60}, {"gt", 62}, {"amp", 38}, {"quot", 34},
                                                 {"lsquo", 145}, {"rsquo", 146}, {"ldquo", 147}, {"rdquo", 148},
                                                 {"ndash", 150}, {"mdash", 151}})
        m[Ent(k)] = v;
    return m;
}

// Reference for the single-pass converter. At each '&' a run of up to 25 bytes is collected,
// stopping before the next '&' or after a ';'. Only a run that ends in ';' and is in the map
// becomes one byte. Any other run is copied, and scanning resumes behind it, so decoded output is
// never looked at again: "&&lt;" gives "&" then "<".
std::string ModelNewHtmlToChar(const std::string& s) {
    static const auto known = KnownEntities();
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '&') {
            out += s[i++];
            continue;
        }
        std::string run = "&";
        size_t j = i + 1;
        bool done = false;
        // The 25-byte cap counts the '&' and the ';'. "&" plus 23 letters plus ";" is 25 bytes and
        // still complete, while a longer run is cut off and copied as text.
        while (run.size() < 25 && j < s.size() && s[j] != '&') {
            run += s[j++];
            if (run.back() == ';') {
                done = true;
                break;
            }
        }
        auto it = done ? known.find(run) : known.end();
        out += it != known.end() ? Byte(it->second) : run;
        i = j;
    }
    return out;
}

// A two-buffer routine run the way the classes call it: a work buffer twice the text's length.
std::pair<std::string, std::string> RunTwoBuffer(GlintTwoBufferFn fn, const std::string& s) {
    // The work buffer is 2n+1 spaces with a NUL at the end. The pair returned is the work buffer's
    // string, then the text buffer's.
    Guarded text = Guarded::Text(s);
    Guarded work(2 * s.size() + 1, ' ');
    work.c()[2 * s.size()] = 0;
    fn(text.c(), work.c());
    EXPECT_TRUE(text.guardIntact());
    EXPECT_TRUE(work.guardIntact());
    return {work.str(), text.str()};
}

// The minimum the routines promise to need: a work buffer the text's size.
std::string RunTightTwoBuffer(GlintTwoBufferFn fn, const std::string& s) {
    // Every pass in the entity and formatting chains replaces text with something no longer, so
    // n+1 bytes must suffice, and the guards catch any write beyond them.
    Guarded text = Guarded::Text(s);
    Guarded work(s.size() + 1);
    fn(text.c(), work.c());
    EXPECT_TRUE(text.guardIntact());
    EXPECT_TRUE(work.guardIntact());
    return work.str();
}

std::string Soup(RandomText& rnd, const std::vector<std::string>& tokens, int maxTokens) {
    std::string s;
    int n = rnd.number(0, maxTokens);
    for (int i = 0; i < n; ++i) {
        std::string t = tokens[rnd.number(0, static_cast<int>(tokens.size()) - 1)];
        // Some tokens get random letter case, so both case-blind and case-sensitive passes meet
        // mismatched case.
        if (rnd.number(0, 3) == 0)
            for (auto& c : t) c = static_cast<char>(rnd.number(0, 1) ? std::toupper(c) : std::tolower(c));
        s += t;
    }
    return s;
}

std::vector<std::string> EntityTokens() {
    // Fragments such as a lone "&", ";" and "amp;", and the numeric "&#65;" that no model decodes,
    // sit beside all 96 Latin-1 entities.
    std::vector<std::string> t = {"&", ";", "a", "amp;", "&amp;", " ", "x", "&lt;", "&apos;", "&yuml;",
                                  "&ndash;", "&cent;", "&#65;", "&lsquo;", "&rdquo;", "&nbsp;", "&quot;"};
    for (const auto& n : Latin1()) t.push_back(Ent(n));
    return t;
}

// Entity tokens and bare names with their ";": an "&amp;" before a bare name makes an entity that
// only a later pass of the chain sees.
std::vector<std::string> JoiningTokens() {
    std::vector<std::string> t = EntityTokens();
    for (const auto& n : Latin1()) t.push_back(n + ";");
    for (const char* bare : {"lt;", "amp;", "apos;", "ndash;", "quot;", "&AMP;", "&amp;&amp;", "&#38;", "&&", "x;"})
        t.push_back(bare);
    return t;
}

TEST_P(GlintTest, StripHtml) {
    struct Case {
        std::string in, out;
    } cases[] = {{"a<b>c</b>d", "acd"}, {"a>b", "ab"}, {"a<b", "a"}, {"", ""}, {"<<x>y>z", "yz"}, {"plain", "plain"}};
    for (const auto& c : cases) {
        Guarded t = Guarded::Text(c.in);
        x().stripHTML(t.c());
        EXPECT_EQ(t.str(), c.out) << c.in;
        EXPECT_TRUE(t.guardIntact());
    }
    RandomText rnd(3);
    for (int i = 0; i < 2000; ++i) {
        std::string s = rnd.from("ab<>", 30), want;
        // Model: '<' starts skipping and '>' ends it. A '>' is dropped even outside a tag, and an
        // unclosed '<' drops the rest, so "<<x>y>z" gives "yz".
        bool in = false;
        for (char c : s) {
            if (c == '<') in = true;
            else if (c == '>') in = false;
            else if (!in) want += c;
        }
        Guarded t = Guarded::Text(s);
        x().stripHTML(t.c());
        ASSERT_EQ(t.str(), want) << s;
    }
}

TEST_P(GlintTest, HtmlToCharCases) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"&AMP;", "&"},
        {"&Nbsp;", " "},
        {"&AGRAVE;", "&AGRAVE;"},
        {"&Eth;", "&Eth;"},
        {"&ETH;", Byte(208)},
        {"&eth;", Byte(240)},
        {"&rsquo;", "'"},
        {"&cent;", "&cent;"},
        {"&amp;eacute;", Byte(233)},  // decoded twice
        {"&amp;lt;", "&lt;"},         // decoded once
        {"&amp;amp;eacute;", "&amp;eacute;"},
        {"&amp;&amp;eacute;", "&" + Byte(233)},
        {"&AMP;apos;&amp;yuml;&amp;YUML;", "'" + Byte(255) + "&YUML;"},
        {"&amp;frac14;x&amp;;&amp;", Byte(188) + "x&;&"},
        {"&eacute&eacute;", "&eacute" + Byte(233)},
        {"&TIMES;&Szlig;&DIVIDE;", Byte(215) + Byte(223) + Byte(247)},
        {"&YUML;", "&YUML;"},
        {"a &lt;b&gt; &quot;c&quot;", "a <b> \"c\""},
        {"&MDash;&iexcl;&IQUEST;", Byte(151) + Byte(161) + Byte(191)},
        {"&apos;", "'"},
        {"", ""},
        {"   ", "   "},
    };
    // In "&AMP;apos;&amp;yuml;&amp;YUML;" the amp pass gives "&apos;&yuml;&YUML;". The
    // case-sensitive yuml pass then turns only the lower-case one into 255, and the last pass
    // turns "&apos;" into "'".
    for (const auto& c : cases) EXPECT_EQ(RunTwoBuffer(x().htmlToChar, c.in).first, c.out) << c.in;
    // The text buffer holds everything but the last pass.
    EXPECT_EQ(RunTwoBuffer(x().htmlToChar, "&apos;&amp;").second, "&apos;&");
}

TEST_P(GlintTest, HtmlToCharMatchesChainOnRandomTexts) {
    RandomText rnd(42);
    const auto passes = HtmlToCharPasses();
    ASSERT_EQ(passes.size(), 106u);
    const auto tokens = EntityTokens();
    const auto joining = JoiningTokens();
    for (int i = 0; i < 3000; ++i) {
        // Odd iterations use the plain entity tokens. Even ones use the joining tokens, whose
        // "&amp;" can build entities for later passes.
        std::string s = Soup(rnd, i % 2 ? tokens : joining, 12);
        auto want = RunModel(s, passes);
        auto got = RunTwoBuffer(x().htmlToChar, s);
        ASSERT_EQ(got.first, want.first) << s;
        ASSERT_EQ(got.second, want.second) << s;
        ASSERT_EQ(RunTightTwoBuffer(x().htmlToChar, s), want.first) << s;
    }
}

TEST_P(GlintTest, ConvertEncodingToChar) {
    auto conv = [&](const std::string& s) {
        Guarded b = Guarded::Text(s);
        x().convertEncodingToChar(b.c());
        EXPECT_TRUE(b.guardIntact());
        return b.str();
    };
    EXPECT_EQ(conv("&rsquo;"), Byte(146));
    EXPECT_EQ(conv("&lsquo;"), Byte(145));
    EXPECT_EQ(conv("&ldquo;"), Byte(147));
    EXPECT_EQ(conv("&rdquo;"), Byte(148));
    EXPECT_EQ(conv("&thorn;"), "&thorn;");
    EXPECT_EQ(conv("&THORN;"), Byte(222));
    EXPECT_EQ(conv("&apos;"), "&apos;");
    EXPECT_EQ(conv("&cent;"), "&cent;");
    EXPECT_EQ(conv("&Uacute;"), Byte(218));
    EXPECT_EQ(conv("&Ucirc;"), Byte(219));
    EXPECT_EQ(conv("&Uuml;"), Byte(220));
    EXPECT_EQ(conv("&ocirc;"), Byte(244));
    EXPECT_EQ(conv("&amp;"), "&");
    EXPECT_EQ(conv("&nbsp;"), " ");
    EXPECT_EQ(conv("&AMP;"), "&AMP;");
    // With a trailing space the text is expected back unchanged, unlike "&amp;" alone.
    EXPECT_EQ(conv("&amp; "), "&amp; ");
    EXPECT_EQ(conv(""), "");
    EXPECT_EQ(conv("&;"), "&;");
    // Every whole entity in the map must become its single byte, including nbsp as a space.
    for (const auto& [name, byte] : KnownEntities()) EXPECT_EQ(conv(name), Byte(byte)) << name;
}

TEST_P(GlintTest, NewHtmlToChar) {
    auto run = [&](const std::string& s) {
        Guarded src = Guarded::Text(s);
        // The output is never longer than the source, so n+1 bytes are enough, and the source must
        // come back unchanged.
        Guarded dst(s.size() + 1);
        x().newHtmlToChar(src.c(), dst.c());
        EXPECT_TRUE(dst.guardIntact()) << s;
        EXPECT_EQ(src.str(), s);
        return dst.str();
    };
    EXPECT_EQ(run("x&eacute;y"), "x" + Byte(233) + "y");
    // The run "&b" stops before the next '&' and is copied, then "&amp;" becomes "&".
    EXPECT_EQ(run("a&b&amp;c"), "a&b&c");
    EXPECT_EQ(run("a&b;c"), "a&b;c");
    const std::string longRun = "&" + std::string(30, 'q') + ";";
    EXPECT_EQ(run(longRun), longRun);
    EXPECT_EQ(run("&" + std::string(23, 'q') + ";"), "&" + std::string(23, 'q') + ";");  // 25 bytes, complete
    EXPECT_EQ(run(""), "");
    EXPECT_EQ(run("&"), "&");
    EXPECT_EQ(run("&amp"), "&amp");
    EXPECT_EQ(run("&&lt;"), "&<");

    RandomText rnd(8);
    auto tokens = EntityTokens();
    // A 20-letter token lets runs pass the 25-byte cap.
    tokens.push_back(std::string(20, 'w'));
    for (int i = 0; i < 2000; ++i) {
        std::string s = Soup(rnd, tokens, 10);
        ASSERT_EQ(run(s), ModelNewHtmlToChar(s)) << s;
    }
}

TEST_P(GlintTest, ConvertKnownFormatting) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"<B>bold</B>", Byte(128) + "bold" + Byte(129)},
        {"<title>", Byte(132) + Byte(128)},
        {"\n\n\n\n\n", "\n\n\n"},
        {"\n\n\n\n", "\n\n"},
        {"<p align=\"center\" class=x>", Byte(132) + "<class=x>"},
        {"<P ALIGN='CENTER'>x", Byte(132) + "x"},
        {"a<P>b", "a<P>b"},
        {"a\n<p>\n\nb", "a \n b"},
        {"x</P>y</BR>", "x \n y \n "},
        {"[PB]<Center><C>", Byte(134) + Byte(132) + Byte(132)},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(RunTwoBuffer(x().convertKnownFormatting, c.in).first, c.out) << c.in;

    RandomText rnd(31);
    const auto passes = FormattingPasses();
    // Tags are also split into fragments such as "\n", "<P>" and "<", so tokens can join into tags
    // across token borders.
    const std::vector<std::string> tokens = {"<b>", "</b>", "<i>", "</i>", "<u>", "</u>", "[pb]", "<P ALIGN=\"CENTER\">",
                                             "<P ALIGN='CENTER'>", "<P ALIGN=CENTER>", "<P ALIGN=\"CENTER\" ",
                                             "<P ALIGN=CENTER ", "\n", "<P>", "</P>", "</p>", "</br>", "<title>",
                                             "</title>", "<c>", "<center>", "x", " ", "<"};
    for (int i = 0; i < 1000; ++i) {
        std::string s = Soup(rnd, tokens, 14);
        auto want = RunModel(s, passes);
        auto got = RunTwoBuffer(x().convertKnownFormatting, s);
        ASSERT_EQ(got.first, want.first) << s;
        ASSERT_EQ(got.second, want.second) << s;
        ASSERT_EQ(RunTightTwoBuffer(x().convertKnownFormatting, s), want.first) << s;
    }
}

TEST_P(GlintTest, RemoveExtraSpaces) {
    // Five spaces go to three, then two, then one.
    EXPECT_EQ(RunTwoBuffer(x().removeExtraSpaces, "a     b").first, "a b");
    EXPECT_EQ(RunTwoBuffer(x().removeExtraSpaces, "\"   \"").first, "\"\n\"");
    EXPECT_EQ(RunTwoBuffer(x().removeExtraSpaces, "&dummy&").first, "&More&");
    EXPECT_EQ(RunTwoBuffer(x().removeExtraSpaces, "&dummy&").second, "&dummy&");
    EXPECT_EQ(RunTwoBuffer(x().removeExtraSpaces, "").first, "");
    EXPECT_EQ(RunTwoBuffer(x().removeExtraSpaces, std::string(5000, ' ')).first, " ");

    RandomText rnd(13);
    const auto passes = SpacesPasses();
    // Tabs and "&DUMMY&" must pass through: neither is in the chain, which is case-sensitive.
    const std::vector<std::string> tokens = {" ", "  ", "\"", "&dummy&", "&DUMMY&", "x", "\t"};
    for (int i = 0; i < 1000; ++i) {
        std::string s = Soup(rnd, tokens, 20);
        auto want = RunModel(s, passes);
        auto got = RunTwoBuffer(x().removeExtraSpaces, s);
        ASSERT_EQ(got.first, want.first) << s;
        ASSERT_EQ(got.second, want.second) << s;
    }
}

// The chains as a naive implementation runs them on the caller's buffers: before every pass but the
// first the work buffer is copied back (up to its NUL), then the whole work buffer is rewritten.
// Both buffers are compared in full, behind the NUL too, since a caller may read them that way.
std::pair<std::string, std::string> NaiveChainBuffers(std::string text, std::string work,
                                                      const std::vector<Pass>& passes) {
    bool started = false;
    for (const auto& p : passes) {
        if (started) {
            // c_str stops at the first NUL, so only the current work text and its NUL are copied
            // back. Text bytes behind that NUL keep whatever earlier, longer contents left there.
            const size_t n = std::strlen(work.c_str());
            std::memcpy(text.data(), work.data(), n + 1);
        }
        // The pass reads the text only up to its NUL, so leftovers behind it never feed a match.
        const std::string r = Replace(std::string(text.c_str()), p.find, p.repl, p.blind);
        // The result and a NUL overwrite only the front of the work buffer. Bytes after that NUL
        // remain from the initial fill or from a longer earlier pass.
        std::memcpy(work.data(), r.data(), r.size());
        work[r.size()] = '\0';
        started = true;
    }
    return {text, work};
}

TEST_P(GlintTest, ChainsLeaveBothBuffersAsTheNaiveChainDoes) {
    struct Chain {
        const char* name;
        GlintTwoBufferFn fn;
        std::vector<Pass> passes;
        std::vector<std::string> tokens;
    };
    auto entities = JoiningTokens();
    entities.push_back("The quick brown fox jumps over the lazy dog.\r\n");
    const std::vector<Chain> chains = {
        {"cHtmlToChar", x().htmlToChar, HtmlToCharPasses(), entities},
        {"cConvertKnownFormatting", x().convertKnownFormatting, FormattingPasses(),
         {"<b>", "</B>", "[pb]", "<P ALIGN=CENTER ", "\n", "<P>", "</p>", "<title>", "<center>", "plain text ", "<"}},
        {"cRemoveExtraSpaces", x().removeExtraSpaces, SpacesPasses(),
         {" ", "    ", "\"", "&dummy&", "words ", std::string(70, ' '), "x"}},
    };
    RandomText rnd(2024);
    for (const auto& chain : chains) {
        // The entity chain is one walk, with each earlier text's end rebuilt behind the NUL: many more texts.
        const int texts = chain.fn == x().htmlToChar ? 6000 : 600;
        for (int i = 0; i < texts; ++i) {
            const std::string s = Soup(rnd, chain.tokens, i % 3 == 0 ? 60 : 12);
            // Both buffers start with leftovers behind the text, as a reused buffer would.
            std::string textBuf = s + '\0' + rnd.bytes(s.size() % 7, false);
            // The fill is 0x7F with a random nonzero byte at every fifth position. So the only NUL
            // in the work buffer is one a pass writes, and stale bytes show up in the full
            // comparison.
            std::string workBuf(2 * s.size() + 1, '\x7F');
            for (size_t k = 0; k < workBuf.size(); k += 5) workBuf[k] = static_cast<char>(rnd.number(1, 255));
            const auto want = NaiveChainBuffers(textBuf, workBuf, chain.passes);

            // Exact-size guarded buffers filled by memcpy, not as text, so the guards sit right
            // behind the leftovers and the comparison covers every byte.
            Guarded text(textBuf.size()), work(workBuf.size());
            std::memcpy(text.u(), textBuf.data(), textBuf.size());
            std::memcpy(work.u(), workBuf.data(), workBuf.size());
            chain.fn(text.c(), work.c());
            ASSERT_TRUE(text.guardIntact() && work.guardIntact()) << chain.name << ": " << s;
            ASSERT_EQ(text.raw(textBuf.size()), want.first) << chain.name << " text buffer: " << s;
            ASSERT_EQ(work.raw(workBuf.size()), want.second) << chain.name << " work buffer: " << s;
        }
    }
}

GLINT_INSTANTIATE(GlintTest);

}  // namespace
