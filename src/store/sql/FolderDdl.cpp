// The statements that change which tables and indexes a folder has. SQLite never sees them
// on the folder's connection: a table is a file, an index a note the engine keeps.
#include "FolderSession.h"

#include "ColumnTypes.h"
#include "store/dbf/DbfError.h"
#include "store/dbf/DbfTable.h"
#include "EngineError.h"
#include "SqlText.h"
#include "VtabIndexes.h"

#include "fs/FileSystem.h"
#include "proc/NativePath.h"

#include <sqlite3.h>

using sqltext::IsKeyword;
using sqltext::Token;
using sqltext::Tokens;

namespace {

// Peeks at every word before taking any, so a partial match consumes nothing: with {"if", "not",
// "exists"} and the text "IF EXISTS t", Peek(1) is "exists", not "not", so it returns false and
// "IF" stays to be read as the name.
bool AcceptWords(Tokens& t, std::initializer_list<const char*> words) {
    int k = 0;
    for (const char* w : words)
        if (!IsKeyword(t.Peek(k++), w)) return false;
    for (size_t i = 0; i < words.size(); ++i) t.Take();
    return true;
}

// Takes one name token and refuses a symbol or the end of the text. A "main." qualifier is
// dropped, in any letter case, so "MAIN.t" gives "t", while "temp.t" throws unknown database.
QString Name(Tokens& t, const char* what) {
    Token name = t.Take();
    if (name.kind == Token::Kind::Symbol || name.kind == Token::Kind::End)
        throw EngineError(QStringLiteral("near \"%1\": %2 was expected").arg(name.text, QLatin1String(what)));
    if (t.Peek().kind == Token::Kind::Symbol && t.Peek().text == QStringLiteral(".")) {
        if (name.text.compare(QStringLiteral("main"), Qt::CaseInsensitive) != 0)
            throw EngineError(QStringLiteral("unknown database %1").arg(name.text));
        t.Take();
        name = t.Take();
    }
    return name.text;
}

// Consumes the next token whether or not it matches, so the error quotes the token that was
// actually found.
void Expect(Tokens& t, const char* symbol) {
    const Token tok = t.Take();
    if (tok.kind != Token::Kind::Symbol || tok.text != QLatin1String(symbol))
        throw EngineError(QStringLiteral("near \"%1\": syntax error").arg(tok.text));
}

// Decodes the file-system reason text with the local 8-bit encoding, so it can sit inside an
// EngineError message.
QString Reason(const fs::Error& e) {
    return QString::fromLocal8Bit(e.reason().c_str());
}

// The name becomes the base of a file in the folder. Separators, NUL, "..", a leading dot and
// names over 120 characters are refused before any file is looked up or made.
void CheckPlainTableName(const QString& name) {
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') ||
        name.contains(QChar(u'\0')) || name.contains(QStringLiteral("..")) || name.startsWith(u'.') ||
        name.size() > 120)
        throw EngineError(QStringLiteral("\"%1\" is not a valid table name").arg(name));
}

