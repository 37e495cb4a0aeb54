// Export of a kind's protocols: the CSV read back by Python's csv module, the SPSS syntax run by
// PSPP, the workbook read by openpyxl, and the ways an export refuses or is cancelled without
// leaving a file.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "../QtPrinters.h"
#include "CatalogTestFiles.h"
#include "CliRunner.h"
#include "catalog/Export.h"
#include "catalog/Install.h"
#include "catalog/Kinds.h"
#include "../ServerDatabase.h"
#include "catalog/Kinds.h"
#include "catalog/NewProtocol.h"
#include "catalog/RegisterSearch.h"
#include "store/MainTable.h"
#include "store/TFolderDB.h"

namespace {

// Python 3 reads each export back as another program would; the tests need it at this path.
const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kKind = QStringLiteral("Осмотр");

// A catalogue with every type word (and one that makes no column), labels that need quoting
// in both scripts, and a reference table whose codes are not the positions.
const char* const kScript =
    "#name=Осмотр\n"
    "#signature=7\n"
    "create table dbdescription (Fieldname char(10), Fieldtype char(10), Descript char(100), FieldMin integer, FieldMax integer, FieldFile char(20))\n"
    "insert into dbdescription values ('note', 'string', 'Заметка врача, ''особая''', 0, 0, '')\n"
    "insert into dbdescription values ('temp', 'double', 'Температура тела, °C', 34, 43, '')\n"
    "insert into dbdescription values ('pulse', 'numeric', 'Пульс', -100, 250, '')\n"
    "insert into dbdescription values ('remark', 'memo', 'Не в таблице', 0, 0, '')\n"
    "insert into dbdescription values ('flag', 'bool', 'Отёки', 0, 0, '')\n"
    "insert into dbdescription values ('state', 'enum', 'Состояние', 0, 0, 'state')\n"
    "insert into dbdescription values ('nodes', 'ordinal', 'Число узлов', 0, 0, '')\n"
    "create table state (code integer, name char(100))\n"
    "insert into state values (10, 'лёгкое')\n"
    "insert into state values (20, 'O''Brien; \"тяжёлое\"')\n"
    "insert into state values (30, 'крайне тяжёлое')\n";

// The CSV header: code and fio, then each catalogue field that makes a column, in catalogue order;
// the memo field "remark" makes none.
const QStringList kHeader = {"code", "fio", "note", "temp", "pulse", "flag", "state", "nodes"};

// The table as a CSV reader must give it back; the choice column by name and by code.
struct ExpectedRow {
    // cells hold code, fio, note, temp, pulse and flag as text.
    QStringList cells;  // code .. flag
    // The state column exported two ways: the reference table's name, or with --codes its code.
    QString name, code;  // state
    QString nodes;
};
// A choice is stored by its position in the state table. Row 1 stores 2 and so shows "O'Brien;
// ..." or code 20; row 3 stores 3, giving 30; a stored 0 gives empty cells. Rows 2 and 3 store
// 99999999 where empty cells are expected, and row 3's temp is set to 0,5 afterwards.
const std::vector<ExpectedRow> kRows = {
    {{"1", "О'Нил Мария", "a;b,c \"q\"\nвторая строка", "36.6", "-5", "1"}, "O'Brien; \"тяжёлое\"", "20", "3"},
    {{"2", "Ёлкина €", "", "", "0", "0"}, "", "", ""},
    {{"3", "", "\r\nx", "0.5", "-0.25", "1"}, "крайне тяжёлое", "30", "-7"},
    // Made as the register makes a protocol, nothing entered since.
    {{"4", "Петров", "", "", "", "0"}, "", "", "0"},
};

// The expected cells of a row: the state code with codes, otherwise its name, then nodes.
QStringList Expected(const ExpectedRow& row, bool codes) {
    return row.cells + QStringList{codes ? row.code : row.name, row.nodes};
}

// The parameter: whether the data root is a server's.
class ExportTest : public ::testing::TestWithParam<bool> {
protected:
    // SetUp installs the package made from kScript, gzipped cp1251 in a .prt file. It makes the
    // main table and inserts its rows directly, adds row 4 the way the register does, and last
    // sets one value through the CLI.
    void SetUp() override {
        if (GetParam()) {
            if (!server_.Available()) GTEST_SKIP() << "VELMORA_TEST_PG names no test server (./test.sh starts one)";
            root_ = server_.Address();
        }
        const QString package = dir_.filePath(QStringLiteral("kind.prt"));
        testfiles::WriteFile(package, testfiles::Gzip(testfiles::Cp1251(kScript)));
        // The catalogue must exist before InstallPackage.
        EnsureCatalogue(root_);
        const InstallOutcome installed = InstallPackage(root_, package);
        ASSERT_TRUE(installed.ok()) << installed.message.toStdString();
        // installed.folderName is the bare folder name; KindFolderPath takes it with "db/" in
        // front and resolves it against the root, whether a folder or a server address.
        folder_ = KindFolderPath(root_, QStringLiteral("db/") + installed.folderName);
        bool created = false;
        CreateMainTable(folder_, created);
        TFolderDB db(folder_);
        // char(10) puts a real line break inside the note; the doubled apostrophe stores one
        // apostrophe.
        db.Execute(QStringLiteral("insert into main (code, fio, note, temp, pulse, flag, state, nodes) values "
                                  "(1, 'О''Нил Мария', 'a;b,c \"q\"' || char(10) || 'вторая строка', 36.6, -5, 1, 2, 3)"));
        db.Execute(QStringLiteral("insert into main (code, fio, note, temp, pulse, flag, state, nodes) values "
                                  "(2, 'Ёлкина €', '', 99999999, 0, 0, 0, 99999999)"));
        db.Execute(QStringLiteral("insert into main (code, fio, note, temp, pulse, flag, state, nodes) values "
                                  "(3, '', char(13) || char(10) || 'x', 99999999, -0.25, 1, 3, -7)"));
        CreateProtocol(db, 4, QStringLiteral("Петров"), {});
        // Typed as a user with a comma for decimal separator types it.
        QProcessEnvironment russian = QProcessEnvironment::systemEnvironment();
        russian.insert(QStringLiteral("LC_ALL"), QStringLiteral("ru_RU.UTF-8"));
        // set under a Russian locale must take "0,5" as 0.5, which the exports show as "0.5" in
        // place of row 3's 99999999.
        const CliRun typed = RunCli({QStringLiteral("set"), folder_, QStringLiteral("3"), QStringLiteral("temp"),
                                     QStringLiteral("0,5")}, russian);
        ASSERT_EQ(typed.code, 0) << typed.err.toStdString();
    }

