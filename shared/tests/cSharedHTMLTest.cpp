// The Glint-bound conversion class: the older library name, no first-use check, its own byte walk.
#include <gtest/gtest.h>

#include "shared/cSharedHTML.h"
#include "shared/cSharedLogging.h"
#include "shared/tests/HtmlTestSupport.h"
#include "testing/ScriptedDialogs.h"

namespace {

// The older class loads libGlint.so and decodes &eacute; to a single byte rather than to UTF-8.
TEST(SharedHTML, BindsTheOlderLibraryName) {
    html_test::ProgramFolderWithLibraries folder;
    cSharedHTML g;
    std::string s = "a<b>c</b>d";
    g.StripHtml(s);
    EXPECT_EQ(s, "acd");
    EXPECT_EQ(g.LoadedFrom(), folder.dir().file("libGlint.so"));
    std::string e = "&lt;&eacute;";
    g.HtmlToChar(e);
    EXPECT_EQ(e, "<\xE9");
}

TEST(SharedHTML, ReplaceRoutines) {
    // ReplaceWith ignores case, ReplaceWith_NC matches case exactly, and an empty search string
    // changes nothing.
    cSharedHTML g;
    std::string s = "aAa";
    g.ReplaceWith(s, "a", "x");
    EXPECT_EQ(s, "xxx");
    s = "aAa";
    g.ReplaceWith_NC(s, "a", "x");
    EXPECT_EQ(s, "xAx");
    g.ReplaceWith_NC(s, "", "y");
    EXPECT_EQ(s, "xAx");
}

TEST(SharedHTML, ByteArrayToStringWalksToTheFirstZero) {
    // Without a start, the walk begins at the first element, trims the outer spaces and stops at
    // the first zero. With start 0 it keeps all of "abc", where cSHAREDHtml2 gives "ab".
    cSharedHTML g;
    EXPECT_EQ(g.ByteArrayToString({' ', 'H', 'i', ' ', 0, '!'}), "Hi");
    EXPECT_EQ(g.ByteArrayToString({72, 105, 0, 33}, 1), "Hi");
    EXPECT_EQ(g.ByteArrayToString({'a', 'b', 'c'}, 0), "abc");
    EXPECT_EQ(g.ByteArrayToString({}), "");
    EXPECT_EQ(g.ByteArrayToString({0xE9, ' '}), "\xE9");
}

TEST(SharedHTML, MissingLibraryIsLoggedWithoutAMessage) {
    // Each failed call overwrites the current action with its own member name under error 53, and
    // no dialog is shown.
    html_test::ProgramFolderWithLibraries folder(false);
    testing_support::ScriptedDialogs dialogs;
    cSharedHTML g;
    std::string s = "a<b>c";
    g.StripHtml(s);
    EXPECT_EQ(s, "a<b>c");
    EXPECT_EQ(SharedLog().CurrentAction(), "File not found: libGlint.so (53) in StripHtml of module cHtml");
    std::string r = "banana";
    g.RemoveChar(r, "a");
    EXPECT_EQ(r, "banana");
    EXPECT_EQ(SharedLog().CurrentAction(), "File not found: libGlint.so (53) in RemoveChar of module cHtml");
    // Pure text members still work.
    EXPECT_EQ(g.ExtractBetweenTags("<a>1</a>", "<a>", "</a>"), "1");
    EXPECT_TRUE(dialogs.asked().empty());
}

TEST(SharedHTML, OneInstanceForTheProgram) { EXPECT_EQ(&SharedHTML(), &SharedHTML()); }

}  // namespace
