#pragma once

#include "store/TFolderDB.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// Who makes the changes: the operating system's login name and the workstation's host name,
// read once by the program and the command line and passed down.
struct JournalAuthor { QString user; QString host; };

enum class JournalAction { New, Value, Delete, Restore, Repair };

QString JournalActionWord(JournalAction action);  // "new", "value", "delete", "restore", "repair"

struct JournalRow {
    QString time;  // "yyyy-MM-dd HH:mm:ss", local time
    QString user, host;
    int number = 0;
    QString action, field, oldValue, newValue;
};

// The kind's journal, oldest first; only protocol `number`'s rows when given; empty when the
// kind has no journal yet. Throws EngineError.
std::vector<JournalRow> ReadJournal(TFolderDB& db, std::optional<int> number = std::nullopt);

// The journal's table in a kind's folder: "journal.dbf" with its memo file "journal.fpt".
extern const QString kJournalTable;

// The time new rows are stamped with: local time, unless tests that compare files byte for
// byte fix it (an empty function restores local time).
void SetJournalClock(std::function<QDateTime()> clock);

// One change to a kind's protocols together with its journal rows, in one batch. Each row
// reaches the disk (synced) as Record returns, before the change's own statements write
// anything; Commit then syncs the tables the change wrote. Anything that fails before Commit
// returns, or an object destroyed without it, takes both back byte for byte. A process killed
// or a power cut at any moment leaves at most rows of a change that did not happen (their new
// values then differ from the protocol's), never a change without its row.
class JournalledChange {
public:
    // Creates the kind's journal when it has none yet. Throws EngineError.
    JournalledChange(TFolderDB& db, JournalAuthor author);
    ~JournalledChange();
    JournalledChange(const JournalledChange&) = delete;
    JournalledChange& operator=(const JournalledChange&) = delete;

    // A row with the given texts. Throws EngineError, saying that the journal was not written.
    void Record(int number, JournalAction action, const QString& field = {},
                const QString& oldValue = {}, const QString& newValue = {});
    // A row whose old and new values are SQL expressions on the row of `table` whose code is
    // `number` (taken as text, NULL as empty). Returns false, writing nothing, when there is
    // no such row. Throws EngineError as Record does.
    bool RecordFromRow(const QString& table, int number, JournalAction action,
                       const QString& field, const QString& oldExpression,
                       const QString& newExpression);
    // Throws EngineError; the change and its rows are then both taken back.
    void Commit();

private:
    void WriteThrough();
    void DropMadeJournal() noexcept;

    TFolderDB& db_;
    JournalAuthor author_;
    bool created_ = false;  // the journal table was made for this change, before the batch
    std::optional<TBatch> batch_;
    bool committed_ = false;
};
