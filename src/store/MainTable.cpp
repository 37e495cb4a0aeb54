/*
 * Builds and runs the create statement for a kind folder's main table. The table gets code and
 * fio, then one column per field-catalogue row whose type maps to a column, and is indexed on both
 * code and fio.
 */
#include "MainTable.h"

#include "FieldCatalogue.h"
#include "TFolderDB.h"


QString MainTableStatement(const QString& kindFolder) {
    FieldCatalogue fields(kindFolder);
    TDbTable& catalogue = fields.Table();
    QString columns;
    for (catalogue.First(); !catalogue.Eof(); catalogue.Next()) {
        const QString type = catalogue.FieldByName(QStringLiteral("Fieldtype")).AsString();
        const QString name = catalogue.FieldByName(QStringLiteral("Fieldname")).AsString();
        // Strings become char(100), number types double, and bool, enum and ordinal integer. Rows
        // of any other type add no column.
        if (type == QStringLiteral("string"))
            columns += QStringLiteral(", ") + name + QStringLiteral(" char(100)");
        else if (IsNumberTypeWord(type))
            columns += QStringLiteral(", ") + name + QStringLiteral(" double");
        else if (type == QStringLiteral("bool") || type == QStringLiteral("enum") ||
                 type == QStringLiteral("ordinal"))
            columns += QStringLiteral(", ") + name + QStringLiteral(" integer");
    }
    // Example: catalogue rows (string, a) and (bool, b) give "create table main (code integer, fio
    // char(100), a char(100), b integer)".
    return QStringLiteral("create table main (code integer, fio char(100)") + columns + u')';
}

void CreateMainTable(const QString& kindFolder, bool& mainTableCreated) {
    // The caller's flag skips all work once set. It is set only after the table and both indexes
    // are created, and is left unset when the table already existed.
    if (mainTableCreated) return;
    // Packages come from case-insensitive file systems: MAIN.DBF is the same table.
    TFolderDB db(kindFolder);
    if (db.HasTable(QStringLiteral("main"))) return;
    db.Execute(MainTableStatement(kindFolder));
    db.Execute(QStringLiteral("create index code on main (code)"));
    db.Execute(QStringLiteral("create index fio on main (fio)"));
    mainTableCreated = true;
}
