/*
 * Checks how the main table is derived from the dbdescription catalogue: MainTableStatement turns
 * catalogue rows into a create statement that starts with code and fio, and CreateMainTable runs
 * it once, sets its flag only on success and leaves an existing table untouched. catalogueIn
 * writes a catalogue into any folder, so each statement case gets a fresh temporary folder of its
 * own.
 */
#include "StoreFixture.h"

#include "store/sql/EngineError.h"
#include "store/MainTable.h"

namespace {

class MainTable : public StoreFixture {
protected:
    void catalogue(const QList<QPair<QString, QString>>& fields) { catalogueIn(folder(), fields); }
    static void catalogueIn(const QString& where, const QList<QPair<QString, QString>>& fields) {
        // Runs in the given folder's session rather than in the fixture's folder.
        auto exec = [&](const QString& sql) { FolderSession::For(where)->Execute(sql); };
        exec("create table dbdescription (Fieldname char(10), Fieldtype char(10), Descript char(100), "
             "FieldMin double, FieldMax double, FieldFile char(20))");
        for (const auto& f : fields)
            exec(QStringLiteral("insert into dbdescription (Fieldname, Fieldtype, Descript) "
                                "values ('%1', '%2', 'метка')").arg(f.first, f.second));
    }
};

TEST_F(MainTable, StatementFollowsTheCatalogue) {
    const struct {
        QList<QPair<QString, QString>> fields;
        QString statement;
    } cases[] = {
        {{}, "create table main (code integer, fio char(100))"},
        {{{"temp", "double"}, {"pulse", "ordinal"}},
         "create table main (code integer, fio char(100), temp double, pulse integer)"},
        {{{"a", "string"}, {"b", "numeric"}, {"c", "bool"}, {"d", "enum"}},
         "create table main (code integer, fio char(100), a char(100), b double, c integer, d integer)"},
        // A trailing blank cannot be told from padding in a DBF text field; a leading one is data.
        {{{"x", "String"}, {"y", " double"}, {"z", "memo"}, {"w", "ordinal"}},
         "create table main (code integer, fio char(100), w integer)"},
    };
    // Recognised types map as the cases show: string to char(100), double and numeric to double,
    // and ordinal, bool and enum to integer. A capitalised or blank-led type name and memo give no
    // column.
    for (const auto& c : cases) {
        QTemporaryDir d;
        catalogueIn(d.path(), c.fields);
        EXPECT_EQ(MainTableStatement(d.path()), c.statement);
    }
}

TEST_F(MainTable, IsCreatedOnceWithItsIndexes) {
    catalogue({{"ves", "double"}, {"pol", "enum"}});
    bool created = false;
    CreateMainTable(folder(), created);
    EXPECT_TRUE(created);
    exec("insert into main (code, fio, ves, pol) values (1, 'А', 60.5, 2)");
    EXPECT_EQ(rows("select code, fio, ves, pol from main"), QStringList{"1|А|60.5|2"});
    // The code index was made along with the table, so making it again is refused.
    EXPECT_TRUE(failure("create index code on main (code)").contains("already exists"));
    // An existing table, in any letter case, is left alone whatever the catalogue says.
    const QByteArray before = fileBytes("main.dbf");
    bool again = false;
    exec("insert into dbdescription (Fieldname, Fieldtype) values ('extra', 'double')");
    // A second call finds main already there and leaves the flag false and the file byte for byte
    // the same, though the catalogue gained a row.
    CreateMainTable(folder(), again);
    EXPECT_FALSE(again);
    EXPECT_EQ(fileBytes("main.dbf"), before);
}

TEST_F(MainTable, AFailureLeavesTheFlagClear) {
    catalogue({{"ves", "double"}, {"ves", "double"}});  // the same column twice
    bool created = false;
    // The duplicate column makes creation throw before the flag is set.
    EXPECT_THROW(CreateMainTable(folder(), created), EngineError);
    EXPECT_FALSE(created);
    QTemporaryDir empty;
    EXPECT_THROW(CreateMainTable(empty.path(), created), EngineError);  // no catalogue at all
}

}  // namespace
