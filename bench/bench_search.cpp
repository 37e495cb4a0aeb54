// The register search as the user waits for it: from the search timer firing to the grid's
// model holding the rows, on 100,000 protocols, against the bare statement run through the
// engine in the same run (the search adds the model's reset and the view's bookkeeping).
#include "BenchUtil.h"
#include "SilentDialogs.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>

#include "store/MainTable.h"
#include "forms/ProgramEnvironment.h"
#include "forms/ProgramWindows.h"
#include "forms/RegisterModel.h"
#include "store/TFolderDB.h"
#include "forms/TMain.h"
#include "forms/UserDialogs.h"
#include "ui_TMain.h"

namespace {

// Number of protocols made in the kind. The cases below expect all of them from the unfiltered
// list and a tenth of them from the name fragment.
constexpr int kProtocols = 100000;

// Row `code` gets surname `code % 10`, so each surname is on exactly a tenth of the rows. Петрова
// (index 1) is on codes 1, 11, 21 and so on, 10,000 rows in all, and no other surname contains it.
const char* kSurnames[] = {"Иванова", "Петрова", "Сидорова", "Кузнецова", "Смирнова",
                           "Попова", "Васильева", "Новикова", "Морозова", "Волкова"};


// Builds the kind the search runs on: a description with two fields, the main table, and the
// 100,000 protocols, all inside one batch.
void MakeKind(const QString& folder) {
    QDir().mkpath(folder);
    TFolderDB db(folder);
    db.Execute("create table dbdescription (Fieldname char(10), Fieldtype char(10), Descript char(100), "
               "FieldMin double, FieldMax double, FieldFile char(20))");
    db.Execute("insert into dbdescription values ('temp', 'double', 'Температура', 34, 43, '')");
    db.Execute("insert into dbdescription values ('note', 'string', 'Примечание', 0, 0, '')");
    bool created = false;
    CreateMainTable(folder, created);
    TBatch batch(folder);
    // 500 rows per insert statement means 200 statements. The inner loop's `code <= kProtocols`
    // bound keeps the last chunk from running past the end.
    constexpr int kChunk = 500;
    for (int first = 1; first <= kProtocols; first += kChunk) {
        QStringList rows;
        for (int code = first; code < first + kChunk && code <= kProtocols; ++code)
            rows << QStringLiteral("(%1, '%2 %3', 99999999)").arg(code).arg(QString::fromUtf8(kSurnames[code % 10])).arg(code);
        db.Execute("insert into main (code, fio, temp) values " + rows.join(", "));
    }
    batch.Commit();
}

}  // namespace

int main(int argc, char* argv[]) {
    // Falls back to the offscreen platform so the window can be built without a display. A
    // platform set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    ProgramEnvironment env;
    env.DataRoot = dir.path() + "/";
    env.KindSubfolder = "db/00000001";
    // The kind has to exist on disk before TMain opens it.
    MakeKind(env.KindFolder());

    SilentDialogs dialogs;
    ProgramWindows windows;
    TMain main(env, windows, dialogs);
    if (!main.OpenKind()) return 1;
    QLineEdit& number = *main.Controls().DHNum_TXT;
    QLineEdit& name = *main.Controls().Fam_TXT;
    RegisterModel& model = main.GridModel();
    // A second handle on the same folder runs the bare statements, apart from the window.
    TFolderDB db(env.KindFolder());
    TMyQuerySlot bare;

    struct Case {
        const char* what;
        const char* number;
        const char* name;
        const char* sql;
        int rows;
    };
    const Case cases[] = {
        {"list all, 100000 rows", "", "", "select code, fio from main order by code desc", kProtocols},
        {"name fragment, 10000 rows", "", "Петрова",
         "select code, fio from main where fio like '%Петрова%' order by code desc", kProtocols / 10},
        {"number, 1 row", "54321", "", "select code, fio from main where code=54321 order by code desc", 1},
    };
    for (const Case& c : cases) {
        // Both fields are set on every case, so an empty value clears the previous case's filter.
        number.setText(QString::fromUtf8(c.number));
        name.setText(QString::fromUtf8(c.name));
        // The one-row lookup is fast, so it is given 50 calls; the cases with many rows get 1.
        const int calls = c.rows > 1 ? 1 : 50;
        const double ours = MedianNanos(7, calls, [&](int) {
            main.Filter_TMRTimer();
            // A wrong row count is reported but does not stop the measurement.
            if (model.rowCount() != c.rows) std::fprintf(stderr, "%s: %d rows\n", c.what, model.rowCount());
        });
        const double reference = MedianNanos(7, calls, [&](int) {
            db.OpenQuery(QString::fromUtf8(c.sql), bare, false);
            if (bare->Query->RecordCount() != c.rows) std::fprintf(stderr, "%s: bare %d rows\n", c.what, bare->Query->RecordCount());
        });
        PrintRatio((std::string("search to grid: ") + c.what).c_str(), ours, reference, 1.5);
    }
    return 0;
}
