#pragma once
// The records of one folder, keyed by file name, in the order they were added. A key is the file's
// own name as it lies on disk: two files whose names differ only in case are two records. A look-up
// takes the exact name first and falls back to a name that differs only in case when there is no
// exact one. The case-blind index is built only when such a fallback is first asked for, so a folder
// of tens of thousands of messages whose names all match exactly never folds a key.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mail/model/MessageRef.h"
#include "platform/Collection.h"

class MessageCollection {
public:
    using Ptr = std::shared_ptr<clsMessage>;

    int Count() const { return int(items_.size()); }
    bool empty() const { return items_.empty(); }
    // 1-based; null outside 1..Count.
    Ptr at(int index) const {
        return index >= 1 && index <= Count() ? Value(items_[size_t(index - 1)]) : nullptr;
    }
    const std::string& KeyAt(int index) const { return items_.at(size_t(index - 1)).key; }
    // The flags of the record at a 1-based index, read without making the record.
    RecordFlags FlagsAt(int index) const {
        const Entry& e = items_.at(size_t(index - 1));
        if (!e.value && e.source && !e.source->IsMade(e.row)) return e.source->Flags(e.row);
        return FlagsOf(*Value(e));
    }

    // False (and nothing changes) when the exact key is already there.
    bool Add(Ptr value, const std::string& key) { return Put(Entry{std::move(value), key, nullptr, 0}); }
    // A record the source makes when it is first asked for. The source lives as long as the collection
    // holds records of it.
    bool AddLater(const std::shared_ptr<const RecordSource>& source, std::uint32_t row, const std::string& key) {
        if (sources_.empty() || sources_.back() != source) sources_.push_back(source);
        return Put(Entry{nullptr, key, source.get(), row});
    }
    // Room for this many records without growing the index on the way.
    void Reserve(size_t n) {
        items_.reserve(n);
        exact_.reserve(n);
    }
    bool HasExact(const std::string& key) const { return exact_.count(key) != 0; }
    // The exact key, else the first added key that differs from it only in case; "" with neither.
    std::string KeyFor(const std::string& key) const {
        const long at = IndexOf(key);
        return at < 0 ? std::string() : items_[size_t(at)].key;
    }
    bool Exists(const std::string& key) const { return IndexOf(key) >= 0; }
    Ptr Find(const std::string& key) const {
        const long at = IndexOf(key);
        return at < 0 ? nullptr : Value(items_[size_t(at)]);
    }
    bool Remove(const std::string& key) {
        const long found = IndexOf(key);
        if (found < 0) return false;
        const size_t at = size_t(found);
        exact_.erase(items_[at].key);
        items_.erase(items_.begin() + std::ptrdiff_t(at));
        for (auto& [k, i] : exact_)
            if (i > at) --i;
        DropFolded();
        return true;
    }
    // Drops every record under one of the exact keys, in one pass.
    void RemoveAll(const std::vector<std::string>& keys) {
        if (keys.empty()) return;
        std::unordered_set<std::string> gone(keys.begin(), keys.end());
        std::vector<Entry> kept;
        kept.reserve(items_.size());
        exact_.clear();
        for (Entry& e : items_) {
            if (gone.count(e.key)) continue;
            exact_.emplace(e.key, kept.size());
            kept.push_back(std::move(e));
        }
        items_.swap(kept);
        DropFolded();
    }
    void Clear() {
        items_.clear();
        exact_.clear();
        sources_.clear();
        DropFolded();
    }

    struct Entry {
        mutable Ptr value;  // null until made, for a record of a source
        std::string key;
        const RecordSource* source = nullptr;
        std::uint32_t row = 0;
    };
    // The record, made from its source on first use.
    const Ptr& Value(const Entry& e) const {
        if (!e.value && e.source) e.value = e.source->Make(e.row, e.key);
        return e.value;
    }
    class const_iterator {
    public:
        const_iterator(const MessageCollection* owner, std::vector<Entry>::const_iterator it) : owner_(owner), it_(it) {}
        const Ptr& operator*() const { return owner_->Value(*it_); }
        const_iterator& operator++() {
            ++it_;
            return *this;
        }
        bool operator!=(const const_iterator& o) const { return it_ != o.it_; }
        bool operator==(const const_iterator& o) const { return it_ == o.it_; }

    private:
        const MessageCollection* owner_;
        std::vector<Entry>::const_iterator it_;
    };
    const_iterator begin() const { return const_iterator(this, items_.begin()); }
    const_iterator end() const { return const_iterator(this, items_.end()); }
    // A copy of the records, for loops that let window messages run (a handler may change the
    // collection meanwhile).
    std::vector<Ptr> Snapshot() const {
        std::vector<Ptr> out;
        out.reserve(items_.size());
        for (const Entry& e : items_) out.push_back(Value(e));
        return out;
    }
    // The same as entries, records not made yet left to their source (which the copy keeps alive).
    struct Held {
        std::vector<Entry> entries;
        std::vector<std::shared_ptr<const RecordSource>> sources;
    };
    Held Entries() const { return Held{items_, sources_}; }
    // The same as references that leave a record not made yet unmade: listing a folder reads
    // its rows' values without making a record per row.
    std::vector<MessageRef> Refs() const {
        std::vector<MessageRef> out;
        out.reserve(items_.size());
        const std::shared_ptr<const RecordSource>* last = nullptr;
        for (const Entry& e : items_) {
            if (e.value || !e.source) {
                out.emplace_back(e.value);
                continue;
            }
            if (!last || last->get() != e.source)
                for (const auto& s : sources_)
                    if (s.get() == e.source) last = &s;
            if (last && last->get() == e.source) out.emplace_back(*last, e.row, e.key);
            else out.emplace_back(Value(e));
        }
        return out;
    }

private:
    bool Put(Entry e) {
        if (!exact_.try_emplace(e.key, items_.size()).second) return false;
        if (foldedBuilt_) folded_[platform::CollectionKeyFold(e.key)].push_back(items_.size());
        items_.push_back(std::move(e));
        return true;
    }

    long IndexOf(const std::string& key) const {
        if (auto it = exact_.find(key); it != exact_.end()) return long(it->second);
        if (!foldedBuilt_) {
            for (size_t i = 0; i < items_.size(); ++i) folded_[platform::CollectionKeyFold(items_[i].key)].push_back(i);
            foldedBuilt_ = true;
        }
        auto it = folded_.find(platform::CollectionKeyFold(key));
        if (it == folded_.end() || it->second.empty()) return -1;
        return long(*std::min_element(it->second.begin(), it->second.end()));
    }
    void DropFolded() {
        folded_.clear();
        foldedBuilt_ = false;
    }

    std::vector<Entry> items_;
    std::vector<std::shared_ptr<const RecordSource>> sources_;
    std::unordered_map<std::string, size_t> exact_;
    mutable std::unordered_map<std::string, std::vector<size_t>> folded_;
    mutable bool foldedBuilt_ = false;
};
