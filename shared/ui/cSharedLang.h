#pragma once
// Languages of the program's windows. Windows are designed in English; a language file in the
// "Languages" folder of the program folder maps each English text (the key) to its translation.
// One program-wide instance (SharedLang()) holds the loaded table; a window hands itself to
// TranslateForm when it loads, and Localise switches one open window from one language to another.
//
// Language files are plain text (UTF-8, or Windows-1252 as older ones were), "key||value" a line after a title
// line; '#' lines are comments. They are only ever read as text: nothing in them names a file or
// runs. A file that cannot be read leaves the program in its built-in English and says so in the log.
#include <optional>
#include <string>
#include <vector>

class QAction;
class QListWidget;
class QObject;
class QWidget;

class cSharedLang {
public:
    // ---- public fields ----
    std::string LangID = "English";   // the chosen language's title; set by start-up and settings
    std::string FormFontName;         // font for translated windows; empty leaves fonts as designed

    // ---- the language store ----
    // Makes the language folder "<NewPath>/Languages" when NewPath exists; otherwise nothing.
    void OverrideLanguagePath(const std::string& NewPath);
    int LanguageCount();
    std::string LanguageTitle(int Index);   // 1-based; "" beyond the list
    void LoadAllLanguages();
    // 1-based position in the language list; 0 or less goes back to English.
    void LoadLanguage(int LanguageNum);
    void RevertToEnglish();
    // The translation of an English text, or the text itself.
    std::string GetTranslation(const std::string& aWord);
    // "English" then every language title; positions are language numbers.
    void FillLanguageList(QListWidget* aList);
    // Selects the entry whose text is LanguageID (the last such entry), else "English".
    void SetListToSelected(const std::string& LanguageID, QListWidget* lstLanguages);

    // ---- window translation ----
    void TranslateForm(QWidget* aForm);
    // Switches MainForm from the language it shows to the language at LanguageIndex (0 = English).
    void Localise(QWidget* MainForm, int LanguageIndex);

    // ---- tools for the people who make language files ----
    // Appends the window's texts as "text||text" lines to Filename (FormsText.txt when empty).
    void WriteStrings(QWidget* aForm, const std::string& Filename = {});
    // Empties FormsText.txt and writes the texts of every loaded window into it.
    void GenerateLanguageTemplate();
    // Appends to every language file under LanguagePath/Languages the Template.txt entries it lacks.
    void UpdateTemplates(const std::string& LanguagePath);

    // ---- state, for the settings window and tests ----
    const std::string& LoadedTitle() const { return loadedTitle_; }
    // The translation table, "key||value" entries in key order; empty when none is loaded.
    std::vector<std::string> Table() const;
    bool HasTable() const { return words_.has_value(); }
    std::string LanguageFolder();     // "<LangPath>/Languages"
    std::string FormsTextFilename();

private:
    struct Entry {
        std::string text;   // "key||value", as the table holds it
        std::string key;    // BeforeBreak(text), kept for sorting and searching
    };
    using Table_t = std::vector<Entry>;

    void InitLanguages();
    static std::string BeforeBreak(const std::string& entry);
    static std::string AfterBreak(const std::string& entry);
    static void SortCollection(Table_t& table);
    static std::optional<size_t> FindTranslationIndex(const Table_t* table, const std::string& target);
    // Reads a language file whole; false (and a log line) when it cannot be read.
    bool ReadLanguageFile(const std::string& name, std::vector<std::string>& cleanedLines);
    // force: read the file even when its title is the loaded one.
    void LoadLanguageFile(int LanguageNum, bool force);
    void FallBackToEnglish();

    // window translation helpers
    void TranslateControl(QObject* control);
    void ChangeFont(QWidget* aForm);
    bool FontInstalled(const std::string& f);
    std::string Translate(const std::string& text) { return GetTranslation(text); }

    bool initialised_ = false;
    std::string langPath_;
    std::vector<std::string> languageFiles_;
    std::vector<std::string> languageTitles_;
    std::optional<Table_t> words_;
    std::string loadedTitle_;
    std::optional<std::vector<std::string>> knownFonts_;
};

// The program-wide language object, created on first use.
cSharedLang& SharedLang();
