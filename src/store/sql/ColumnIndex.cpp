/*
 * Keeps one column's (key, record) entries as a sorted base plus four overlay sets. The base lives
 * either in two parallel vectors or in an IndexFile. The committed sets, adds_ and removes_, hold
 * changes since the base was written, and the pending sets hold the open transaction's changes.
 * Load fills the base and replays the file's log into the committed sets, or else rebuilds the
 * base from the table; Add and Remove feed the pending sets, Commit folds them into the committed
 * ones, and Discard drops them. Equal, LiveCount and Walk merge the base with the overlays, and
 * generation_ ties all of it to the table's generation.
 */
#include "ColumnIndex.h"

#include "IndexFile.h"

#include <algorithm>

namespace {

// Changes committed since the base was written are merged into a new base beyond this many:
// enough that a day of new protocols rarely rewrites a file, few enough that opening it reads
// little.
size_t MergeThreshold(size_t base) {
    // Example: a base of 640,000 entries allows 4096 + 10,000 = 14,096 committed changes before a
    // merge.
    return 4096 + base / 64;
}

IndexFile::Column ColumnOf(const dbf::DbfTable& table, int field, index_keys::Kind kind) {
    // The same column description is used both to write the file and to open it.
    const dbf::DbfField& f = table.fields()[size_t(field)];
    return {f.rawName, f.type, f.offset, f.length, kind};
}

}  // namespace

ColumnIndex::ColumnIndex(int field, index_keys::Kind kind, QString filePath)
    : field_(field), kind_(kind), path_(std::move(filePath)) {}

ColumnIndex::~ColumnIndex() = default;

bool ColumnIndex::Current(const dbf::DbfTable& table) const {
    return loaded_ && generation_ == table.generation();
}

void ColumnIndex::Load(dbf::DbfTable& table, bool rebuild) {
    // Load starts from an empty overlay, so any pending changes of an open transaction are dropped
    // as well.
    adds_.clear();
    removes_.clear();
    pendingAdds_.clear();
    pendingRemoves_.clear();
    file_.reset();
    if (persistent() && !rebuild) {
        file_ = IndexFile::Open(path_, ColumnOf(table, field_, kind_), table.contentStamp());
        // A null from Open (no file, stale or unreadable) falls through to Rebuild below.
        if (file_) {
            // The base is read from the file from now on, so the in-memory vectors are emptied.
            keys_.clear();
            records_.clear();
            // Replaying the log lets an add and a remove of the same entry cancel, so adds_ and
            // removes_ never share an entry: add(5,r3) followed by remove(5,r3) leaves both sets
            // empty.
            for (const IndexFile::LogEntry& e : file_->Log()) {
                const Entry entry{e.entry.key, e.entry.record};
                if (e.add) {
                    if (!removes_.erase(entry)) adds_.insert(entry);
                } else if (!adds_.erase(entry)) {
                    removes_.insert(entry);
                }
            }
        }
    }
    if (!file_) Rebuild(table);
    // With the generation recorded, Current stays true until the table changes again.
    generation_ = table.generation();
    loaded_ = true;
}

void ColumnIndex::Rebuild(dbf::DbfTable& table) {
    std::vector<Entry> entries;
    entries.reserve(table.recordCount());
    for (uint32_t r = 0; r < table.recordCount(); ++r) {
        const char* rec = table.record(r);
        // Deleted records are skipped, and so is any record for which KeyOf yields no key.
        if (dbf::DbfTable::isDeleted(rec)) continue;
        if (const auto key = index_keys::KeyOf(kind_, table.value(rec, field_))) entries.push_back({*key, r});
    }
    // Sorted by (key, record), the order that BaseLowerBound, Equal and Walk rely on.
    std::sort(entries.begin(), entries.end());
    adds_.clear();
    removes_.clear();
    ReplaceBase(std::move(entries));
    if (persistent()) WriteFile(table);
}

void ColumnIndex::ReplaceBase(std::vector<Entry>&& entries) {
    // With file_ reset, BaseSize and BaseAt read the vectors filled below.
    file_.reset();
    keys_.resize(entries.size());
    records_.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        keys_[i] = entries[i].key;
        records_[i] = entries[i].record;
    }
    // Releases spare capacity, so each in-memory entry costs only its 12 bytes.
    keys_.shrink_to_fit();
    records_.shrink_to_fit();
}

