#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace dbf {
class DbfTable;
}

// The records a table file marks deleted, which the engine never shows, and taking such a mark
// back. Both work on the file directly, under its locks, beside the engine.

struct DeletedRecord {
    uint32_t index = 0;            // the record's place in the file, from 0
    std::vector<QVariant> values;  // of the columns asked for, in their order
};

// The deleted records of `table` in folder, in file order. Throws EngineError (a missing table
// or column, a damaged file).
std::vector<DeletedRecord> ListDeletedRecords(const QString& folder, const QString& table,
                                              const QStringList& columns);

// Clears the deletion mark of one record and stores `values` into it, under the table's
// exclusive lock, kept until Keep or destruction. The record is on disk (synced) once the
// constructor returns, yet not final: destroying the object without Keep puts every byte back,
// so that it can be one half of a change whose other half may still fail. The engine's
// session on the folder must be released afterwards (ReleaseFolderSession) to see it at once.
class RecordUndelete {
public:
    // Throws EngineError, leaving the file as it was, when the record is not a deleted record
    // of the table or the file cannot be written.
    RecordUndelete(const QString& folder, const QString& table, uint32_t index,
                   const std::vector<std::pair<QString, QVariant>>& values);
    ~RecordUndelete();
    RecordUndelete(const RecordUndelete&) = delete;
    RecordUndelete& operator=(const RecordUndelete&) = delete;

    void Keep();

private:
    std::unique_ptr<dbf::DbfTable> table_;
    bool kept_ = false;
};