    // Exports the kind kKind to target through the CLI, with options appended.
    CliRun Export(const QString& target, const QStringList& options = {}) {
        return RunCli(QStringList{QStringLiteral("--data-root"), root_, QStringLiteral("export"), kKind, target} +
                      options);
    }

    // Rows of a file as another program reads it, through a Python snippet that prints JSON.
    std::vector<QStringList> ReadWithPython(const char* script, const QString& path, const QString& arg = {}) {
        // The script gets path and arg as sys.argv[1] and [2] and must print a JSON array of rows
        // of strings; QJsonValue::toString gives an empty string for anything that is not a
        // string.
        QProcess p;
        p.start(kPython, {QStringLiteral("-c"), QString::fromUtf8(script), path, arg});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        std::vector<QStringList> rows;
        for (const QJsonValue& row : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
            QStringList cells;
            for (const QJsonValue& cell : row.toArray()) cells << cell.toString();
            rows.push_back(cells);
        }
        return rows;
    }

    // Every file in out_, hidden ones included, sorted by name, so a temporary file left behind
    // would show.
    QStringList FilesHere() const {
        return QDir(out_).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    ServerDatabase server_;
    QTemporaryDir dir_;
    QString root_ = dir_.filePath(QStringLiteral("root"));
    // out_ is made when the fixture is constructed, which works because dir_ is declared, and so
    // initialised, before it.
    QString out_ = [this] {
        QDir().mkpath(dir_.filePath(QStringLiteral("out")));
        return dir_.filePath(QStringLiteral("out"));
    }();
    QString folder_;
};

INSTANTIATE_TEST_SUITE_P(Roots, ExportTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Server" : "Folder"; });

// newline='' lets the csv module read quoted line breaks itself; "utf-8-sig" drops a leading BOM.
const char* const kReadCsv = R"PY(
import csv, json, sys
with open(sys.argv[1], newline='', encoding=sys.argv[2]) as f:
    print(json.dumps(list(csv.reader(f)), ensure_ascii=False))
)PY";

TEST_P(ExportTest, CsvReadBackByACsvReaderEqualsTheTable) {
    const struct {
        QStringList options;
        const char* pythonEncoding;
        bool bom;
        bool codes;
    } cases[] = {
        {{}, "utf-8-sig", true, false},
        {{"--encoding", "utf-8", "--codes"}, "utf-8-sig", true, true},
        {{"--encoding", "cp1251"}, "cp1251", false, false},
        {{"--encoding", "cp1251", "--codes"}, "cp1251", false, true},
    };
    // The default is UTF-8 with a BOM; cp1251 has none; --codes switches the state column from
    // names to codes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.join(u' ').toStdString());
        const QString target = out_ + QStringLiteral("/осмотр.csv");
        const CliRun r = Export(target, c.options);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        // stdout begins with the number of rows exported.
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("4 protocol(s)\n"))) << r.out.toStdString();
        EXPECT_EQ(testfiles::ReadFile(target).startsWith("\xEF\xBB\xBF"), c.bom);
        const std::vector<QStringList> rows = ReadWithPython(kReadCsv, target, QString::fromUtf8(c.pythonEncoding));
        // The header and the four rows must come back cell for cell, through the quoting and the
        // embedded line breaks.
        ASSERT_EQ(rows.size(), kRows.size() + 1);
        EXPECT_EQ(rows[0], kHeader);
        for (size_t i = 0; i < kRows.size(); ++i)
            EXPECT_EQ(rows[i + 1], Expected(kRows[i], c.codes));
        // A CSV export also writes .R and .sps files with the same base name; nothing else is left
        // in out_.
        EXPECT_EQ(FilesHere(), (QStringList{"осмотр.R", "осмотр.csv", "осмотр.sps"}));
    }
}

