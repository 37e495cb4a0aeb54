// Opening a protocol as the entry window does (description from the catalogue, parse,
// reference counts, record, lists), against the same engine work run alone in the same run
// (the catalogue's rows read through the table cursor, and the SQL statements), for a kind of
// 300 fields and one of 3,000.
#include "BenchUtil.h"
#include "store/FieldCatalogue.h"
#include "store/TFolderDB.h"
#include "binding/EntryList.h"
#include "binding/EntryLists.h"
#include "binding/LoadRecord.h"
#include "binding/References.h"
#include "description/BuildDescription.h"
#include "description/ParseDescription.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <ctime>
#include <cstdio>
#include <memory>

namespace {

// A main table holds at most 255 fields: code, fio and the first 253 catalogue columns. The
// catalogue rows after those have no column, and loading leaves them without value.
constexpr int kMainColumns = 253;
constexpr int kReferenceRows = 10;
constexpr int kProtocol = 7;

struct Field {
    QString name, type, column;
};

// Every fifth field is an "enum" with a reference table of its own; the others cycle through
// the remaining type words.
Field FieldAt(int i) {
    const QString name = QStringLiteral("f%1").arg(i);
    switch (i % 5) {
        case 0: return {name, "enum", "integer"};
        case 1: return {name, "double", "double"};
        case 2: return {name, "string", "char(100)"};
        case 3: return {name, "bool", "integer"};
        default: return {name, "ordinal", "integer"};
    }
}

QString CellOf(const Field& f, int i) {
    if (f.type == "enum") return QString::number(i % (kReferenceRows + 1));
    if (f.type == "double") return i % 3 ? QStringLiteral("%1.5").arg(i) : QStringLiteral("99999999");
    if (f.type == "string") return i % 2 ? QStringLiteral("'текст %1'").arg(i) : QStringLiteral("''");
    if (f.type == "bool") return QString::number(i % 2);
    return QString::number(i % 4 ? i : 99999999);
}

struct Kind {
    QTemporaryDir dir;
    QString folder;
    int fields = 0;
    QStringList statements;  // what opening sends to the engine: reference counts, the record