// The table goes with its .dbf; its memo file and a foreign index go after it. A failure to
// remove those leaves only files no table refers to (a new table of the name replaces its
// memo file), so once the .dbf is gone the drop stands.
void RemoveTableFiles(const QString& folder, const QString& file) {
    // Drops the last four characters, the ".dbf" extension: "Main.dbf" gives "Main".
    const QString base = file.left(file.size() - 4);
    std::vector<fs::FolderEntry> entries;
    if (fs::Error e = fs::listFolder(NativePath(folder), entries))
        throw EngineError(QStringLiteral("%1: cannot read the folder: %2").arg(file, Reason(e)));
    QStringList table, siblings;
    // Index files must start with '.' plus the lower-case base plus '.'. Other entries need the
    // same stem in any letter case. Given "Main", "MAIN.DBF" is the table, "main.FPT" a sibling,
    // and "MAIN2.DBF" is skipped because its stem differs.
    for (const fs::FolderEntry& entry : entries) {
        const QString s = FromNativePath(entry.name);
        const int dot = s.lastIndexOf(u'.');
        const QString ext = s.mid(dot + 1).toLower();
        if (IsIndexFileName(s) && s.startsWith(u'.' + base.toLower() + u'.'))
            siblings << s;
        else if (dot < 0 || s.left(dot).compare(base, Qt::CaseInsensitive) != 0)
            continue;
        else if (ext == QStringLiteral("dbf"))
            table << s;
        else if (ext == QStringLiteral("fpt") || ext == QStringLiteral("dbt") || ext == QStringLiteral("cdx"))
            siblings << s;
    }
    // Every matching .dbf goes first, and any failure stops the drop before a sibling is touched.
    for (const QString& s : table) {
        if (fs::Error e = fs::remove(NativePath(folder + u'/' + s)))
            throw EngineError(QStringLiteral("%1: cannot remove the file: %2").arg(s, Reason(e)));
    }
    for (const QString& s : siblings) (void)fs::remove(NativePath(folder + u'/' + s));
    // A dropped table must not come back after a power loss.
    if (fs::Error e = fs::syncFolder(NativePath(folder)))
        throw EngineError(QStringLiteral("%1: the removal cannot be made durable: %2").arg(file, Reason(e)));
}

}  // namespace

// The two leading words are skipped unchecked; the statement is taken to start with CREATE TABLE.
void FolderSession::CreateTable(const QString& statement) {
    Tokens t(statement);
    t.Take();  // CREATE
    t.Take();  // TABLE
    const bool ifNotExists = AcceptWords(t, {"if", "not", "exists"});
    const QString name = Name(t, "a table name");
    CheckPlainTableName(name);
    if (IsKeyword(t.Peek(), "as"))
        throw EngineError(QStringLiteral("CREATE TABLE ... AS SELECT cannot be used on DBF tables"));
    const QString table = name.toLower();
    // A name that is registered as broken counts as existing too, so its file is never overwritten
    // here.
    if (files_.contains(table) || broken_.contains(table)) {
        if (ifNotExists) return;
        throw EngineError(QStringLiteral("table %1 already exists").arg(name));
    }
    // ParseCreateTable reads the column types before any file exists, so a type DBF cannot hold
    // throws with nothing made on disk.
    const std::vector<dbf::FieldSpec> fields = ParseCreateTable(statement).fields;
    const QString file = name + QStringLiteral(".dbf");
    try {
        dbf::DbfTable::create(tables_.folder + u'/' + file, fields);
    } catch (const dbf::DbfError& e) {
        throw EngineError(e.message());
    }
    // When the table lands in broken_ after registering, its recorded message is thrown; the new
    // file stays in the folder.
    Register(table, file);
    if (broken_.contains(table)) throw EngineError(broken_.value(table));
}

