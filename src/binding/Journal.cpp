#include "binding/Journal.h"

#include "binding/SqlValues.h"
#include "store/sql/EngineError.h"

#include <QDateTime>

const QString kJournalTable = QStringLiteral("journal");

namespace {

// Column names a DBF holds (10 characters at most) and no SQL dialect reserves.
const QString kCreateJournal = QStringLiteral(
    "create table journal (time char(19), login char(64), host char(64), number integer, "
    "act char(8), field char(32), oldvalue memo, newvalue memo)");
const QString kColumns = QStringLiteral("time, login, host, number, act, field, oldvalue, newvalue");

bool JournalExists(TFolderDB& db) { return db.HasTable(kJournalTable); }

std::function<QDateTime()>& Clock() {
    static std::function<QDateTime()> clock;
    return clock;
}

QString Now() {
    const QDateTime now = Clock() ? Clock()() : QDateTime::currentDateTime();
    return now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The same texts the window shows, refused when the table's code page lacks a character.
QString Checked(const QString& text) {
    if (auto problem = Cp1251Problem(text)) throw EngineError(*problem);
    return SqlText(text);
}

EngineError NotJournalled(const EngineError& e) {
    return EngineError(QStringLiteral("Журнал изменений не записан, изменение не сделано: %1").arg(e.message()));
}

}  // namespace

void SetJournalClock(std::function<QDateTime()> clock) { Clock() = std::move(clock); }

QString JournalActionWord(JournalAction action) {
    switch (action) {
        case JournalAction::New: return QStringLiteral("new");
        case JournalAction::Value: return QStringLiteral("value");
        case JournalAction::Delete: return QStringLiteral("delete");
        case JournalAction::Restore: return QStringLiteral("restore");
        case JournalAction::Repair: return QStringLiteral("repair");
    }
    return {};
}

std::vector<JournalRow> ReadJournal(TFolderDB& db, std::optional<int> number) {
    std::vector<JournalRow> rows;
    if (!JournalExists(db)) return rows;
    QString sql = QStringLiteral("select ") + kColumns + QStringLiteral(" from journal");
    if (number) sql += QStringLiteral(" where number=") + QString::number(*number);
    db.ForEachRow(sql, [&](const std::vector<QVariant>& r) {
        rows.push_back({r[0].toString(), r[1].toString(), r[2].toString(), r[3].toInt(),
                        r[4].toString(), r[5].toString(), r[6].toString(), r[7].toString()});
        return true;
    });
    return rows;
}

JournalledChange::JournalledChange(TFolderDB& db, JournalAuthor author)
    : db_(db), author_(std::move(author)) {
    try {
        if (!JournalExists(db)) {
            created_ = true;  // a creation that fails half way may leave files to take away
            db.Execute(kCreateJournal);
        }
        batch_.emplace(db.Folder);
    } catch (const EngineError& e) {
        DropMadeJournal();
        throw NotJournalled(e);
    }
}

JournalledChange::~JournalledChange() {
    if (committed_) return;
    try {
        if (batch_) batch_->Rollback();
    } catch (...) {
        // Nothing to report to from a destructor; the failure that brought us here is.
    }
    DropMadeJournal();
}

// A journal made for a change that did not happen goes with it.
void JournalledChange::DropMadeJournal() noexcept {
    if (!created_) return;
    // A session that could not open the new table after a failed read knows it only as
    // broken; a fresh one finds it again.
    for (int attempt = 0; attempt < 2 && created_; ++attempt) {
        try {
            if (attempt > 0) ReleaseFolderSession(db_.Folder);
            db_.Execute(QStringLiteral("drop table journal"));
            created_ = false;
        } catch (...) {
            // Left empty, it is a journal like any other.
        }
    }
}

void JournalledChange::WriteThrough() {
    try {
        // Written out first, then synced: the row and the count that includes it reach the
        // disk in one sync of each file instead of two, and still before the change's own
        // writes, so that no power cut can keep a change whose row it lost.
        batch_->WriteThrough(kJournalTable, false);
        batch_->WriteThrough(kJournalTable, true);
    } catch (const EngineError& e) {
        throw NotJournalled(e);
    }
}

void JournalledChange::Record(int number, JournalAction action, const QString& field,
                              const QString& oldValue, const QString& newValue) {
    try {
        // One arg() for all: a value holding "%1" must stay as typed.
        db_.Execute(QStringLiteral("insert into journal (%1) values (%2, %3, %4, %5, %6, %7, %8, %9)")
                        .arg(kColumns, SqlText(Now()), Checked(author_.user), Checked(author_.host),
                             QString::number(number), SqlText(JournalActionWord(action)), Checked(field),
                             Checked(oldValue), Checked(newValue)));
    } catch (const EngineError& e) {
        throw NotJournalled(e);
    }
    WriteThrough();
}

bool JournalledChange::RecordFromRow(const QString& table, int number, JournalAction action,
                                     const QString& field, const QString& oldExpression,
                                     const QString& newExpression) {
    int rows = 0;
    try {
        rows = db_.Execute(
            QStringLiteral("insert into journal (%1) select %2, %3, %4, code, %5, %6, "
                           "coalesce(cast(%7 as text), ''), coalesce(cast(%8 as text), '') "
                           "from %9 where code=")
                    .arg(kColumns, SqlText(Now()), Checked(author_.user), Checked(author_.host),
                         SqlText(JournalActionWord(action)), Checked(field), oldExpression, newExpression,
                         SqlName(table)) +
                QString::number(number) + QStringLiteral(" limit 1"));
    } catch (const EngineError& e) {
        throw NotJournalled(e);
    }
    if (rows == 0) return false;
    WriteThrough();
    return true;
}

void JournalledChange::Commit() {
    batch_->Commit();
    committed_ = true;
}