TEST_P(ExportTest, WhereNarrowsTheRowsAndTheRegistersSearchExportsWhatItShows) {
    const QString target = out_ + QStringLiteral("/part.csv");
    // Only protocol 3 has pulse below 0 with code above 1; protocol 1 has pulse -5 but code 1.
    ASSERT_EQ(Export(target, {QStringLiteral("--where"), QStringLiteral("pulse < 0 and code > 1")}).code, 0);
    std::vector<QStringList> rows = ReadWithPython(kReadCsv, target, QStringLiteral("utf-8-sig"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].first(), QStringLiteral("3"));

    // The name search with an apostrophe, as the register's name field holds it.
    const std::optional<QString> shown = SearchCondition({QString(), QStringLiteral("'Нил"), true});
    ASSERT_TRUE(shown.has_value());
    ExportOptions options;
    options.where = *shown;
    const ExportOutcome outcome = ExportProtocols(folder_, target, options);
    ASSERT_TRUE(outcome.ok()) << outcome.message.toStdString();
    // outcome.rows counts the exported rows.
    EXPECT_EQ(outcome.rows, 1);
    rows = ReadWithPython(kReadCsv, target, QStringLiteral("utf-8-sig"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].at(1), QStringLiteral("О'Нил Мария"));
}

TEST_P(ExportTest, RefusedOrFailedExportsLeaveNoFileAndAnEarlierOneAsItWas) {
    const QString earlier = out_ + QStringLiteral("/old.csv");
    testfiles::WriteFile(earlier, "earlier export\n");
    const struct {
        const char* what;
        QString target;
        QStringList options;
        int code;
        const char* err;
    } cases[] = {
        {"two statements", earlier, {"--where", "code=1; delete from main"}, 1, "не может содержать «;»"},
        {"a condition the engine refuses", earlier, {"--where", "no_such_column = 1"}, 1, "no_such_column"},
        {"an unknown format", out_ + "/x.ods", {}, 1, "не поддерживается"},
        {"an unknown encoding", earlier, {"--encoding", "koi8-r"}, 2, "unknown encoding"},
        {"an unknown option", earlier, {"--labels"}, 2, "unknown option"},
        {"a folder that is not there", out_ + "/missing/x.csv", {}, 1, "Не удается создать файл"},
    };
    // Each case runs against a folder holding only old.csv and must leave exactly that file with
    // its contents. Exit 1 is for what the export refuses or fails on, 2 for an unknown option or
    // encoding.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CliRun r = Export(c.target, c.options);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.err))) << r.err.toStdString();
        EXPECT_EQ(FilesHere(), QStringList{"old.csv"});
        EXPECT_EQ(testfiles::ReadFile(earlier), QByteArray("earlier export\n"));
    }
    // The semicolon of a quoted text is no separator.
    EXPECT_EQ(Export(earlier, {QStringLiteral("--where"), QStringLiteral("fio <> ';'")}).code, 0);
    // An unknown kind is a failure, code 1.
    EXPECT_EQ(RunCli({QStringLiteral("--data-root"), root_, QStringLiteral("export"), QStringLiteral("Нет такого"),
                      earlier}).code, 1);
}

