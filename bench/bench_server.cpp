// A kind on a PostgreSQL server against the same kind in a folder, through the two sessions
// the program's statements run on, in one run: a value commit, opening a protocol of 300
// fields, the register's search on 100,000 protocols; then 4 clients committing values to the
// server at once against one client alone (throughput). The server is VELMORA_BENCH_PG or
// VELMORA_TEST_PG, an address as --data-root takes it (scripts/pg-cluster start DIR makes a
// throwaway one); the benchmark makes its schemas there and drops them again.
#include "BenchUtil.h"
#include "catalog/RegisterSearch.h"
#include "store/ServerSession.h"
#include "store/ServerTables.h"
#include "store/TFolderDB.h"
#include "store/pg/PgConnection.h"
#include "store/sql/FolderSession.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

constexpr int kFields = 300;
constexpr int kOpenProtocols = 2000;
constexpr int kSearchProtocols = 100000;
const char* const kSurnames[] = {"Иванова", "Петров", "Сидорова", "Кузнецов", "Смирнова", "Попов"};

// 300 fields, more than one DBF table holds (255): half in main, half in a second table, as a
// description spreads such a kind over its tables.
void MakeWideKind(const QString& folder) {
    TFolderDB db(folder);
    for (const QString& table : {QStringLiteral("main"), QStringLiteral("more")}) {
        QString create = QStringLiteral("create table %1 (code integer, fio char(100)").arg(table);
        for (int f = 0; f < kFields / 2; ++f)
            create += QStringLiteral(", f%1 %2").arg(f).arg(f % 3 == 0 ? "double" : f % 3 == 1 ? "integer" : "char(40)");
        db.Execute(create + u')');
        TBatch batch(folder);
        for (int p = 1; p <= kOpenProtocols; ++p)
            db.Execute(QStringLiteral("insert into %3 (code, fio, f0, f1, f2) values (%1, '%2 %1', 36.6, 72, 'жалоб нет')")
                           .arg(p)
                           .arg(QString::fromUtf8(kSurnames[p % 6]), table));
        batch.Commit();
    }
}

void MakeLongKind(const QString& folder) {
    TFolderDB db(folder);
    db.Execute(QStringLiteral("create table main (code integer, fio char(100), f0 double, f1 char(40))"));
    TBatch batch(folder);
    for (int p = 1; p <= kSearchProtocols; ++p)
        db.Execute(QStringLiteral("insert into main (code, fio) values (%1, '%2 %3')")
                       .arg(p)
                       .arg(QString::fromUtf8(kSurnames[p % 6]))
                       .arg(p * 7919 % 100003));
    batch.Commit();
}

void CopyToServer(PgConnection& server, const QString& schema, const QString& folder, const QStringList& tables) {
    PgTransaction transaction(server);
    server.Execute(QStringLiteral("drop schema if exists %1 cascade").arg(PgConnection::Name(schema)));
    server.Execute(QStringLiteral("drop schema if exists %1 cascade").arg(PgConnection::Name(LiveSchema(schema))));
    server.Execute(QStringLiteral("create schema ") + PgConnection::Name(schema));
    for (const QString& table : tables) CopyTableToServer(server, schema, table, folder + u'/' + table + QStringLiteral(".dbf"));
    transaction.Commit();
    for (const QString& table : tables)
        server.Execute(QStringLiteral("analyze %1.%2").arg(PgConnection::Name(schema), PgConnection::Name(table)));
}

// Value commits per second of `clients` connections at once, each on protocols of its own.
double CommitsPerSecond(const QString& address, const QString& schema, int clients) {
    std::atomic<int> done{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            ServerSession session(address, schema);
            for (int n = 0; !stop; ++n) {
                session.Execute(QStringLiteral("update main set f2='клиент %1, %2' where code=%3")
                                    .arg(c)
                                    .arg(n)
                                    .arg(1 + c * 100 + n % 100));
                ++done;
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // all connected and running
    const int before = done;
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const int counted = done - before;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stop = true;
    for (std::thread& t : threads) t.join();
    return counted / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString address = qEnvironmentVariable("VELMORA_BENCH_PG");
    if (address.isEmpty()) address = qEnvironmentVariable("VELMORA_TEST_PG");
    if (address.isEmpty()) {
        std::printf("bench_server: set VELMORA_BENCH_PG to a server (scripts/pg-cluster start DIR makes one)\n");
        return 2;
    }
    QTemporaryDir wide, longer;
    MakeWideKind(wide.path());
    MakeLongKind(longer.path());
    PgConnection server(address);
    const QString wideSchema = QStringLiteral("bench_wide"), longSchema = QStringLiteral("bench_long");
    CopyToServer(server, wideSchema, wide.path(), {QStringLiteral("main"), QStringLiteral("more")});
    CopyToServer(server, longSchema, longer.path(), {QStringLiteral("main")});

    const std::shared_ptr<FolderSession> wideFolder = FolderSession::For(wide.path());
    const std::shared_ptr<FolderSession> longFolder = FolderSession::For(longer.path());
    ServerSession wideServer(address, wideSchema), longServer(address, longSchema);

    int n = 0;
    const auto commit = [&](auto& session) {
        ++n;
        session.Execute(QStringLiteral("update main set f2='жалобы на кашель, день %1' where code=%2")
                            .arg(n)
                            .arg(1 + n * 7 % kOpenProtocols));
    };
    PairedNanos t = WallInTurns(15, 20, [&] { commit(wideServer); }, [&] { commit(*wideFolder); });
    PrintRatio("value commit, server vs folder", t.ours, t.ref, 3.0);

    const auto open = [&](auto& session) {  // a protocol's row of each of its tables
        ++n;
        for (const char* table : {"main", "more"})
            session.Query(QStringLiteral("select * from %1 where code=%2").arg(QLatin1String(table)).arg(1 + n * 13 % kOpenProtocols));
    };
    t = WallInTurns(15, 20, [&] { open(wideServer); }, [&] { open(*wideFolder); });
    PrintRatio("open a protocol of 300 fields, server vs folder", t.ours, t.ref, 2.0);

    const QString search = *SearchStatement({QString(), QStringLiteral("ова 1"), true});
    t = WallInTurns(7, 2, [&] { longServer.Query(search); }, [&] { longFolder->Query(search); });
    PrintRatio("register search on 100,000 protocols, server vs folder", t.ours, t.ref, 2.0);

    const double one = CommitsPerSecond(address, wideSchema, 1);
    const double four = CommitsPerSecond(address, wideSchema, 4);
    std::printf("%-52s 4 clients %8.0f/s  1 client %8.0f/s  ratio %5.2f\n", "value commits per second on the server",
                four, one, four / one);

    for (const QString& schema : {wideSchema, longSchema})
        for (const QString& s : {LiveSchema(schema), schema})
            server.Execute(QStringLiteral("drop schema if exists %1 cascade").arg(PgConnection::Name(s)));
    return 0;
}