void FolderSession::CreateIndex(const QString& statement) {
    Tokens t(statement);
    t.Take();  // CREATE
    // UNIQUE is optional and is consumed only when present; the word INDEX that follows is skipped
    // unchecked.
    const bool unique = t.Accept("unique");
    t.Take();  // INDEX
    const bool ifNotExists = AcceptWords(t, {"if", "not", "exists"});
    const QString name = Name(t, "an index name");
    if (!t.Accept("on")) throw EngineError(QStringLiteral("near \"%1\": ON was expected").arg(t.Peek().text));
    const QString table = Name(t, "a table name").toLower();
    Expect(t, "(");
    QStringList columns;
    // Each entry is a name, an optional COLLATE and its name, and an optional ASC or DESC. The
    // collation and direction are read and then discarded. A ")" ends the list and a "," continues
    // it.
    while (true) {
        columns << Name(t, "a column name");
        if (t.Accept("collate")) t.Take();
        if (!t.Accept("asc")) t.Accept("desc");
        const Token sep = t.Take();
        if (sep.kind == Token::Kind::Symbol && sep.text == QStringLiteral(")")) break;
        if (sep.kind != Token::Kind::Symbol || sep.text != QStringLiteral(","))
            throw EngineError(QStringLiteral("near \"%1\": syntax error").arg(sep.text));
    }
    // The index name is compared in lower case, before the table or its columns are checked.
    if (indexes_.contains(name.toLower())) {
        if (ifNotExists) return;
        throw EngineError(QStringLiteral("index %1 already exists").arg(name));
    }
    if (broken_.contains(table)) throw EngineError(broken_.value(table));
    DbfVtab* vtab = tables_.open.value(table);
    // The table must be both registered and open as a virtual table; a file with no open vtab
    // cannot be indexed.
    if (!files_.contains(table) || vtab == nullptr)
        throw EngineError(QStringLiteral("no such table: %1").arg(table));
    for (const QString& c : columns)
        if (!HasColumn(vtab, c)) throw EngineError(QStringLiteral("no such column: %1").arg(c));
    try {
        // CheckUnique runs before the column is added to uniqueColumns, so duplicates already in
        // the table fail the statement without marking the column.
        if (unique) {
            if (columns.size() != 1)
                throw EngineError(QStringLiteral("a UNIQUE index on several columns cannot be kept on DBF tables"));
            CheckUnique(vtab, columns.front());
            tables_.uniqueColumns[table].insert(columns.front().toLower());
        }
        // Each column's index is kept in a file beside the table, which later sessions and
        // other processes read instead of the table.
        for (const QString& c : columns) DeclareIndexFile(vtab, c);
    } catch (const dbf::DbfError& e) {
        throw EngineError(e.message());
    }
    // The declaration is recorded only after every column's index file has been declared.
    indexes_.insert(name.toLower(), IndexDeclaration{table, columns, unique});
}

void FolderSession::DropTable(const QString& statement) {
    Tokens t(statement);
    t.Take();
    t.Take();
    const bool ifExists = AcceptWords(t, {"if", "exists"});
    const QString name = Name(t, "a table name");
    CheckPlainTableName(name);
    const QString table = name.toLower();
    // The file name is empty when the table is known only as broken; the drop then removes name +
    // ".dbf".
    const QString file = files_.contains(table) ? files_.value(table) : QString();
    if (file.isEmpty() && !broken_.contains(table)) {
        if (ifExists) return;
        throw EngineError(QStringLiteral("no such table: %1").arg(name));
    }
    // The table is unregistered before its files go, so a failing removal still leaves the name
    // dropped.
    Unregister(table);
    RemoveTableFiles(tables_.folder, file.isEmpty() ? name + QStringLiteral(".dbf") : file);
}

void FolderSession::DropIndex(const QString& statement) {
    Tokens t(statement);
    t.Take();
    t.Take();
    const bool ifExists = AcceptWords(t, {"if", "exists"});
    const QString name = Name(t, "an index name").toLower();
    if (!indexes_.contains(name)) {
        if (ifExists) return;
        throw EngineError(QStringLiteral("no such index: %1").arg(name));
    }
    const IndexDeclaration d = indexes_.take(name);
    // Only a UNIQUE index has a single column, and that column is no longer checked on writes.
    if (d.unique) tables_.uniqueColumns[d.table].erase(d.columns.front().toLower());
    // The files go; a column the engine is searched by gets its index again when it needs one.
    for (const QString& c : d.columns) {
        // File removal errors are ignored, but the name still leaves indexFiles and any open
        // virtual table forgets the file.
        const QString file = IndexFileName(d.table, c);
        (void)fs::remove(NativePath(tables_.folder + u'/' + file));
        tables_.indexFiles.remove(file);
        if (DbfVtab* vtab = tables_.open.value(d.table)) ForgetIndexFile(vtab, c);
    }
}