TEST_P(ExportTest, ACancelledExportLeavesNoFile) {
    // The rows are added inside one batch and committed once.
    TFolderDB db(folder_);
    {
        // Rows, not protocols made one by one: each of those would wait for the disk twice.
        const QStringList numberFields = NumberFields(folder_);
        // NumberFields shapes each NewProtocolStatement; the numbers run from 100 to 1099.
        TBatch batch(folder_);
        for (int i = 0; i < 1000; ++i) db.Execute(NewProtocolStatement(100 + i, QStringLiteral("Больной"), numberFields));
        batch.Commit();
    }
    for (const QString& name : {QStringLiteral("big.csv"), QStringLiteral("big.xlsx")}) {
        // The callback returns whether to go on. With stopAt 0 the first report, at 0 rows,
        // cancels; with 512 the export goes on until the report at 512. total is the 4 rows from
        // SetUp plus the 1000 added.
        for (const qint64 stopAt : {0, 512}) {
            SCOPED_TRACE((name + u' ' + QString::number(stopAt)).toStdString());
            qint64 told = -1;
            const ExportOutcome outcome =
                ExportProtocols(folder_, out_ + u'/' + name, {}, [&](qint64 done, qint64 total) {
                    EXPECT_EQ(total, 1004);
                    told = done;
                    return done < stopAt;
                });
            EXPECT_EQ(outcome.kind, ExportOutcome::Kind::Cancelled);
            // told equals stopAt, so the report that cancelled was the last one made.
            EXPECT_EQ(told, stopAt);
            // Neither the target nor a temporary file is left.
            EXPECT_EQ(FilesHere(), QStringList{});
        }
    }
}

const char* const kReadXlsx = R"PY(
import json, sys, openpyxl
from openpyxl.utils.escape import unescape
sheet = openpyxl.load_workbook(sys.argv[1], read_only=True).active
# This openpyxl leaves the workbook's _xHHHH_ escapes of control characters (a carriage
# return) as they are written; Excel and LibreOffice decode them.
def text(v):
    if v is None: return ''
    if isinstance(v, float) and v.is_integer(): return str(int(v))
    return unescape(v) if isinstance(v, str) else str(v)
print(json.dumps([[text(v) for v in row] for row in sheet.iter_rows(values_only=True)], ensure_ascii=False))
)PY";

