#pragma once
// Mail written in HTML turned into the text a reader sees: one pass over the mark-up that ends a line
// at every block (paragraph, heading, list item, table row, division), keeps table cells apart,
// leaves a link's target standing before its words, drops what a page never shows (head, style,
// script, comments) and decodes every character reference HTML names.
#include <string>
#include <string_view>

namespace htmltext {

// The output keeps the input's encoding: UTF-8 when the page's bytes beyond ASCII are UTF-8,
// otherwise the system code page (Windows-1252), where a character it cannot hold reads "?".
// Lines end with CR LF.
std::string ToPlainText(std::string_view html);

// Decodes "&name;", "&#n;" and "&#xh;" in a text (no mark-up is looked at). A reference the language
// does not name stays as it stands.
std::string DecodeReferences(std::string_view text, bool utf8);

// True when the text's bytes beyond ASCII form valid UTF-8 and there is at least one.
bool LooksUtf8(std::string_view text);

}  // namespace htmltext
