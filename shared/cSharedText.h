#pragma once
// Text tests, trimming, quoting and clean-up on the program's text (UTF-8 bytes; older bytes read as
// Windows-1252). Case-blind comparisons and case mapping follow Unicode letters, not only ASCII;
// counts and positions are bytes.
#include <string>

#include "platform/CodePage.h"

class QWidget;

class cSharedText {
public:
    std::string JoinStrings(const std::string& first, const std::string& second) const;
    std::string ToUpper(std::string& text, long count = 0) const;
    std::string ToLower(std::string& text, long count = 0) const;
    void CopyString(const std::string& source, std::string& destination, long count = 0) const;
    std::string AddQuotes(const std::string& text) const;
    std::string AddDblQuotes(const std::string& text) const { return AddQuotes(text); }
    std::string AddDoubleQuotes(const std::string& text) const { return AddQuotes(text); }
    std::string AddSingleQuotes(const std::string& text) const;
    std::string RemoveQuotes(const std::string& text) const;
    std::string StripDblQuotes(std::string text) const;
    // Selects the whole text of a line edit or text edit, then lets pending window messages run.
    void HighlightText(QWidget* textBox) const;
    bool StringsEqual(std::string first, std::string second) const;
    bool StringLower(const std::string& first, const std::string& second) const;
    bool StringHigher(const std::string& first, const std::string& second) const;
    bool StringContains(const std::string& parent, const std::string& child) const;
    bool Contains(std::string text, std::string sought) const { return StringContains(text, sought); }
    long MyInstr(const std::string& parent, const std::string& child) const;
    long TextInstr(const std::string& parent, const std::string& child) const { return MyInstr(parent, child); }
    long SubstringLocation(const std::string& parent, const std::string& child, long start = 0) const;
    long SubstringLocationRev(const std::string& parent, const std::string& child, long start = 0) const;
    long CountStringInString(const std::string& bigText, const std::string& sought) const;
    std::string FirstLetterUpperCase(std::string text) const;
    std::string SentenceCase(std::string text) const;
    void EatCrapFromEnd(std::string& text) const;
    void EatCrapFromStart(std::string& text) const;
    std::string TrimNull(const std::string& text) const;
    std::string cTrim(std::string text) const { return TrimNull(text); }
    std::string TrimcTrim(std::string text) const;
    void RemoveCRLFFromEnd(std::string& text) const;
    void RemoveNonAlphaNumeric(std::string& text) const;
    void RemoveDoubleSpaces(std::string& text) const;
    void CRLFToSpaces(std::string& text) const;
    void CleanCRLF(std::string& text) const;
    void RemovePunctuation(std::string& text) const;
};

// The shared instance, created on first use.
cSharedText& SharedText();