// The base goes to the file and is then read from there. A file that cannot be written (a
// read-only folder, a full disk) leaves the index in memory for the rest of the session; the
// file, if any, keeps its old stamp and is rebuilt by whoever opens it next.
void ColumnIndex::WriteFile(dbf::DbfTable& table) {
    // At this point the base is in the vectors, because ReplaceBase has just reset file_.
    std::vector<IndexFile::Entry> entries(keys_.size());
    for (size_t i = 0; i < keys_.size(); ++i) entries[i] = {keys_[i], records_[i]};
    const IndexFile::Column column = ColumnOf(table, field_, kind_);
    const dbf::DbfTable::ContentStamp stamp = table.contentStamp();
    std::unique_ptr<IndexFile> opened;
    // The file is opened again after writing so that reads go through it; if either the write or
    // the open fails, the index stays in memory.
    if (IndexFile::Write(path_, column, stamp, entries)) opened = IndexFile::Open(path_, column, stamp);
    if (!opened) {
        memoryOnly_ = true;
        return;
    }
    file_ = std::move(opened);
    // Swapping with empty vectors frees their memory, which clear would keep.
    std::vector<uint64_t>().swap(keys_);
    std::vector<uint32_t>().swap(records_);
}

size_t ColumnIndex::BaseSize() const {
    return file_ ? file_->Size() : keys_.size();
}

ColumnIndex::Entry ColumnIndex::BaseAt(size_t i) const {
    if (file_) {
        const IndexFile::Entry e = file_->At(i);
        return {e.key, e.record};
    }
    return {keys_[i], records_[i]};
}

size_t ColumnIndex::BaseLowerBound(const Entry& e) const {
    if (file_) return file_->LowerBound({e.key, e.record});
    const auto begin = keys_.begin();
    // lower_bound on the keys alone finds the first entry with that key, and the loop then steps
    // past equal keys with smaller records. Example: keys [3,5,5,5] with records [_,1,4,9] and e =
    // {5,4}: lower_bound gives 1, the loop skips record 1, and the result is 2.
    size_t lo = size_t(std::lower_bound(begin, keys_.end(), e.key) - begin);
    while (lo < keys_.size() && keys_[lo] == e.key && records_[lo] < e.record) ++lo;
    return lo;
}

bool ColumnIndex::Removed(const Entry& e, bool pendingOnly) const {
    // Committed additions are checked with pendingOnly set, because removes_ and adds_ never share
    // an entry; only the open transaction can hide them.
    return pendingRemoves_.count(e) || (!pendingOnly && removes_.count(e));
}

std::vector<uint32_t> ColumnIndex::Equal(uint64_t key) const {
    std::vector<uint32_t> found;
    // Record 0 is the smallest, so {key, 0} lands on the first base entry with that key.
    for (size_t i = BaseLowerBound({key, 0}); i < BaseSize(); ++i) {
        const Entry e = BaseAt(i);
        if (e.key != key) break;
        if (!Removed(e, false)) found.push_back(e.record);
    }
    for (auto it = adds_.lower_bound({key, 0}); it != adds_.end() && it->key == key; ++it)
        if (!Removed(*it, true)) found.push_back(it->record);
    for (auto it = pendingAdds_.lower_bound({key, 0}); it != pendingAdds_.end() && it->key == key; ++it)
        found.push_back(it->record);
    // The three sources are each in order, but concatenated they are not; sorting gives ascending
    // record numbers.
    std::sort(found.begin(), found.end());
    return found;
}

uint64_t ColumnIndex::LiveCount() const {
    // Each removal cancels exactly one entry of the base or of an addition set. Example: base 100,
    // adds 3, removes 2, pending adds 1 and pending removes 1 give 100 + 3 − 2 + 1 − 1 = 101.
    return BaseSize() + adds_.size() - removes_.size() + pendingAdds_.size() - pendingRemoves_.size();
}

ColumnIndex::Walk ColumnIndex::Ordered(bool descending, const std::optional<Entry>& after) const {
    Walk w;
    w.index_ = this;
    w.descending_ = descending;
    if (descending) {
        // Below `after`: the base from the entry before its place, the sets from below it.
        w.base_ = after ? int64_t(BaseLowerBound(*after)) - 1 : int64_t(BaseSize()) - 1;
        // A reverse iterator built from lower_bound(after) yields the greatest entry below after.
        w.radds_ = after ? std::set<Entry>::const_reverse_iterator(adds_.lower_bound(*after)) : adds_.rbegin();
        w.raddsEnd_ = adds_.rend();
        w.rpending_ = after ? std::set<Entry>::const_reverse_iterator(pendingAdds_.lower_bound(*after))
                            : pendingAdds_.rbegin();
        w.rpendingEnd_ = pendingAdds_.rend();
    } else {
        // The first entry past after is at or above (key, record + 1): after {7,12} searches from
        // {7,13}.
        const Entry next = after ? Entry{after->key, after->record + 1} : Entry{};
        w.base_ = after ? int64_t(BaseLowerBound(next)) : 0;
        // upper_bound skips after itself, which the walk has already returned.
        w.adds_ = after ? adds_.upper_bound(*after) : adds_.begin();
        w.addsEnd_ = adds_.end();
        w.pending_ = after ? pendingAdds_.upper_bound(*after) : pendingAdds_.begin();
        w.pendingEnd_ = pendingAdds_.end();
    }
    return w;
}

