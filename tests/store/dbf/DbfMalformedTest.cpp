// Damaged and foreign files give a DbfError naming the file, at open or when the damaged
// value is read; never a crash or a read outside the file.

#include "DbfTestUtil.h"

#include <functional>

namespace {

using namespace dbftest;
using dbf::DbfTable;

// Names the step at which a case's damage must surface: opening the table, fetching a record, or
// decoding a value.
enum class When { Open, Record, Value };

// When withFpt is false, no memo file is written beside the table.
struct Files {
    QByteArray dbf, fpt;
    bool withFpt = true;
};

// A VFP table with a memo: CODE N(5), FIO C(10), NOTES M; two records, memos in both.
Files vfpWithMemo() {
    // makeFpt gives each memo's block number through blocks; the records store those numbers as
    // 4-byte little-endian pointers.
    std::vector<uint32_t> blocks;
    Files f;
    f.fpt = makeFpt(64, {"first", "second"}, &blocks);
    RawTable t;
    t.version = 0x30;
    t.fields = {{"CODE", 'N', 5}, {"FIO", 'C', 10}, {"NOTES", 'M', 4}};
    // Each record is a space as its deletion flag, then CODE, FIO padded to 10, and the memo
    // pointer: 1 + 5 + 10 + 4 = 20 bytes.
    t.records = {QByteArray(" ") + "    1" + "one       " + le32(blocks[0]),
                 QByteArray(" ") + "    2" + "two       " + le32(blocks[1])};
    f.dbf = t.bytes();
    return f;
}

// The same fields in a dBase III table without memo: CODE N(5), FIO C(10).
Files db3() {
    // With two fields the header is 32 + 2 × 32 + 1 = 97 bytes, and each record is 1 + 5 + 10 = 16
    // bytes, so the whole file is 97 + 2 × 16 + 1 = 130 bytes; the expected messages below quote
    // these numbers.
    RawTable t;
    t.fields = {{"CODE", 'N', 5}, {"FIO", 'C', 10}};
    t.records = {QByteArray(" ") + "    1" + "one       ",
                 QByteArray(" ") + "    2" + "two       "};
    return {t.bytes(), {}, false};
}

// Both helpers write little-endian values; the cases use them at offset 4 for the record count, at
// 8 for the header length and at 10 for the record length.
void put16(QByteArray& b, int at, uint16_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

void put32(QByteArray& b, int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
}

struct Case {
    const char* what;
    std::function<Files()> make;
    When when;
    const char* file;     // the file the message must name
    const char* message;  // part of the message
};

// The first record starts at 392: a 32-byte prefix, three 32-byte descriptors, the terminator and
// 263 more bytes.
const int kVfpHeader = 32 + 3 * 32 + 1 + 263;  // 392
// So the first record's memo pointer lies at 392 + 16 = 408.
const int kVfpMemoAt = 1 + 5 + 10;  // the first record's memo pointer, after its flag, CODE and FIO

std::vector<Case> cases() {
    return {
        {"0-byte file",
         [] {
             return Files{{}, {}, false};
         },
         When::Open, "t.dbf", "the file is empty"},
        {"1-byte file",
         [] {
             return Files{"\x03", {}, false};
         },
         When::Open, "t.dbf", "too short for a table header (1 bytes)"},
        {"header cut inside the prefix",
         [] {
             Files f = db3();
             // 31 bytes is one byte short of the 32-byte prefix, so the header length field cannot
             // even be read.
             f.dbf.truncate(31);
             return f;
         },
         When::Open, "t.dbf", "too short for a table header (31 bytes)"},
        {"header cut inside the descriptors",
         [] {
             Files f = db3();
             // The file now ends inside the first descriptor (bytes 32 to 63), while the header
             // still claims 97 bytes.
             f.dbf.truncate(60);
             return f;
         },
         When::Open, "t.dbf", "header length 97 is beyond the end of the file (60 bytes)"},
        {"header length beyond the file",
         [] {
             Files f = db3();
             put16(f.dbf, 8, 1200);
             return f;
         },
         When::Open, "t.dbf", "header length 1200 is beyond the end of the file (130 bytes)"},
        {"header length shorter than one descriptor",
         [] {
             Files f = db3();
             // 40 bytes holds the prefix but not a whole 32-byte descriptor after it.
             put16(f.dbf, 8, 40);
             return f;
         },
         When::Open, "t.dbf", "header length 40 is too short"},
        // Our writes put records before the count, so a count beyond them is damage done
        // elsewhere; reading it as whole would hide that records are missing.
        {"record count beyond the file",
         [] {
             Files f = db3();
             // The count claims 1000 records, but the bytes after the header hold only 2.
             put32(f.dbf, 4, 1000);
             return f;
         },
         When::Open, "t.dbf", "the header counts 1000 records, but the file holds 2"},
        {"no terminator",
         [] {
             Files f = db3();
             // Offset 96 = 32 + 2 × 32 is where the terminator sits in this header.
             f.dbf[96] = 'X';
             return f;
         },
         When::Open, "t.dbf", "no terminator (0x0D) within the header length 97"},
        {"terminator beyond the header length",
         [] {
             Files f = db3();
             // A header length of 80 ends inside the second descriptor (64 to 95), so the
             // terminator at 96 lies outside it.
             put16(f.dbf, 8, 80);  // the second descriptor runs past it
             return f;
         },
         When::Open, "t.dbf", "no terminator"},
        {"zero fields",
         [] {
             Files f = db3();
             // A terminator where the first descriptor begins leaves a header with no fields.
             f.dbf[32] = '\r';
             return f;
         },
         When::Open, "t.dbf", "the table has no fields"},
        {"zero-length field",
         [] {
             Files f = db3();
             // Byte 16 of the descriptor at 64 is FIO's length; the record length is set to 1 + 5
             // = 6 so that it still matches, and the zero length is the fault reported.
             f.dbf[64 + 16] = 0;  // FIO
             put16(f.dbf, 10, 6);
             return f;
         },
         When::Open, "t.dbf", "field FIO has length 0"},
        {"field length beyond the record length",
         [] {
             Files f = db3();
             // Fields now add up to 1 + 5 + 200 = 206 bytes, against the 16 in the header.
             f.dbf[64 + 16] = char(200);
             return f;
         },
         When::Open, "t.dbf", "record length 16 does not match the fields (206 bytes)"},
        {"record length mismatch",
         [] {
             Files f = db3();
             put16(f.dbf, 10, 20);
             return f;
         },
         When::Open, "t.dbf", "record length 20 does not match the fields (16 bytes)"},
        {"overlapping fields",
         [] {
             Files f = vfpWithMemo();
             // Byte 12 of a descriptor is the field's offset in the record; moving FIO to 3
             // overlaps CODE at 1 to 5.
             put32(f.dbf, 64 + 12, 3);  // FIO displaced into CODE
             return f;
         },
         When::Open, "t.dbf", "fields CODE and FIO overlap"},
        {"field beyond the record",
         [] {
             Files f = vfpWithMemo();
             // A 4-byte pointer at 18 would need bytes 18 to 21, one past the 20-byte record.
             put32(f.dbf, 96 + 12, 18);  // NOTES at 18..21 of a 20-byte record
             return f;
         },
         When::Open, "t.dbf", "field NOTES lies beyond the end of the record"},
        {"dBase 7",
         [] {
             Files f = db3();
             // Both version bytes must be refused at open with a message naming them, not read as
             // some other format.
             f.dbf[0] = 0x04;
             return f;
         },
         When::Open, "t.dbf", "dBase 7 tables (version byte 0x04) are not supported"},
        {"dBase 7 with memo",
         [] {
             Files f = db3();
             f.dbf[0] = char(0x8C);
             return f;
         },
         When::Open, "t.dbf", "version byte 0x8C"},
        {"memo file missing",
         [] {
             Files f = vfpWithMemo();
             // The table has a memo field but no memo file beside it, which must fail at open, not
             // at the first memo read.
             f.withFpt = false;
             return f;
         },
         When::Open, "t.dbf", "the memo file t.fpt is missing"},
        {"memo pointer beyond the memo file",
         [] {
             Files f = vfpWithMemo();
             // With 64-byte blocks, block 5000 starts at 320000, far past the 640-byte memo file.
             put32(f.dbf, kVfpHeader + kVfpMemoAt, 5000);
             return f;
         },
         When::Value, "t.fpt", "memo block 5000 is beyond the end of the memo file (640 bytes)"},
        {"memo pointer at the very end",
         [] {
             Files f = vfpWithMemo();
             // A memo that would start exactly at the file's end is refused too, not read as
             // empty.
             put32(f.dbf, kVfpHeader + kVfpMemoAt, 10);  // offset 640 = the file size
             return f;
         },
         When::Value, "t.fpt", "beyond the end of the memo file"},
        {"memo block length beyond the memo file",
         [] {
             Files f = vfpWithMemo();
             const QByteArray len = be32(5000);
             // Offset 512 + 4 is the big-endian length of the memo at block 8 (512 / 64); 5000
             // bytes runs past the file's 640.
             f.fpt.replace(512 + 4, 4, len);
             return f;
         },
         When::Value, "t.fpt",
         "the memo at block 8 is 5000 bytes long, but the memo file ends after 640 bytes"},
        {"memo length near 4 GiB",
         [] {
             Files f = vfpWithMemo();
             // 0xFFFFFFF0 plus the block offset 512 exceeds 2^32, so a bound computed in 32 bits
             // would wrap round; the length must still be refused.
             f.fpt.replace(512 + 4, 4, be32(0xFFFFFFF0u));
             return f;
         },
         When::Value, "t.fpt", "bytes long, but the memo file ends"},
        {"memo pointer inside the memo header",
         [] {
             Files f = vfpWithMemo();
             // Block 3 starts at 3 × 64 = 192, within the first 512 bytes, where the first memo's
             // block 8 begins.
             put32(f.dbf, kVfpHeader + kVfpMemoAt, 3);
             return f;
         },
         When::Value, "t.fpt", "memo block 3 lies inside the memo file header"},
        {"memo file header with block size 0",
         [] {
             Files f = vfpWithMemo();
             // Bytes 6 and 7 hold the block size; a size of 0 would make every pointer map to
             // offset 0.
             f.fpt[6] = f.fpt[7] = 0;
             return f;
         },
         When::Value, "t.fpt", "block size 0"},
        {"memo file shorter than its header",
         [] {
             Files f = vfpWithMemo();
             // Five bytes cannot hold the block size at 6 and 7, so any memo read must fail.
             f.fpt.truncate(5);
             return f;
         },
         When::Value, "t.fpt", "the memo file header is missing"},
    };
}

TEST(DbfMalformed, EachGivesAnErrorNamingTheFile) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const Files f = c.make();
        const QString path = dir.filePath(QStringLiteral("t.dbf"));
        writeFile(path, f.dbf);
        if (f.withFpt) writeFile(dir.filePath(QStringLiteral("t.fpt")), f.fpt);

        std::unique_ptr<DbfTable> t;
        // errorOf gives the thrown message, or an empty string when nothing was thrown, as the
        // next assertion relies on.
        std::string msg = errorOf([&] { t = DbfTable::open(path, DbfTable::Access::ReadOnly); });
        if (c.when != When::Open) {
            ASSERT_EQ(msg, "") << "opening should succeed";
            msg = errorOf([&] {
                if (c.when == When::Record) {
                    // Index 2 is one past the last of the two records.
                    t->record(2);
                } else {
                    // The lowercase name finds the field NOTES, so lookup ignores case.
                    const int notes = t->fieldIndex(u"notes");
                    t->value(t->record(0), notes);
                }
            });
        }
        // rfind with position 0 matches only at the start: the message must begin with the file
        // name and a colon.
        EXPECT_EQ(msg.rfind(std::string(c.file) + ":", 0), 0u) << "message: " << msg;
        EXPECT_NE(msg.find(c.message), std::string::npos) << "message: " << msg;
    }
}

// The undamaged fixtures read back: the failures above come from the damage alone.
TEST(DbfMalformed, FixturesAreValidWhenUndamaged) {
    // Both fixtures must read back their second record, and the memo when present, so each failure
    // above comes from its one change.
    for (const Files& f : {vfpWithMemo(), db3()}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.dbf"));
        writeFile(path, f.dbf);
        if (f.withFpt) writeFile(dir.filePath(QStringLiteral("t.fpt")), f.fpt);
        auto t = DbfTable::open(path, DbfTable::Access::ReadOnly);
        ASSERT_EQ(t->recordCount(), 2u);
        EXPECT_EQ(t->value(t->record(1), 0), Int(2));
        EXPECT_EQ(t->value(t->record(1), 1), Text("two"));
        if (f.withFpt) {
            EXPECT_EQ(t->value(t->record(1), 2), Text("second"));
        }
    }
}

}  // namespace
