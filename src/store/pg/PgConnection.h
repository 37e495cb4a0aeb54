#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

struct pg_conn;
struct pg_result;

// One value as the server writes it in text; nothing for NULL.
using PgValue = std::optional<QString>;
using PgRow = std::vector<PgValue>;

// What a statement returned: its columns with their server types (OIDs), the rows in text,
// and how many rows it changed.
struct PgResult {
    QStringList columns;
    std::vector<unsigned> types;
    std::vector<PgRow> rows;
    int changes = 0;
};

// One connection to a PostgreSQL server, in UTF-8. Every failure throws EngineError with the
// server's own words and the address as ShownAddress shows it. A connection the server lost
// (it was restarted, the network broke) fails the statement that finds it lost; the next
// statement makes it anew when the server answers again.
class PgConnection {
public:
    // Connects to "postgresql://user@host:port/dbname"; waits 10 seconds at most unless the
    // address says otherwise.
    explicit PgConnection(const QString& address);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // One statement, its parameters $1, $2, ... given as texts.
    PgResult Run(const QString& sql, const std::vector<PgValue>& parameters = {});
    // The rows it returns.
    std::vector<PgRow> Query(const QString& sql, const std::vector<PgValue>& parameters = {}) {
        return Run(sql, parameters).rows;
    }
    void Execute(const QString& sql, const std::vector<PgValue>& parameters = {}) { Query(sql, parameters); }

    // As Run, through a plan the server made once for this text and keeps: for statements run
    // again and again with other values. At most a few hundred texts are kept; others run as
    // Run runs them.
    PgResult RunPrepared(const QString& sql, const std::vector<PgValue>& parameters);
    // Forgets the kept plans: after tables or views changed shape.
    void ForgetPrepared();

    // Runs "copy ... from stdin" (text format) and sends it the rows nextRow fills in until it
    // returns false.
    void CopyIn(const QString& copyStatement, const std::function<bool(PgRow&)>& nextRow);

    // Runs a setting (SET ...) now, and again whenever the connection is made anew.
    void Keep(const QString& setting);

    // A transaction. While one is open a lost connection is not made anew: the statements
    // after the loss fail too, rather than run on their own outside it, until Rollback.
    void Begin();
    void Commit();
    // Takes the transaction back (the server already did if the connection was lost).
    void Rollback();

    // An identifier as a statement names it: quoted, so that letter case and digits stay.
    static QString Name(const QString& identifier);

private:
    [[noreturn]] void Fail(const QString& what) const;
    PgResult Collect(pg_result* result);
    void Prepare();
    // Makes a lost connection anew, once, before a statement; throws when the server does
    // not answer.
    void Reconnect();

    QHash<QString, QByteArray> prepared_;  // statement text -> the server's name for its plan
    QStringList settings_;
    bool inTransaction_ = false;
    pg_conn* conn_ = nullptr;
    QString shownAddress_;
};

// A transaction on a connection (Begin, Commit, Rollback), taken back unless committed.
class PgTransaction {
public:
    explicit PgTransaction(PgConnection& connection);
    ~PgTransaction();
    PgTransaction(const PgTransaction&) = delete;
    PgTransaction& operator=(const PgTransaction&) = delete;
    void Commit();

private:
    PgConnection& connection_;
    bool open_ = true;
};
