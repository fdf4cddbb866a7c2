/*
 * Helpers over 1-based Variant collections: emptying or dropping a shared collection, key tests, a
 * two-way bubble sort, a binary search and copies to and from text arrays whose element 0 is
 * unused. SeekItemInCol depends on ascending order, which it gets from the sort when sortFirst is
 * set and otherwise from the caller. The sort and the search both order items with
 * Variant::Compare. One shared instance comes from SharedCol.
 */
#include "shared/cSharedCol.h"

#include "shared/cSharedLogging.h"

cSharedText& cSharedCol::Text() {
    if (!text_) text_ = std::make_unique<cSharedText>();
    return *text_;
}

void cSharedCol::EmptyCollection(std::shared_ptr<Collection>& collection) {
    if (!collection) collection = std::make_shared<Collection>();
    else collection->Clear();
}

void cSharedCol::EraseCollection(std::shared_ptr<Collection>& collection) {
    // Emptying before the reset means any other holder of the same shared collection sees it
    // empty, not merely this pointer dropped.
    EmptyCollection(collection);
    collection.reset();
}

bool cSharedCol::KeyUsedO(const Collection& collection, std::string key) const {
    const auto item = collection.Find(key);
    // True only for a present key whose value is a non-null object; KeyUsedS is the counterpart
    // for non-null values that are not objects.
    return item.ok() && item.value().isObject() && item.value().object();
}

bool cSharedCol::KeyUsedS(const Collection& collection, std::string key) const {
    const auto item = collection.Find(key);
    return item.ok() && !item.value().isObject() && !item.value().isNull();
}

void cSharedCol::SortSimpleCollection_DeletesKeys(Collection& collection) {
    // A two-way bubble sort. Each exchange takes one item out and puts it back, which costs that
    // item its key; the others keep theirs.
    struct Slot {
        Variant item;
        std::string key;
    };
    std::vector<Slot> work;
    work.reserve(static_cast<size_t>(collection.Count()));
    for (int i = 1; i <= collection.Count(); ++i) work.push_back({collection.at(i), collection.KeyAt(i)});
    auto takeOutAndSwap = [&work](long takenOut, long other) {
        // The item at takenOut carries an empty key to its new place, while the item it is swapped
        // with keeps its own key.
        work[static_cast<size_t>(takenOut - 1)].key.clear();
        std::swap(work[static_cast<size_t>(takenOut - 1)], work[static_cast<size_t>(other - 1)]);
    };
    auto at = [&work](long i) -> const Variant& { return work[static_cast<size_t>(i - 1)].item; };
    long low = 1, high = static_cast<long>(work.size());
    bool moved = false;
    bool sorted = false;
    // Each forward pass pushes the largest item to high and each backward pass the smallest to
    // low, so the window closes from both ends. Example [3,1,2]: the forward pass swaps twice to
    // give [1,2,3], the backward pass finds nothing, low becomes 2 and high becomes 2, and the
    // loop ends.
    while (!sorted && low < high) {
        sorted = true;
        for (long i = low; i <= high - 1; ++i) {
            if (Variant::Compare(at(i), at(i + 1)) > 0) {
                sorted = false;
                takeOutAndSwap(i, i + 1);
            }
        }
        ++low;
        for (long j = high; j >= low && j >= 2; --j) {
            if (Variant::Compare(at(j), at(j - 1)) < 0) {
                sorted = false;
                takeOutAndSwap(j, j - 1);
            }
        }
        --high;
        moved = moved || !sorted;
    }
    // An already sorted collection is not rebuilt, so it keeps every key.
    if (!moved) return;
    collection.Clear();
    for (auto& entry : work) collection.Add(std::move(entry.item), entry.key);
}

long cSharedCol::SeekItemInCol(std::shared_ptr<Collection> collection, std::string sought, bool sortFirst) {
    if (!collection || collection->empty()) return -1;
    if (sortFirst) SortSimpleCollection_DeletesKeys(*collection);
    const int count = collection->Count();
    // The two ends are tested with the text helper's StringsEqual before the binary search, which
    // uses Variant::Compare on the text forms instead.
    if (Text().StringsEqual(collection->at(1).toString(), sought)) return 1;
    if (Text().StringsEqual(collection->at(count).toString(), sought)) return count;
    long low = 1, high = count;
    while (low <= high) {
        // With 7 items the first probe is 4; an item greater than the text moves high to 3, and
        // the next probe is 2.
        const long middle = (low + high) / 2;
        const int c = Variant::Compare(Variant(collection->at(static_cast<int>(middle)).toString()), Variant(sought));
        if (c == 0) return middle;
        if (c > 0) high = middle - 1;
        else low = middle + 1;
    }
    return -1;
}

bool cSharedCol::CopyCollectionToStringArray(const Collection& collection, std::vector<std::string>& array) const {
    if (collection.empty()) return false;
    // Element 0 stays empty: three items give a vector of size 4 holding them at 1 to 3.
    array.assign(static_cast<size_t>(collection.Count()) + 1, std::string());
    size_t i = 1;
    for (const Variant& item : collection) array[i++] = item.toString();
    return true;
}

bool cSharedCol::CopyStringArray1BasedToCollection(const std::vector<std::string>& array,
                                                   std::shared_ptr<Collection>& collection) {
    EmptyCollection(collection);
    if (array.empty()) {
        // An array that was never dimensioned. This line has always been written without a blank
        // before the bracket.
        const RunError err = MakeError(errs::SubscriptRange);
        SharedLog().AddAction(err.description + "(" + std::to_string(err.number) + ")",
                              "CopyStringArray1BasedToCollection", "cSHAREDCol");
        return false;
    }
    for (size_t i = 1; i < array.size(); ++i) collection->Add(Variant(array[i]));
    // A vector of size 1 holds only the unused element 0, so the collection stays empty and false
    // comes back without a log entry.
    return array.size() > 1;
}

cSharedCol& SharedCol() {
    static cSharedCol instance;
    return instance;
}
