// velmora-demo DATA_ROOT PACKAGE...: a data root to show the program on. Installs the packages
// and gives each kind a few dozen protocols with realistic names and some values, made the way
// the new-protocol dialog makes them.
#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

#include "store/sql/EngineError.h"
#include "catalog/DataRoot.h"
#include "catalog/Install.h"
#include "catalog/Kinds.h"
#include "store/MainTable.h"
#include "catalog/NewProtocol.h"
#include "store/FieldCatalogue.h"
#include "store/TFolderDB.h"

namespace {

// The sample protocols are made by this program, not by a person at a workstation.
const JournalAuthor kDemoAuthor{QStringLiteral("velmora-demo"), QStringLiteral("demo")};

// 24 surnames, 13 names and 10 patronymics. Main picks them with `r % 24`, `(r / 24) % 13` and `(r
// / 312) % 10`; since 312 = 24 × 13, each pick draws on a different part of `r`.
const char* const kSurnames[] = {"Иванова", "Петрова", "Смирнова", "Кузнецова", "Попова", "Соколова",
                                 "Лебедева", "Козлова", "Новикова", "Морозова", "Волкова", "Соловьева",
                                 "Васильева", "Зайцева", "Павлова", "Семенова", "Голубева", "Виноградова",
                                 "Богданова", "Воробьева", "Федорова", "Михайлова", "Беляева", "Тарасова"};
const char* const kNames[] = {"Анна", "Мария", "Елена", "Ольга", "Татьяна", "Наталья", "Ирина",
                              "Светлана", "Екатерина", "Юлия", "Галина", "Людмила", "Дарья"};
const char* const kPatronymics[] = {"Ивановна", "Петровна", "Сергеевна", "Александровна", "Николаевна",
                                    "Викторовна", "Андреевна", "Михайловна", "Владимировна", "Юрьевна"};

struct Field {
    QString name, type;
    int min = 0, max = 0;
};

// Reads every row of the kind's field catalogue. FieldMin and FieldMax are read as integers
// because FillSome only draws whole numbers.
QList<Field> Catalogue(const QString& folder) {
    FieldCatalogue catalogue(folder);
    TDbTable& table = catalogue.Table();
    QList<Field> fields;
    for (table.First(); !table.Eof(); table.Next())
        fields.append({table.FieldByName(QStringLiteral("Fieldname")).AsString(),
                       table.FieldByName(QStringLiteral("Fieldtype")).AsString(),
                       table.FieldByName(QStringLiteral("FieldMin")).AsInteger(),
                       table.FieldByName(QStringLiteral("FieldMax")).AsInteger()});
    return fields;
}

// Some values for a protocol, so that opened protocols are not all empty.
void FillSome(TFolderDB& db, const QList<Field>& fields, int number, unsigned& seed) {
    QStringList sets;
    for (const Field& f : fields) {
        // The generator steps for every field, skipped ones included. Each field therefore moves
        // `seed` by one step no matter what is chosen, and the caller's `seed` carries on from
        // protocol to protocol.
        seed = seed * 1103515245u + 12345u;
        const unsigned r = seed >> 16;
        // About a third of the fields are left empty.
        if (r % 3 == 0) continue;
        if (IsNumberTypeWord(f.type) && f.max > f.min) {
            // Around the middle of the range, where most real values lie.
            const int middle = (f.min + f.max) / 2, spread = (f.max - f.min) / 8;
            // With min 34 and max 43, middle is 38 and spread is 1, so the value is 37, 38 or 39.
            // A range narrower than 8 gives a spread of 0 and always the middle. Number fields
            // with max ≤ min, and types other than number, bool and enum, get no value.
            sets << f.name + QStringLiteral("=") + QString::number(middle - spread + int(r % unsigned(2 * spread + 1)));
        }
        else if (f.type == u"bool")
            sets << f.name + QStringLiteral("=") + QString::number(r % 2);
        else if (f.type == u"enum")
            sets << f.name + QStringLiteral("=") + QString::number(1 + r % 3);
    }
    // No statement is run when every field was skipped.
    if (!sets.isEmpty())
        db.Execute(QStringLiteral("update main set ") + sets.join(QStringLiteral(", ")) +
                   QStringLiteral(" where code=") + QString::number(number));
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    QTextStream err(stderr);
    // At least one package is required; without one the program prints usage and exits with 2.
    if (args.size() < 3) {
        err << "usage: velmora-demo DATA_ROOT PACKAGE...\n";
        return 2;
    }
    // An absolute root, resolved as the program resolves --data-root.
    const QString root = ResolveDataRoot(args.at(1), QProcessEnvironment::systemEnvironment());
    bool allInstalled = true;
    try {
        EnsureCatalogue(root);
        for (const QString& package : args.mid(2)) {
            const InstallOutcome outcome = InstallPackage(root, package);
            // An already installed package counts as success, so running again on the same root
            // goes on. A failure is reported and makes the exit code 1, but the remaining packages
            // are still installed and protocols are still made.
            if (outcome.ok() || outcome.result == InstallResult::AlreadyInstalled) continue;
            err << package << ": " << outcome.message << " " << outcome.detail << "\n";
            allInstalled = false;
        }
        const KindList kinds = LoadKinds(root);
        // A fixed seed makes the same names and values on every run with the same packages.
        unsigned seed = 20240501;
        for (qsizetype k = 0; k < kinds.size(); ++k) {
            const QString folder = KindFolderPath(root, kinds.folders.at(k));
            bool created = false;
            CreateMainTable(folder, created);
            TFolderDB db(folder);
            const QList<Field> fields = Catalogue(folder);
            // The first kind gets 24 protocols and each next one 13 more: 24, 37, 50, and so on.
            const int count = 24 + int(k) * 13;
            // All of a kind's protocols and their values are committed together.
            TBatch batch(folder);
            for (int i = 0; i < count; ++i) {
                seed = seed * 1103515245u + 12345u;
                // Names use `seed >> 8`, while FillSome uses `seed >> 16`.
                const unsigned r = seed >> 8;
                const QString name = QStringLiteral("%1 %2 %3").arg(QString::fromUtf8(kSurnames[r % 24]),
                                                                   QString::fromUtf8(kNames[(r / 24) % 13]),
                                                                   QString::fromUtf8(kPatronymics[(r / 312) % 10]));
                // The number CreateProtocol returns is the row FillSome updates.
                const int number = CreateProtocol(db, NextProtocolNumber(db), name, kDemoAuthor);
                FillSome(db, fields, number, seed);
            }
            batch.Commit();
        }
    } catch (const EngineError& e) {
        err << e.message() << "\n";
        return 1;
    } catch (const std::exception& e) {
        err << e.what() << "\n";
        return 1;
    }
    return allInstalled ? 0 : 1;
}
