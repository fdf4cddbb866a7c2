#pragma once
// One spell-check word list: a text file of one word a line, held as a set in which a word is
// found whatever its case. Words the user adds are written to the list's file at once.
#include <string>
#include <unordered_set>

class cDict {
public:
    bool Available = false;   // the last load left at least one word in the list

    const std::string& Filename() const { return filename_; }
    long WordCount() const { return long(words_.size()); }

    // Loads the file's lines into the list (each line, exactly as read, is one word).
    void LoadDict(const std::string& Filename, bool ClearFirst = false);
    bool WordExists(const std::string& Word) const;
    // Adds a word the list lacks, to the list and to its file. The file is replaced by a complete
    // new one holding the old words and the new one, so a failed write never loses the list.
    void AddNewWord(const std::string& Word);

private:
    std::string filename_;
    std::unordered_set<std::string> words_;   // case-folded
};
