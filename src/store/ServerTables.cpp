/*
 * Moves DBF tables to and from a PostgreSQL schema and fingerprints both sides so that a copy can
 * be checked. Each server table keeps the DBF record number in _recno and the deletion mark in
 * _deleted, and each column comment holds the mark that ServerFields turns back into a DBF field.
 * Reading the server goes through a cursor ordered by _recno, so rows arrive in record order. Both
 * copy directions and both digest functions feed records into DigestBuilder as DbfValues, so equal
 * digests can be compared whichever side a table was read from.
 */
#include "store/ServerTables.h"

#include "store/dbf/DbfTable.h"
#include "store/pg/ColumnMapping.h"
#include "store/sql/EngineError.h"

#include <QCryptographicHash>

#include <functional>
#include <vector>

namespace {

// Bookkeeping columns: ServerFields skips both, SelectRows always reads _deleted last and orders
// by _recno.
const QString kRecno = QStringLiteral("_recno");
const QString kDeleted = QStringLiteral("_deleted");

class DigestBuilder {
public:
    // Each record hashes its mark ("*" when deleted, a space otherwise), then each value followed
    // by one separator byte, then a record separator byte. This keeps ("AB","") and ("A","B") from
    // hashing alike. A deleted record with values A and B adds one to rows and one to deleted.
    void Add(bool deleted, const std::vector<dbf::DbfValue>& values) {
        ++digest_.rows;
        if (deleted) ++digest_.deleted;
        hash_.addData(deleted ? QByteArrayView("*") : QByteArrayView(" "));
        for (const dbf::DbfValue& v : values) {
            hash_.addData(DigestText(v));
            hash_.addData(QByteArrayView("\x1f"));
        }
        hash_.addData(QByteArrayView("\x1e"));
    }
    // Finishes the hash, so it is meant to be called once, after the last Add.
    TableDigest Result() {
        digest_.sha256 = hash_.result().toHex();
        return digest_;
    }

private:
    QCryptographicHash hash_{QCryptographicHash::Sha256};
    TableDigest digest_;
};

QString QualifiedName(const QString& schema, const QString& table) {
    return PgConnection::Name(schema) + u'.' + PgConnection::Name(table);
}

// Makes an SQL string literal by doubling quotes, e.g. O'Neil becomes 'O''Neil'.
QString Literal(const QString& text) {
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

// Hands every row of a SELECT to onRow a few thousand at a time, on the caller's transaction.
void ForEachServerRow(PgConnection& server, const QString& select, const std::function<void(const PgRow&)>& onRow) {
    // A cursor without HOLD lives only inside a transaction, hence the caller's transaction; rows
    // are fetched in batches of 2000 rather than loaded whole.
    server.Execute(QStringLiteral("declare velmora_rows no scroll cursor for ") + select);
    for (;;) {
        const std::vector<PgRow> rows = server.Query(QStringLiteral("fetch 2000 from velmora_rows"));
        // An empty fetch means the cursor is exhausted.
        if (rows.empty()) break;
        for (const PgRow& row : rows) onRow(row);
    }
    server.Execute(QStringLiteral("close velmora_rows"));
}

struct ServerField {
    QString column;
    dbf::FieldSpec spec;
};

// The DBF fields a server table's marks describe, in column order.
std::vector<ServerField> ServerFields(PgConnection& server, const QString& schema, const QString& table) {
    // The regclass cast resolves the quoted schema.table. attnum > 0 leaves out system columns,
    // and attisdropped leaves out dropped ones. col_description is NULL for a column without a
    // comment, which then fails FieldOfMark.
    const std::vector<PgRow> rows = server.Query(
        QStringLiteral("select a.attname, col_description(a.attrelid, a.attnum) from pg_attribute a "
                       "where a.attrelid = ($1)::regclass and a.attnum > 0 and not a.attisdropped order by a.attnum"),
        {QualifiedName(schema, table)});
    std::vector<ServerField> fields;
    for (const PgRow& row : rows) {
        const QString column = row[0].value_or(QString());
        if (column == kRecno || column == kDeleted) continue;
        const std::optional<dbf::FieldSpec> spec = FieldOfMark(column, row[1]);
        if (!spec)
            throw EngineError(QStringLiteral("Столбец %1 таблицы %2 не описывает поле таблицы DBF")
                                  .arg(column, QualifiedName(schema, table)));
        fields.push_back({column, *spec});
    }
    return fields;
}

// _deleted is appended after the data columns, so callers read it as row.back(). Ordering by
// _recno reproduces record order for both copying and digesting.
QString SelectRows(const QString& schema, const QString& table, const std::vector<ServerField>& fields) {
    QStringList columns;
    for (const ServerField& f : fields) columns << PgConnection::Name(f.column);
    columns << PgConnection::Name(kDeleted);
    return QStringLiteral("select %1 from %2 order by %3")
        .arg(columns.join(QStringLiteral(", ")), QualifiedName(schema, table), PgConnection::Name(kRecno));
}

std::unique_ptr<dbf::DbfTable> OpenForReading(const QString& dbfPath) {
    auto t = dbf::DbfTable::open(dbfPath, dbf::DbfTable::Access::ReadOnly);
    t->lock(dbf::DbfTable::Lock::Shared);  // no writer half way through while we read
    return t;
}

// The records of a DBF table in file order, each with its deletion mark and its values.
class RecordReader {
public:
    // values_ is sized once to the field count and reused for every record, so Values() is valid
    // only until the next Next().
    explicit RecordReader(dbf::DbfTable& table) : table_(table), values_(table.fields().size()) {}

    bool Next() {
        if (next_ == table_.recordCount()) return false;
        // A memo read is a call on the table, after which the record pointer may move.
        const QByteArray record(table_.record(next_), table_.recordLength());
        deleted_ = dbf::DbfTable::isDeleted(record.constData());
        for (size_t f = 0; f < values_.size(); ++f) values_[f] = table_.value(record.constData(), int(f));
        ++next_;
        return true;
    }
    // The zero-based number of the record Next last returned; the copy stores it as _recno.
    uint32_t Index() const { return next_ - 1; }
    bool Deleted() const { return deleted_; }
    const std::vector<dbf::DbfValue>& Values() const { return values_; }

private:
    dbf::DbfTable& table_;
    std::vector<dbf::DbfValue> values_;
    uint32_t next_ = 0;
    bool deleted_ = false;
};

}  // namespace

// E.g. schema "k" gives "k_live".
QString LiveSchema(const QString& schema) { return schema + QStringLiteral("_live"); }

void CreateServerTable(PgConnection& server, const QString& schema, const QString& table,
                       const std::vector<dbf::FieldSpec>& fields) {
    const QString name = QualifiedName(schema, table);
    // An identity "by default" accepts the explicit record numbers COPY supplies, while plain
    // inserts get generated ones.
    QStringList definitions{PgConnection::Name(kRecno) + QStringLiteral(" bigint generated by default as identity primary key"),
                            PgConnection::Name(kDeleted) + QStringLiteral(" boolean not null default false")};
    QStringList visible, comments;
    for (const dbf::FieldSpec& f : fields) {
        const ServerColumn column = ServerColumnFor(f, table);
        definitions << PgConnection::Name(column.name) + u' ' + column.type;
        visible << PgConnection::Name(column.name);
        // Each column's comment carries its mark, which ServerFields reads back to rebuild the DBF
        // field.
        comments << QStringLiteral("comment on column %1.%2 is %3").arg(name, PgConnection::Name(column.name), Literal(column.mark));
    }
    server.Execute(QStringLiteral("create table %1 (%2)").arg(name, definitions.join(QStringLiteral(", "))));
    for (const QString& comment : comments) server.Execute(comment);
    // Protocols and reference rows are found by their code, as the folder engine's index does.
    if (visible.contains(PgConnection::Name(QStringLiteral("code"))))
        server.Execute(QStringLiteral("create index on %1 (%2)").arg(name, PgConnection::Name(QStringLiteral("code"))));
    // Simple enough for the server to write through it: inserts and updates reach the table.
    server.Execute(QStringLiteral("create schema if not exists ") + PgConnection::Name(LiveSchema(schema)));
    // The view lists only the data columns, so statements through it never see _recno or _deleted,
    // and it hides deleted rows.
    server.Execute(QStringLiteral("create view %1 as select %2 from %3 where not %4 order by %5")
                       .arg(QualifiedName(LiveSchema(schema), table), visible.join(QStringLiteral(", ")), name,
                            PgConnection::Name(kDeleted), PgConnection::Name(kRecno)));
}

void DropServerTable(PgConnection& server, const QString& schema, const QString& table) {
    // The view depends on the table, so it goes first; PostgreSQL refuses to drop a table with a
    // dependent view unless CASCADE is used.
    server.Execute(QStringLiteral("drop view if exists ") + QualifiedName(LiveSchema(schema), table));
    server.Execute(QStringLiteral("drop table ") + QualifiedName(schema, table));
}

TableDigest CopyTableToServer(PgConnection& server, const QString& schema, const QString& table,
                              const QString& dbfPath, const RecordFilter& keep) {
    auto t = OpenForReading(dbfPath);
    const std::vector<dbf::DbfField>& fields = t->fields();
    std::vector<dbf::FieldSpec> specs;
    // Column order here must match the order the row callback pushes: _recno, _deleted, then
    // fields in DBF order.
    QStringList columns{PgConnection::Name(kRecno), PgConnection::Name(kDeleted)};
    for (const dbf::DbfField& f : fields) {
        specs.push_back(SpecOf(f));
        columns << PgConnection::Name(f.name);
    }
    CreateServerTable(server, schema, table, specs);
    const QString name = QualifiedName(schema, table);
    DigestBuilder digest;
    RecordReader records(*t);
    server.CopyIn(QStringLiteral("copy %1 (%2) from stdin").arg(name, columns.join(QStringLiteral(", "))),
                  [&](PgRow& row) {
                      // Skips records keep rejects. Returning false ends the COPY, and kept
                      // records retain their own numbers, e.g. dropping record 2 copies _recno 0,
                      // 1, 3.
                      do {
                          if (!records.Next()) return false;
                      } while (keep && !keep(records.Deleted(), records.Values()));
                      row.clear();
                      row.push_back(QString::number(records.Index()));
                      // 't' and 'f' are PostgreSQL's text form for booleans in COPY.
                      row.push_back(records.Deleted() ? QStringLiteral("t") : QStringLiteral("f"));
                      for (size_t f = 0; f < fields.size(); ++f)
                          row.push_back(ServerText(records.Values()[f], fields[f].type));
                      // Only kept records enter the digest, matching what lands on the server.
                      digest.Add(records.Deleted(), records.Values());
                      return true;
                  });
    // Rows the program adds come after the copied ones.
    server.Execute(QStringLiteral("select setval(pg_get_serial_sequence($1, '_recno'), coalesce(max(%1) + 1, 1), false) from %2")
                       .arg(PgConnection::Name(kRecno), name),
                   {name});
    return digest.Result();
}

TableDigest CopyTableFromServer(PgConnection& server, const QString& schema, const QString& table,
                                const QString& dbfPath) {
    const std::vector<ServerField> fields = ServerFields(server, schema, table);
    std::vector<dbf::FieldSpec> specs;
    for (const ServerField& f : fields) specs.push_back(f.spec);
    dbf::DbfTable::create(dbfPath, specs);
    auto t = dbf::DbfTable::open(dbfPath, dbf::DbfTable::Access::ReadWrite);
    t->lock(dbf::DbfTable::Lock::Exclusive);
    t->beginChange();
    DigestBuilder digest;
    std::vector<dbf::DbfValue> values(fields.size());
    // Records are appended in _recno order, so gaps close up: server rows 0, 1, 3 become records
    // 0, 1, 2.
    ForEachServerRow(server, SelectRows(schema, table, fields), [&](const PgRow& row) {
        QByteArray record = t->blankRecord();
        for (size_t f = 0; f < fields.size(); ++f) {
            values[f] = ValueOfServerText(row[f], fields[f].spec.type, fields[f].spec.decimals);
            t->setValue(record, int(f), values[f]);
        }
        // The deletion mark comes from the last column SelectRows added.
        const bool deleted = row.back() == u"t";
        const uint32_t index = t->append(record);
        // The record is appended first and marked afterwards by its returned index.
        if (deleted) t->markDeleted(index);
        digest.Add(deleted, values);
    });
    t->flush(true);
    t->unlock();
    return digest.Result();
}

TableDigest DigestOfDbfTable(const QString& dbfPath) {
    auto t = OpenForReading(dbfPath);
    DigestBuilder digest;
    RecordReader records(*t);
    while (records.Next()) digest.Add(records.Deleted(), records.Values());
    return digest.Result();
}

TableDigest DigestOfServerTable(PgConnection& server, const QString& schema, const QString& table) {
    const std::vector<ServerField> fields = ServerFields(server, schema, table);
    DigestBuilder digest;
    std::vector<dbf::DbfValue> values(fields.size());
    ForEachServerRow(server, SelectRows(schema, table, fields), [&](const PgRow& row) {
        for (size_t f = 0; f < fields.size(); ++f)
            values[f] = ValueOfServerText(row[f], fields[f].spec.type, fields[f].spec.decimals);
        // Server text is parsed into DbfValues with the field's type and decimals before hashing,
        // so the bytes match what DigestOfDbfTable hashes for the same data.
        digest.Add(row.back() == u"t", values);
    });
    return digest.Result();
}

QStringList ServerTablesOf(PgConnection& server, const QString& schema) {
    QStringList tables;
    // Only base tables are listed, so views in that schema are left out.
    for (const PgRow& row : server.Query(QStringLiteral("select table_name from information_schema.tables "
                                                        "where table_schema = $1 and table_type = 'BASE TABLE' "
                                                        "order by table_name"),
                                         {schema}))
        tables << row[0].value_or(QString());
    return tables;
}