// Three sorted sources merged: the base less what was removed, the committed additions less
// what the open transaction removed, and the transaction's additions.
bool ColumnIndex::Walk::Next(Entry& out) {
    const ColumnIndex& ix = *index_;
    for (;;) {
        std::optional<Entry> base, added, pending;
        const int64_t size = int64_t(ix.BaseSize());
        if (base_ >= 0 && base_ < size) base = ix.BaseAt(size_t(base_));
        if (descending_) {
            if (radds_ != raddsEnd_) added = *radds_;
            if (rpending_ != rpendingEnd_) pending = *rpending_;
        } else {
            if (adds_ != addsEnd_) added = *adds_;
            if (pending_ != pendingEnd_) pending = *pending_;
        }
        // first(a, b) is true when a exists and comes before b in the walk's direction, or when b
        // is exhausted.
        auto first = [this](const std::optional<Entry>& a, const std::optional<Entry>& b) {
            if (!a) return false;
            if (!b) return true;
            return descending_ ? *a > *b : *a < *b;
        };
        if (!base && !added && !pending) return false;
        // A base entry is taken only when it comes ahead of both overlay candidates.
        if (first(base, added) && first(base, pending)) {
            base_ += descending_ ? -1 : 1;
            // base_ is advanced before the check, so a removed entry is simply passed over on the
            // next round.
            if (ix.Removed(*base, false)) continue;
            out = *base;
            return true;
        }
        // A committed addition is taken when it comes before the pending one or when the pending
        // additions are exhausted; otherwise the pending entry is next.
        if (first(added, pending) || (added && !pending)) {
            if (descending_) ++radds_; else ++adds_;
            // Only a removal in the open transaction can hide a committed addition.
            if (ix.Removed(*added, true)) continue;
            out = *added;
            return true;
        }
        // Pending additions need no removal check, because Add and Remove cancel each other within
        // the pending sets.
        if (descending_) ++rpending_; else ++pending_;
        out = *pending;
        return true;
    }
}

void ColumnIndex::Add(uint64_t key, uint32_t record) {
    const Entry e{key, record};
    // Example: Remove(5,3) followed by Add(5,3) in one transaction leaves both pending sets empty.
    if (!pendingRemoves_.erase(e)) pendingAdds_.insert(e);
}

void ColumnIndex::Remove(uint64_t key, uint32_t record) {
    const Entry e{key, record};
    if (!pendingAdds_.erase(e)) pendingRemoves_.insert(e);
}

void ColumnIndex::Discard() {
    pendingAdds_.clear();
    pendingRemoves_.clear();
}

// An ascending walk gives every live entry in base order; Commit uses it as the new base.
std::vector<ColumnIndex::Entry> ColumnIndex::AllEntries() const {
    std::vector<Entry> all;
    all.reserve(LiveCount());
    Walk w = Ordered(false);
    for (Entry e; w.Next(e);) all.push_back(e);
    return all;
}

void ColumnIndex::Commit(dbf::DbfTable& table) {
    std::vector<IndexFile::LogEntry> log;
    // A pending removal of a committed addition just erases that addition; any other pending
    // removal targets a base entry and is recorded in removes_.
    for (const Entry& e : pendingRemoves_) {
        log.push_back({{e.key, e.record}, false});
        if (!adds_.erase(e)) removes_.insert(e);
    }
    // A pending addition that matches a committed removal restores the base entry instead of
    // adding it twice.
    for (const Entry& e : pendingAdds_) {
        log.push_back({{e.key, e.record}, true});
        if (!removes_.erase(e)) adds_.insert(e);
    }
    pendingAdds_.clear();
    pendingRemoves_.clear();
    // Takes the table's new generation, so the index stays Current after the table's own commit.
    generation_ = table.generation();
    const bool merge = adds_.size() + removes_.size() > MergeThreshold(BaseSize());
    // Without a file, a merge only rebuilds the in-memory vectors.
    if (!persistent() || memoryOnly_) {
        if (merge) {
            std::vector<Entry> all = AllEntries();
            adds_.clear();
            removes_.clear();
            ReplaceBase(std::move(all));
        }
        return;
    }
    // Even a change that moved no key changes the table's stamp, which the file must record.
    if (!merge && file_ && file_->Append(log, table.contentStamp())) return;
    // A long log, or a file that could not take this one: the whole index is written anew.
    std::vector<Entry> all = AllEntries();
    adds_.clear();
    removes_.clear();
    ReplaceBase(std::move(all));
    // If the write fails, memoryOnly_ is set and later commits skip the file.
    WriteFile(table);
}