    explicit Kind(int n) : fields(n) {
        folder = dir.path();
        TFolderDB db(folder);
        TBatch batch(folder);
        db.Execute("create table dbdescription (Fieldname char(10), Fieldtype char(10), "
                   "Descript char(100), FieldMin double, FieldMax double, FieldFile char(20))");
        QString create = "create table main (code integer, fio char(100)";
        QString names = "code, fio", values = QStringLiteral("%1, 'Иванова'").arg(kProtocol);
        for (int i = 0; i < n; ++i) {
            const Field f = FieldAt(i);
            const QString file = f.type == "enum" ? QStringLiteral("r%1").arg(i) : QString();
            db.Execute(QStringLiteral("insert into dbdescription values ('%1', '%2', 'Поле номер %3', "
                                      "0, 300, '%4')")
                           .arg(f.name, f.type)
                           .arg(i)
                           .arg(file));
            if (!file.isEmpty()) {
                db.Execute("create table " + file + " (code integer, name char(40))");
                for (int r = 1; r <= kReferenceRows; ++r)
                    db.Execute(QStringLiteral("insert into %1 values (%2, 'Вариант %2')").arg(file).arg(r));
                statements << "select code from " + file;
            }
            if (i < kMainColumns) {
                create += ", " + f.name + " " + f.column;
                names += ", " + f.name;
                values += ", " + CellOf(f, i);
            }
        }
        db.Execute(create + ")");
        db.Execute("insert into main (code, fio) values (1, 'Другой')");
        db.Execute("insert into main (" + names + ") values (" + values + ")");
        batch.Commit();
        statements << QStringLiteral("select * from main where code=%1").arg(kProtocol);
    }
};

struct Lists {
    MemoryEntryList entered, current, next;
    MemoryShown frame;
    EntryLists lists{entered, current, next, &frame};
};

// The engine's part of generating the description: the catalogue's rows, each field as text.
void CatalogueWalk(const QString& folder) {
    FieldCatalogue fields(folder);
    TDbTable& catalogue = fields.Table();
    qsizetype size = 0;
    for (catalogue.First(); !catalogue.Eof(); catalogue.Next())
        for (int f = 0; f < catalogue.FieldCount(); ++f) size += catalogue.Fields(f).AsString().size();
    if (size == 0) std::abort();
}

// One opening, up to the lists the window shows. The tree is released when the window closes,
// not while it opens, so it is handed back to be released outside the measured time.
std::unique_ptr<TNvDescriptor> OpenOnce(Kind& kind, TFolderDB& db, const InputTypeRegistry& registry) {
    Lists l;
    TMyQuerySlot refQuery;
    QStringList lines;
    BuildDescription(kind.folder, lines);
    auto tree = std::make_unique<TNvDescriptor>();
    ParseDescription(*tree, lines);
    LoadReferences(db, *tree, refQuery);
    LoadRecord(db, *tree, kProtocol);
    BuildLists(registry, *tree, tree->First(), l.lists);
    if (l.current.RowCount() != kind.fields + 2) std::abort();  // heading, Ф.И.О., fields
    return tree;
}

double MedianOf(int rounds, const std::function<void()>& fn) {
    std::vector<double> v;
    for (int r = 0; r < rounds; ++r) v.push_back(CpuNanos(fn));
    return Median(v);
}

// Median times of an opening and of the engine's work alone (the catalogue walk and the
// statements), taken in turns so that a noisy moment on the machine weighs on both alike.
struct Timing {
    double open = 0;
    double engine = 0;
    double statements = 0;  // the SQL statements without the catalogue walk
};

Timing Measure(Kind& kind, int rounds) {
    const InputTypeRegistry registry;
    TFolderDB db(kind.folder);
    std::vector<double> open, engine, statements;
    for (int r = 0; r < rounds; ++r) {
        std::unique_ptr<TNvDescriptor> tree;
        open.push_back(CpuNanos([&] { tree = OpenOnce(kind, db, registry); }));
        const double walk = CpuNanos([&] { CatalogueWalk(kind.folder); });
        statements.push_back(CpuNanos([&] {
            TMyQuerySlot slot;
            for (const QString& sql : kind.statements) db.OpenQuery(sql, slot, false);
        }));
        engine.push_back(walk + statements.back());
        tree.reset();  // as the window closes, before the next opening
    }
    return {Median(open), Median(engine), Median(statements)};
}

// Where an opening's time goes, step by step.
void PrintSteps(Kind& kind, int rounds) {
    const InputTypeRegistry registry;
    TFolderDB db(kind.folder);
    QStringList lines;
    const double build = MedianOf(rounds, [&] { BuildDescription(kind.folder, lines); });
    const double parse = MedianOf(rounds, [&] {
        TNvDescriptor tree;
        ParseDescription(tree, lines);
    });
    TNvDescriptor tree;
    ParseDescription(tree, lines);
    TMyQuerySlot refQuery;
    const double refs = MedianOf(rounds, [&] { LoadReferences(db, tree, refQuery); });
    const double record = MedianOf(rounds, [&] { LoadRecord(db, tree, kProtocol); });
    Lists l;
    const double lists = MedianOf(rounds, [&] {
        BuildLists(registry, tree, tree.First(), l.lists);
    });
    const double walk = MedianOf(rounds, [&] { CatalogueWalk(kind.folder); });
    std::printf("   steps: description %.0f us (catalogue walk %.0f us), parse %.0f us, "
                "references %.0f us, record %.0f us, lists %.0f us\n",
                build / 1000, walk / 1000, parse / 1000, refs / 1000, record / 1000, lists / 1000);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf("Opening a protocol against its engine work alone, same run\n");
    Kind small(300), large(3000);
    Measure(small, 2);  // warms both folders' sessions and the page cache
    Measure(large, 2);
    // Rounds of both kinds in turns: the growth ratios come from openings taken close together.
    std::vector<Timing> smalls, larges;
    std::vector<double> growth, ownGrowth, engineGrowth;
    for (int r = 0; r < 5; ++r) {
        const Timing a = Measure(small, 5), b = Measure(large, 3);
        smalls.push_back(a);
        larges.push_back(b);
        growth.push_back(b.open / a.open);
        ownGrowth.push_back((b.open - b.engine) / (a.open - a.engine));
        engineGrowth.push_back(b.engine / a.engine);
    }
    for (auto [kind, timings] : {std::pair{&small, &smalls}, std::pair{&large, &larges}}) {
        auto median = [&](double Timing::*part) {
            std::vector<double> v;
            for (const Timing& t : *timings) v.push_back(t.*part);
            return Median(v);
        };
        std::printf("-- %d fields (%d statements)\n", kind->fields, int(kind->statements.size()));
        PrintRatio("open against its engine work alone", median(&Timing::open),
                   median(&Timing::engine), 2.0);
        std::printf("   (the SQL statements alone: %.0f us, ratio %.2f)\n",
                    median(&Timing::statements) / 1000,
                    median(&Timing::open) / median(&Timing::statements));
        PrintSteps(*kind, kind == &small ? 9 : 5);
    }
    std::printf("-- growth\n");
    const double ratio = Median(growth);
    std::printf("%-52s ratio %5.2f  (target <= 12.00) %s\n", "open, 3,000 fields against 300",
                ratio, ratio <= 12.0 ? "ok" : "MISSED");
    // The parts apart: what the binding adds to the engine's work, and that work alone, whose
    // statements grow tenfold here (600 reference tables against 60).
    std::printf("   (beyond the engine's work %.2f; the engine's work alone %.2f)\n",
                Median(ownGrowth), Median(engineGrowth));
    return 0;
}
