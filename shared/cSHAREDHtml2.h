#pragma once
// HTML and text conversion: strips tags, decodes and encodes HTML entities, cuts texts at their NUL,
// undoes look-alike characters before filter tests, reads and writes tagged values and Base64.
// The byte loops run in the native text library, bound by exported name at run time.
//
// One implementation, two classes: cSHAREDHtml2 binds libGlint2.so (mail model, MIME, filters, SMTP,
// folder cache); cSharedHTML binds the older file name libGlint.so (password scrambler, web download,
// reminder stores). The library is looked for in the program folder first, then beside the executable:
// where the program folder is not writable it is $XDG_DATA_HOME/corvex, and the libraries stay with
// the executable.
#include <QLibrary>
#include <QDateTime>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Result.h"

// The members both classes share.
class HtmlConversion {
public:
    virtual ~HtmlConversion();
    HtmlConversion(const HtmlConversion&) = delete;
    HtmlConversion& operator=(const HtmlConversion&) = delete;

    void StripHtml(std::string& StringToAlter);
    void HtmlToChar(std::string& StringToStrip);
    void CharToHtml(std::string& StringToStrip);
    void HTMLConstToChar(std::string& StringToStrip);
    void MyReplaceNoCaps(std::string& StringToAlter, const std::string& LookFor, const std::string& ReplaceWith);
    void RemoveChar(std::string& Sentence, const std::string& CharToRemove);
    void CutOffNull(std::string& StringToCut);
    void MyReplace(std::string& StringToAlter, const std::string& LookFor, const std::string& ReplaceWith,
                   bool MatchCase = false);
    std::string EndParaCRLF() const { return "\r\n\r\n"; }
    std::string EndParaCR() const { return "\r\r"; }
    void TrimHeadTags(std::string& LoadedString);
    void ConvertToFolivoFormatting(std::string& LoadedString);
    void ConvertBR(std::string& LoadedString);
    std::string CleanWord(const std::string& Word);
    void RemoveExtraSpaces(std::string& StringToClean);
    // 1-based position of the first case-blind occurrence, 0 when there is none.
    int32_t cInstr(const std::string& SearchIn, const std::string& LookFor);
    void HtmlToFolivoText(std::string& StringToConvert);
    void HtmlToPlainText(std::string& StringToConvert);
    std::string ReplaceUsingC(const std::string& MainString, const std::string& LookFor, const std::string& ReplaceWith);
    // A failing native call is the caller's error here, as the member has no handler of its own.
    Result<int32_t> CalcWordCount(const std::string& TextString);

    // Tagged values and percent coding.
    void ExtractXMLArray(const std::string& XMLData, const std::string& XMLOpenTag, const std::string& XMLCloseTag,
                         const std::string& ElementCloseTag, std::vector<std::string>& DataArray);
    std::string ExtractBetweenTags(const std::string& strData, const std::string& StartTag, const std::string& EndTag);
    double ExtractFloat(const std::string& strData, const std::string& StartTag, const std::string& EndTag);
    Result<int32_t> ExtractInt(const std::string& strData, const std::string& StartTag, const std::string& EndTag);
    bool ExtractBool(const std::string& strData, const std::string& StartTag, const std::string& EndTag);
    QDateTime ExtractDate(const std::string& strData, const std::string& StartTag, const std::string& EndTag);
    std::string ExtractString(const std::string& strData, const std::string& StartTag, const std::string& EndTag);
    std::string ExtractWithTags(const std::string& strData, const std::string& StartTag, const std::string& EndTag);
    std::string EncloseInt(int32_t nNumber, const std::string& StartTag, const std::string& EndTag);
    std::string EncloseFloat(double nNumber, const std::string& StartTag, const std::string& EndTag);
    std::string EncloseString(const std::string& sText, const std::string& StartTag, const std::string& EndTag);
    std::string EncloseDate(const QDateTime& dDate, const std::string& StartTag, const std::string& EndTag);
    std::string EncloseBool(bool bBool, const std::string& StartTag, const std::string& EndTag);
    std::string HtmlEncode(const std::string& StringToEncode);
    std::string HtmlDecode(const std::string& StringToDecode);
    std::string ReplaceBetweenTags(const std::string& TextString, const std::string& OpenTag,
                                   const std::string& CloseTag, const std::string& ReplaceBetweenWith = {});

    // The library's file name ("libGlint2.so") and where it was loaded from ("" while not loaded).
    std::string LibraryFileName() const;
    std::string LoadedFrom() const;

protected:
    // libraryName: "Glint2" or "Glint"; module: the module name of this variant's log lines.
    HtmlConversion(std::string libraryName, std::string module, bool firstUseCheck);

    // The first-use check: once per instance, one native call on a sample text; a library that cannot
    // be loaded is reported in a message box, any other failure is logged.
    void Initialise();

    // An export bound by name, loading the library when it is not loaded yet.
    template <class Fn>
    Result<Fn> Export(const char* name) {
        Result<void*> p = Resolve(name);
        if (!p.ok()) return p.error();
        return reinterpret_cast<Fn>(p.value());
    }

    // The native calls as the class makes them: the text goes in as a buffer of its own length and
    // comes back whole (old tail behind the NUL included).
    Result<void> NativeInPlace(const char* exportName, std::string& text);
    Result<void> NativeRemoveChar(std::string& text, unsigned char ch);
    // Two-buffer routines: the result is the work text of twice the input's length, cut at its NUL.
    Result<std::string> NativeTwoBuffer(const char* exportName, std::string& text);

    const std::string& module() const { return module_; }

private:
    Result<void*> Resolve(const char* name);
    Result<void> Load();

    std::string libraryName_;
    std::string module_;
    bool firstUseCheck_;
    bool done_ = false;
    std::unique_ptr<QLibrary> library_;
    std::string loadedFrom_;
    std::unordered_map<std::string, void*> exports_;
};

// Bound to libGlint2.so.
class cSHAREDHtml2 : public HtmlConversion {
public:
    cSHAREDHtml2();

    // Bytes with their array's lower bound: from element 0 when the lower bound is 0, otherwise from
    // element 1, as many bytes as the upper bound; cut at the first NUL, trailing spaces dropped.
    std::string ByteArrayToString(const std::vector<unsigned char>& ByteArray, long LowerBound = 0);

    // Base64 for display: every whole group of four characters decoded, pad characters as zero bits
    // (a padded text gives its bytes and one or two NULs), trailing characters after the last group
    // ignored.
    std::string DecodeMime64(const std::string& Content);
    // Base64 for files: exactly the bytes that were encoded. Characters outside the alphabet (line
    // breaks of any kind) are skipped, pads end a group, and an unpadded last group still gives
    // its whole bytes.
    std::string DecodeMime64Exact(const std::string& Content);
    std::string EncodeMime64String(const std::string& Content);
    std::vector<unsigned char> EncodeMime64Array(const std::vector<unsigned char>& InArr);
};

// The shared instance, created on first use.
cSHAREDHtml2& SharedHtml2();

// The text of the message box shown when the library cannot be loaded.
std::string MissingGlint2Message();
