#pragma once
// Operations on keyed collections: emptying, key tests, the in-place sort, search in a sorted
// collection and copies to and from 1-based text arrays (a vector whose element 0 is never used).
#include <memory>
#include <string>
#include <vector>

#include "platform/Collection.h"
#include "shared/Variant.h"
#include "shared/cSharedText.h"

using Collection = platform::Collection<Variant>;

class cSharedCol {
public:
    // A variable holding nothing receives a new collection; otherwise the same collection is emptied.
    void EmptyCollection(std::shared_ptr<Collection>& collection);
    void EraseCollection(std::shared_ptr<Collection>& collection);
    bool KeyUsedO(const Collection& collection, std::string key) const;
    bool KeyUsedS(const Collection& collection, std::string key) const;
    // Sorts in ascending character-code order; items the sort moves lose their keys.
    void SortSimpleCollection_DeletesKeys(Collection& collection);
    // Position of the text in a sorted collection, -1 when absent.
    long SeekItemInCol(std::shared_ptr<Collection> collection, std::string sought, bool sortFirst);
    bool CopyCollectionToStringArray(const Collection& collection, std::vector<std::string>& array) const;
    bool CopyStringArray1BasedToCollection(const std::vector<std::string>& array,
                                           std::shared_ptr<Collection>& collection);

private:
    cSharedText& Text();
    std::unique_ptr<cSharedText> text_;  // a private helper of its own, made on first use
};

// The shared instance, created on first use.
cSharedCol& SharedCol();