TEST_P(ExportTest, TheWorkbookReadByOpenpyxlHoldsTheSameValuesUnderTheLabels) {
    QProcess probe;
    probe.start(kPython, {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
    // Skipped when openpyxl cannot be imported.
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0) GTEST_SKIP() << "python3-openpyxl is not installed";
    for (const bool codes : {false, true}) {
        const QString target = out_ + QStringLiteral("/осмотр.xlsx");
        const CliRun r = Export(target, codes ? QStringList{QStringLiteral("--codes")} : QStringList{});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        const std::vector<QStringList> rows = ReadWithPython(kReadXlsx, target);
        ASSERT_EQ(rows.size(), kRows.size() + 1);
        // The workbook's header row carries labels, № and Ф.И.О. for code and fio and each field's
        // Descript, where the CSV has field names.
        EXPECT_EQ(rows[0], (QStringList{"№", "Ф.И.О.", "Заметка врача, 'особая'", "Температура тела, °C", "Пульс",
                                        "Отёки", "Состояние", "Число узлов"}));
        for (size_t i = 0; i < kRows.size(); ++i)
            EXPECT_EQ(rows[i + 1], Expected(kRows[i], codes));
        // An xlsx export writes the workbook only.
        EXPECT_EQ(FilesHere(), QStringList{"осмотр.xlsx"});
    }
}

// PSPP (like SPSS) reads a delimited file line by line and cannot take a quoted line break, so
// the rows here are those without one.
TEST_P(ExportTest, PsppReadsTheDataWithItsVariableAndValueLabels) {
    if (!QFile::exists(QStringLiteral("/usr/bin/pspp"))) GTEST_SKIP() << "pspp is not installed";
    // Row 1's note loses its line break so PSPP can read it; row 3, whose note starts with one, is
    // left out by --where below.
    TFolderDB(folder_).Execute(QStringLiteral("update main set note = 'a;b,c \"q\"' where code=1"));
    for (const QString& encoding : {QStringLiteral("utf-8"), QStringLiteral("cp1251")}) {
        SCOPED_TRACE(encoding.toStdString());
        const CliRun r = Export(out_ + QStringLiteral("/осмотр.csv"),
                                {QStringLiteral("--codes"), QStringLiteral("--encoding"), encoding,
                                 QStringLiteral("--where"), QStringLiteral("code <> 3")});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        // show.sps includes the generated syntax, which reads the data, then prints the dictionary
        // with its labels and lists the cases.
        testfiles::WriteFile(out_ + QStringLiteral("/show.sps"),
                             "INSERT FILE='осмотр.sps'.\nDISPLAY DICTIONARY.\nLIST.\n");
        QProcess pspp;
        pspp.setWorkingDirectory(out_);
        // Text output 200 characters wide goes to stdout, so the dictionary and case list can be
        // searched.
        pspp.start(QStringLiteral("/usr/bin/pspp"), {QStringLiteral("-O"), QStringLiteral("format=txt"), QStringLiteral("-O"), QStringLiteral("width=200"),
                                                      QStringLiteral("-o"), QStringLiteral("-"), QStringLiteral("show.sps")});
        ASSERT_TRUE(pspp.waitForFinished(60000));
        // In the listed cases PSPP shows a missing value as "."; an empty cell, a state of 0 and
        // 99999999 all appear that way.
        const QString shown = QString::fromUtf8(pspp.readAllStandardOutput());
        EXPECT_EQ(pspp.exitCode(), 0) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("warning"), Qt::CaseInsensitive)) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("error"), Qt::CaseInsensitive)) << shown.toStdString();
        // Variable and value labels must survive the syntax's quoting of apostrophes, double
        // quotes and semicolons.
        for (const char* label : {"Температура тела, °C", "Заметка врача, 'особая'", "Отёки", "лёгкое",
                                  "O'Brien; \"тяжёлое\"", "крайне тяжёлое"})
            EXPECT_TRUE(shown.contains(QString::fromUtf8(label))) << label << "\n" << shown.toStdString();
        // The cases as LIST shows them: every column of the row in its place.
        for (const char* row : {"|   1|О'Нил Мария|a;b,c \"q\"|36.600000|-5.000000|   1|   20|    3|",
                                "|   2|Ёлкина €   |         |        .|  .000000|   0|    .|    .|",
                                "|   4|Петров     |         |        .|        .|   0|    .|    0|"})
            EXPECT_TRUE(shown.contains(QString::fromUtf8(row))) << row << "\n" << shown.toStdString();
        // show.sps is removed before the next encoding writes it again.
        QFile::remove(out_ + QStringLiteral("/show.sps"));
    }
}

}  // namespace
