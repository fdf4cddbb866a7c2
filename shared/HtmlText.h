#pragma once
// Mail written in HTML turned into the text a reader sees: one pass over the mark-up that ends a line
// at every block (paragraph, heading, list item, table row, division), keeps table cells apart,
// leaves a link's target standing before its words, drops what a page never shows (head, style,
// script, comments) and decodes every character reference HTML names.
#include <string>
#include <string_view>

namespace htmltext {

// The page is read as the system's text (UTF-8, stray bytes as Windows-1252) and the text comes out
// in UTF-8, every referenced character with it. Lines end with CR LF.
std::string ToPlainText(std::string_view html);

// The position just after the tag that starts at html[at] (its line breaks and quoted values
// included), the text's size when the tag never closes; npos when the "<" there opens no tag.
size_t TagEnd(std::string_view html, size_t at);

// The charset a page declares near its start in <meta charset=...> or <meta http-equiv=
// "Content-Type" content="...; charset=...">, in lower case; empty when it declares none.
std::string DeclaredCharset(std::string_view page);

// Decodes "&name;", "&#n;" and "&#xh;" in a text (no mark-up is looked at) into UTF-8. A reference
// the language does not name stays as it stands.
std::string DecodeReferences(std::string_view text);

}  // namespace htmltext
