#pragma once
// The spell checker of the message editor: words that none of the word lists in the "Dict" folder
// of the program folder knows are coloured in a text box. The lists are the public 12dicts lists,
// which the user installs; "Custom.txt" holds the words the user added.
#include <QColor>
#include <QString>
#include <array>
#include <memory>
#include <string>

#include "shared/ui/cDict.h"

class QTextEdit;

class cSharedSpell {
public:
    cSharedSpell();
    ~cSharedSpell();

    // The list files in the order they are searched; the first is the user's own list.
    static constexpr int kLists = 7;
    static const std::array<const char*, kLists>& ListFiles();

    // Loads the lists on first use; true when one of the 12dicts lists holds words.
    bool DictAvailable();
    bool InitDict();
    bool WordOK(const std::string& Word);
    // The lists must have been loaded (DictAvailable true).
    void AddWordToCustomDict(const std::string& Word);
    // Every character that cannot belong to a word becomes a blank; positions stay where they were.
    void CleanUpScene(std::string& StringToClean) const;
    static QString CleanUpScene(const QString& text);
    // Colours the unknown words of the box with Spellingcolour and the rest with FGColour. Colours
    // are the system's 32-bit colour values (0x00BBGGRR, or 0x800000nn for a system colour).
    void SpellCheckRichText(QTextEdit* txtMain, bool Force, long FGColour, long Spellingcolour);
    void SpellCheckRichText(QTextEdit* txtMain, bool Force, const QColor& FGColour, const QColor& Spellingcolour);
    void ShowInstructions();

    // The system's 32-bit colour value as a colour (system colours through the application palette).
    static QColor ColourFromValue(long value);
    // The system colour of window text, the normal colour the editor checks with.
    static constexpr long vbWindowText = long(0x80000008L);

    std::string DictFolder() const;

private:
    bool ReadsAsNumberOrDate(const std::string& Word) const;
    bool Known(const std::string& Word) const;

    bool initialised_ = false;
    bool available_ = false;
    std::array<std::unique_ptr<cDict>, kLists> dicts_;
    int savedCaret_ = 0;
};

// The shared spell checker, created on first use.
cSharedSpell& SharedSpell();
