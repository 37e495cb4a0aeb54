/*
 * Stores the sorted (key, record) pairs of one DBF column in a single file: a header page, base
 * pages of entries in order, directory pages holding the first entry of each base page, then an
 * append-only log of additions and removals. Write builds a fresh file with an empty log and
 * renames it into place. Open checks every part against the column and the table's content stamp
 * and returns null on any mismatch, so the caller rebuilds. Lookups search the in-memory
 * directory, then one base page that Page reads lazily and caches; Append adds log entries and
 * rewrites the header's count and stamp.
 */
#include "IndexFile.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cstring>

#include "proc/NativePath.h"
#include "proc/RandomHexName.h"

namespace {

constexpr char kMagic[16] = {'V', 'E', 'L', 'M', 'O', 'R', 'A', ' ', 'I', 'N', 'D', 'E', 'X', ' ', '1', '\n'};
// The header fields fill bytes 0 to 99 of page 0, the CRC takes bytes 100 to 103, and the rest of
// the page stays zero, which Open's whole-page comparison depends on.
constexpr size_t kHeaderBytes = 100;  // followed by the CRC-32 of these bytes
// Key in bytes 0-7, record in 8-11, 1 (add) or 2 (remove) at 12, a zero byte, and the low 16 bits
// of the CRC of bytes 0-13 at 14.
constexpr size_t kLogEntrySize = 16;

// The reflected CRC-32 with polynomial 0xEDB88320, as used by zlib; its table is built on the
// first call.
uint32_t Crc32(const char* data, size_t size) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) c = table[(c ^ uint8_t(data[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

template <typename T>
void Put(char* p, T v) {
    // Little-endian whatever the host's byte order; a negative int64 is stored as its
    // two's-complement bits.
    for (size_t i = 0; i < sizeof(T); ++i) p[i] = char(uint64_t(v) >> (8 * i));
}

template <typename T>
T Get(const char* p) {
    uint64_t v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v |= uint64_t(uint8_t(p[i])) << (8 * i);
    return T(v);
}

// The table's stamp, at its place in the header.
void PutStamp(char* header, const dbf::DbfTable::ContentStamp& stamp) {
    char* p = header;
    Put<uint64_t>(p + 36, stamp.size);
    Put<uint64_t>(p + 44, stamp.device);
    Put<uint64_t>(p + 52, stamp.inode);
    Put<int64_t>(p + 60, stamp.modifiedNs);
    Put<uint32_t>(p + 68, stamp.count);
    std::memcpy(p + 72, stamp.date, 3);
    Put<uint16_t>(p + 76, stamp.recordLength);
}

// Open calls this again with the counts it read and compares all the bytes, so any change in
// column kind, type, length, offset, first 11 name bytes or stamp makes the file unusable.
QByteArray HeaderBytes(const IndexFile::Column& column, const dbf::DbfTable::ContentStamp& stamp,
                       uint64_t baseEntries, uint32_t basePages, uint32_t dirPages, uint32_t logEntries) {
    QByteArray h(IndexFile::kPageSize, '\0');
    char* p = h.data();
    std::memcpy(p, kMagic, sizeof kMagic);
    p[16] = char(column.kind);
    p[17] = column.type;
    Put<uint16_t>(p + 18, column.length);
    Put<uint32_t>(p + 20, column.offset);
    std::memcpy(p + 24, column.name.constData(), size_t(std::min<qsizetype>(column.name.size(), 11)));
    PutStamp(p, stamp);
    Put<uint64_t>(p + 80, baseEntries);
    Put<uint32_t>(p + 88, basePages);
    Put<uint32_t>(p + 92, dirPages);
    Put<uint32_t>(p + 96, logEntries);
    Put<uint32_t>(p + kHeaderBytes, Crc32(p, kHeaderBytes));
    return h;
}

// Pages of entries, each with its count and check.
QByteArray Pages(const std::vector<IndexFile::Entry>& entries) {
    // Rounds up: 25 entries at a notional 10 per page give 3 pages, the last holding 5, and no
    // entries give an empty array.
    const size_t pages = (entries.size() + IndexFile::kEntriesPerPage - 1) / IndexFile::kEntriesPerPage;
    QByteArray bytes(qsizetype(pages * IndexFile::kPageSize), '\0');
    for (size_t p = 0; p < pages; ++p) {
        char* page = bytes.data() + p * IndexFile::kPageSize;
        const size_t first = p * IndexFile::kEntriesPerPage;
        const size_t count = std::min(IndexFile::kEntriesPerPage, entries.size() - first);
        // CRC at bytes 0-3 over the rest of the page, count at 4-7, then 12-byte entries from byte
        // 8; unused slots stay zero and are covered by the CRC too.
        Put<uint32_t>(page + 4, uint32_t(count));
        for (size_t i = 0; i < count; ++i) {
            Put<uint64_t>(page + 8 + 12 * i, entries[first + i].key);
            Put<uint32_t>(page + 16 + 12 * i, entries[first + i].record);
        }
        Put<uint32_t>(page, Crc32(page + 4, IndexFile::kPageSize - 4));
    }
    return bytes;
}

IndexFile::Entry EntryOf(const char* page, size_t i) {
    return {Get<uint64_t>(page + 8 + 12 * i), Get<uint32_t>(page + 16 + 12 * i)};
}

bool ParsePage(const char* page, std::vector<IndexFile::Entry>& out) {
    if (Get<uint32_t>(page) != Crc32(page + 4, IndexFile::kPageSize - 4)) return false;
    const uint32_t count = Get<uint32_t>(page + 4);
    // A count above the page's capacity would read past its end, so such a page is rejected even
    // when its CRC matches.
    if (count > IndexFile::kEntriesPerPage) return false;
    out.resize(count);
    for (uint32_t i = 0; i < count; ++i) out[i] = EntryOf(page, i);
    return true;
}

QByteArray LogBytes(const IndexFile::LogEntry& e) {
    QByteArray b(kLogEntrySize, '\0');
    Put<uint64_t>(b.data(), e.entry.key);
    Put<uint32_t>(b.data() + 8, e.entry.record);
    b[12] = e.add ? 1 : 2;
    Put<uint16_t>(b.data() + 14, uint16_t(Crc32(b.constData(), 14)));
    return b;
}

// Equal keys are ordered by record number, so each entry has exactly one place; the base pages and
// the directory are both sorted this way.
bool Less(const IndexFile::Entry& a, const IndexFile::Entry& b) {
    return a.key != b.key ? a.key < b.key : a.record < b.record;
}

}  // namespace

std::unique_ptr<IndexFile> IndexFile::Open(const QString& path, const Column& column,
                                           const dbf::DbfTable::ContentStamp& stamp) {
    std::unique_ptr<IndexFile> f(new IndexFile);
    f->path_ = path;
    if (fs::File::open(NativePath(path), fs::OpenMode::ReadWrite, f->file_)) return nullptr;
    QByteArray h(kPageSize, '\0');
    size_t got = 0;
    if (f->file_.readAt(h.data(), kPageSize, 0, got) || got != kPageSize) return nullptr;
    const char* p = h.constData();
    if (std::memcmp(p, kMagic, sizeof kMagic) != 0 || Get<uint32_t>(p + kHeaderBytes) != Crc32(p, kHeaderBytes))
        return nullptr;
    f->baseEntries_ = Get<uint64_t>(p + 80);
    f->basePages_ = Get<uint32_t>(p + 88);
    f->dirPages_ = Get<uint32_t>(p + 92);
    f->logEntries_ = Get<uint32_t>(p + 96);
    // Foreign (another column, a changed structure) or stale (the table changed since).
    if (HeaderBytes(column, stamp, f->baseEntries_, f->basePages_, f->dirPages_, f->logEntries_) != h) return nullptr;
    // The page counts must follow from the entry count by rounding up, or the offsets computed
    // below would land on the wrong pages.
    if (f->basePages_ != (f->baseEntries_ + kEntriesPerPage - 1) / kEntriesPerPage ||
        f->dirPages_ != (f->basePages_ + kEntriesPerPage - 1) / kEntriesPerPage)
        return nullptr;

    QByteArray dir(qsizetype(f->dirPages_ * kPageSize), '\0');
    if (f->file_.readAt(dir.data(), size_t(dir.size()), (1 + uint64_t(f->basePages_)) * kPageSize, got) ||
        got != size_t(dir.size()))
        return nullptr;
    std::vector<Entry> page;
    for (uint32_t d = 0; d < f->dirPages_; ++d) {
        if (!ParsePage(dir.constData() + d * kPageSize, page)) return nullptr;
        f->directory_.insert(f->directory_.end(), page.begin(), page.end());
    }
    // LowerBound needs exactly one directory entry per base page.
    if (f->directory_.size() != f->basePages_) return nullptr;

    QByteArray log(qsizetype(f->logEntries_ * kLogEntrySize), '\0');
    // The log starts on the page after the directory; a count that runs past the end of the file
    // fails the read.
    const uint64_t logStart = (1 + uint64_t(f->basePages_) + f->dirPages_) * kPageSize;
    if (f->file_.readAt(log.data(), size_t(log.size()), logStart, got) || got != size_t(log.size())) return nullptr;
    for (uint32_t i = 0; i < f->logEntries_; ++i) {
        const char* e = log.constData() + i * kLogEntrySize;
        // One damaged log entry rejects the whole file.
        if (Get<uint16_t>(e + 14) != uint16_t(Crc32(e, 14)) || (e[12] != 1 && e[12] != 2)) return nullptr;
        f->log_.push_back({{Get<uint64_t>(e), Get<uint32_t>(e + 8)}, e[12] == 1});
    }
    // Kept so that Append rewrites the header with the column bytes Open has already verified.
    f->header_ = h;
    return f;
}

bool IndexFile::Write(const QString& path, const Column& column, const dbf::DbfTable::ContentStamp& stamp,
                      const std::vector<Entry>& entries) {
    // These first entries become the directory; the entries passed in must already be sorted by
    // Less.
    std::vector<Entry> firsts;
    for (size_t i = 0; i < entries.size(); i += kEntriesPerPage) firsts.push_back(entries[i]);
    const QByteArray base = Pages(entries);
    const QByteArray dir = Pages(firsts);
    const QByteArray header = HeaderBytes(column, stamp, entries.size(), uint32_t(base.size() / kPageSize),
                                          uint32_t(dir.size() / kPageSize), 0);
    // Written under a random name and then renamed over the target, so the target is never seen
    // half-written.
    const QString temporary = path + QStringLiteral(".tmp-") + RandomHexName(8);
    fs::File out;
    bool ok = !fs::File::open(NativePath(temporary), fs::OpenMode::CreateNew, out) &&
              !out.writeAt(header.constData(), size_t(header.size()), 0) &&
              !out.writeAt(base.constData(), size_t(base.size()), kPageSize) &&
              !out.writeAt(dir.constData(), size_t(dir.size()), kPageSize + uint64_t(base.size()));
    // The file is closed even after a failed write, and a failed close also counts as a failure.
    ok = !out.close() && ok;
    ok = ok && !fs::rename(NativePath(temporary), NativePath(path));
    if (!ok) (void)fs::remove(NativePath(temporary));
    return ok;
}

size_t IndexFile::EntriesOn(uint32_t page) const {
    // Every page but the last is full: with 25 entries at a notional 10 per page, page 2 holds 25
    // - 20 = 5.
    return page + 1 < basePages_ ? kEntriesPerPage : size_t(baseEntries_ - uint64_t(page) * kEntriesPerPage);
}

// Unlike Open, damage found here throws IndexDamaged instead of returning null.
const char* IndexFile::Page(uint32_t page) {
    if (page >= basePages_) throw IndexDamaged{};
    // Each page is read at most once and kept for the object's lifetime.
    if (pages_.empty()) pages_.resize(basePages_);
    if (pages_[page]) return pages_[page].get();
    auto bytes = std::make_unique<char[]>(kPageSize);
    size_t got = 0;
    // Besides the CRC, the stored count must match what EntriesOn expects for that page.
    if (file_.readAt(bytes.get(), kPageSize, (1 + uint64_t(page)) * kPageSize, got) || got != kPageSize ||
        Get<uint32_t>(bytes.get()) != Crc32(bytes.get() + 4, kPageSize - 4) ||
        Get<uint32_t>(bytes.get() + 4) != EntriesOn(page))
        throw IndexDamaged{};
    return (pages_[page] = std::move(bytes)).get();
}

IndexFile::Entry IndexFile::At(size_t i) {
    if (i >= baseEntries_) throw IndexDamaged{};
    // Entry i is at slot i % kEntriesPerPage of page i / kEntriesPerPage.
    return EntryOf(Page(uint32_t(i / kEntriesPerPage)), i % kEntriesPerPage);
}

size_t IndexFile::LowerBound(const Entry& e) {
    // The last page whose first entry is not above e holds e's place, or its place is the
    // start of the next page.
    const auto after = std::upper_bound(directory_.begin(), directory_.end(), e,
                                        [](const Entry& a, const Entry& b) { return Less(a, b); });
    // e sorts before the first entry of the first page, or there are no pages, so its place is 0.
    if (after == directory_.begin()) return 0;
    const uint32_t page = uint32_t(after - directory_.begin() - 1);
    const char* bytes = Page(page);
    size_t low = 0, high = EntriesOn(page);
    // Finds the first entry not less than e; if every entry on the page is less, low ends at the
    // page's count, which is the first slot of the next page.
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (Less(EntryOf(bytes, middle), e))
            low = middle + 1;
        else
            high = middle;
    }
    return size_t(page) * kEntriesPerPage + low;
}

// The entries go past the current end of the log before the header is touched; if the header write
// then fails, the count on disk is unchanged and Open never reads the extra bytes.
bool IndexFile::Append(const std::vector<LogEntry>& entries, const dbf::DbfTable::ContentStamp& stamp) {
    QByteArray bytes;
    for (const LogEntry& e : entries) bytes += LogBytes(e);
    const uint64_t logStart = (1 + uint64_t(basePages_) + dirPages_) * kPageSize;
    if (file_.writeAt(bytes.constData(), size_t(bytes.size()), logStart + uint64_t(logEntries_) * kLogEntrySize))
        return false;
    const uint32_t count = logEntries_ + uint32_t(entries.size());
    // The header's CRC is recomputed over a header built from the column's own bytes.
    QByteArray h = header_;
    char* p = h.data();
    PutStamp(p, stamp);
    Put<uint32_t>(p + 96, count);
    Put<uint32_t>(p + kHeaderBytes, Crc32(p, kHeaderBytes));
    // Only the fields and their CRC are rewritten; the rest of the header page is zero already.
    if (file_.writeAt(h.constData(), kHeaderBytes + 4, 0)) return false;
    // The in-memory count and log change only after both writes have succeeded.
    header_ = h;
    logEntries_ = count;
    log_.insert(log_.end(), entries.begin(), entries.end());
    return true;
}
