/*
 * Wraps one libpq connection. The constructor connects and prepares the session; each statement
 * first reconnects if the link dropped, and Collect turns every result into a PgResult or an
 * EngineError. Settings kept with Keep are stored in the object and replayed after a reconnect,
 * while the names of prepared statements are forgotten then. While Begin's inTransaction_ flag is
 * set, a lost link throws instead of reconnecting, because the open transaction is gone with it.
 * PgTransaction rolls back when destroyed unless its Commit was called.
 */
#include "store/pg/PgConnection.h"

#include "store/pg/ServerAddress.h"
#include "store/sql/EngineError.h"

#include <libpq-fe.h>

#include <memory>

namespace {

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Trimming removes surrounding whitespace such as a trailing line feed, so the message sits on one
// line in the thrown text.
QString ServerWords(const char* message) { return QString::fromUtf8(message).trimmed(); }

// One row in COPY's text format: tabs between values, \N for NULL, a line feed after.
void AppendCopyRow(QByteArray& out, const PgRow& row) {
    for (size_t i = 0; i < row.size(); ++i) {
        if (i > 0) out.append('\t');
        if (!row[i]) {
            out.append("\\N");
            continue;
        }
        // Each value is escaped byte by byte in UTF-8, because a backslash, tab, line feed or
        // carriage return inside a value would otherwise read as an escape, a column break or a
        // row break. Example: C:\x is sent as C:\\x.
        for (const char c : row[i]->toUtf8()) {
            switch (c) {
                case '\\': out.append("\\\\"); break;
                case '\t': out.append("\\t"); break;
                case '\n': out.append("\\n"); break;
                case '\r': out.append("\\r"); break;
                default: out.append(c);
            }
        }
    }
    out.append('\n');
}

}  // namespace

PgConnection::PgConnection(const QString& address) : shownAddress_(ShownAddress(address)) {
    // Later words override earlier ones: the address's own settings win over these defaults.
    const QByteArray dbname = address.toUtf8();
    const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {"10", "velmora", dbname.constData(), nullptr};
    // An expand_dbname of 1 lets the address, passed as dbname, be a whole connection string or
    // URI.
    conn_ = PQconnectdbParams(keys, values, 1);
    try {
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK)
            Fail(QStringLiteral("Нет связи с сервером PostgreSQL %1").arg(shownAddress_));
        Prepare();
    } catch (...) {
        PQfinish(conn_);  // no destructor runs for a constructor that throws
        conn_ = nullptr;
        throw;
    }
}

// What every connection needs before its first statement, and again after it was made anew.
void PgConnection::Prepare() {
    if (PQsetClientEncoding(conn_, "UTF8") != 0)
        Fail(QStringLiteral("Сервер PostgreSQL %1 не принимает текст в UTF-8").arg(shownAddress_));
    Execute(QStringLiteral("set client_min_messages = error"));
    Execute(QStringLiteral("set datestyle = iso, ymd"));  // dates as the tables write them
    // Settings kept with Keep are run again, so a reconnected session behaves like the old one.
    for (const QString& setting : settings_) Execute(setting);
}

void PgConnection::Keep(const QString& setting) {
    Execute(setting);
    // A setting is recorded only after it ran without throwing, so a rejected setting is never
    // replayed.
    settings_ << setting;
}

void PgConnection::Reconnect() {
    if (PQstatus(conn_) == CONNECTION_OK) return;
    // The server dropped the open transaction with the link, so a silent reconnect would make
    // later statements run outside it.
    if (inTransaction_)
        throw EngineError(QStringLiteral("Связь с сервером PostgreSQL %1 прервалась: изменение не записано").arg(shownAddress_));
    // PQreset reopens the connection with the parameters it was first made with.
    PQreset(conn_);
    if (PQstatus(conn_) != CONNECTION_OK)
        Fail(QStringLiteral("Нет связи с сервером PostgreSQL %1").arg(shownAddress_));
    // The server forgot the plans and the settings with the old connection.
    prepared_.clear();
    Prepare();
}

void PgConnection::Begin() {
    Execute(QStringLiteral("begin"));
    inTransaction_ = true;
}

void PgConnection::Commit() {
    try {
        Execute(QStringLiteral("commit"));
    } catch (...) {
        inTransaction_ = false;  // a failed commit ends the transaction all the same
        throw;
    }
    inTransaction_ = false;
}

void PgConnection::Rollback() {
    const bool connected = PQstatus(conn_) == CONNECTION_OK;
    // The flag is cleared before rollback is sent, so no transaction stays marked even when the
    // rollback fails; on a dead link nothing is sent.
    inTransaction_ = false;
    if (connected) Execute(QStringLiteral("rollback"));
}

PgConnection::~PgConnection() {
    if (conn_) PQfinish(conn_);
}

void PgConnection::Fail(const QString& what) const {
    // A null conn_ means libpq could not even allocate a connection, so there is no message to ask
    // it for.
    const QString words = conn_ ? ServerWords(PQerrorMessage(conn_)) : QStringLiteral("нет памяти");
    throw EngineError(words.isEmpty() ? what : what + QStringLiteral(": ") + words);
}

namespace {

constexpr int kMaxPrepared = 300;

// The parameters as libpq takes them: texts, NULL as a null pointer.
struct Parameters {
    explicit Parameters(const std::vector<PgValue>& values) {
        // Reserving keeps the vector from reallocating while pointers into its elements are taken.
        texts.reserve(values.size());
        for (const PgValue& p : values) {
            texts.push_back(p ? p->toUtf8() : QByteArray());
            // A null pointer tells libpq that the parameter is NULL; an empty text is sent as an
            // empty string.
            pointers.push_back(p ? texts.back().constData() : nullptr);
        }
    }
    std::vector<QByteArray> texts;
    std::vector<const char*> pointers;
};

}  // namespace

PgResult PgConnection::Run(const QString& sql, const std::vector<PgValue>& parameters) {
    Reconnect();
    const Parameters p(parameters);
    // Null parameter types let the server infer each type, and a result format of 0 asks for text.
    return Collect(PQexecParams(conn_, sql.toUtf8().constData(), int(p.pointers.size()), nullptr, p.pointers.data(),
                                nullptr, nullptr, 0));
}

PgResult PgConnection::RunPrepared(const QString& sql, const std::vector<PgValue>& parameters) {
    Reconnect();
    // Prepared statements are cached by their SQL text, so the same text reuses its plan.
    QByteArray name = prepared_.value(sql);
    if (name.isEmpty()) {
        // Once 300 statements are prepared, any new text runs unprepared, which bounds what the
        // server keeps per connection.
        if (prepared_.size() >= kMaxPrepared) return Run(sql, parameters);
        // Names are numbered from the map's size, so they stay unique until ForgetPrepared or a
        // reconnect clears the map.
        name = "velmora_" + QByteArray::number(prepared_.size());
        Collect(PQprepare(conn_, name.constData(), sql.toUtf8().constData(), 0, nullptr));
        // The entry is added only after the prepare succeeded, because Collect throws otherwise.
        prepared_.insert(sql, name);
    }
    const Parameters p(parameters);
    return Collect(PQexecPrepared(conn_, name.constData(), int(p.pointers.size()), p.pointers.data(), nullptr, nullptr, 0));
}

void PgConnection::ForgetPrepared() {
    if (prepared_.isEmpty()) return;
    prepared_.clear();
    Execute(QStringLiteral("deallocate all"));
}

PgResult PgConnection::Collect(pg_result* raw) {
    Result result(raw);
    // A null result is treated as a fatal error.
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const QString words = result ? ServerWords(PQresultErrorMessage(result.get())) : QString();
        // When the link itself is gone, the connection's message is used instead of the result's.
        if (PQstatus(conn_) != CONNECTION_OK)
            Fail(QStringLiteral("Связь с сервером PostgreSQL %1 потеряна").arg(shownAddress_));
        throw EngineError(QStringLiteral("Сервер PostgreSQL: %1").arg(words));
    }
    PgResult out;
    const int columns = PQnfields(result.get());
    for (int c = 0; c < columns; ++c) {
        out.columns << QString::fromUtf8(PQfname(result.get(), c));
        out.types.push_back(PQftype(result.get(), c));
    }
    // PQcmdTuples gives an empty string for a command without a row count, which toInt turns into
    // 0.
    out.changes = QByteArray(PQcmdTuples(result.get())).toInt();
    std::vector<PgRow>& rows = out.rows;
    rows.resize(size_t(PQntuples(result.get())));
    for (int r = 0; r < int(rows.size()); ++r) {
        PgRow& row = rows[size_t(r)];
        row.reserve(size_t(columns));
        for (int c = 0; c < columns; ++c)
            row.push_back(PQgetisnull(result.get(), r, c)
                              ? PgValue()
                              : PgValue(QString::fromUtf8(PQgetvalue(result.get(), r, c), PQgetlength(result.get(), r, c))));
    }
    return out;
}

void PgConnection::CopyIn(const QString& copyStatement, const std::function<bool(PgRow&)>& nextRow) {
    Result started(PQexec(conn_, copyStatement.toUtf8().constData()));
    if (!started || PQresultStatus(started.get()) != PGRES_COPY_IN)
        throw EngineError(QStringLiteral("Сервер PostgreSQL: %1")
                              .arg(ServerWords(started ? PQresultErrorMessage(started.get()) : PQerrorMessage(conn_))));
    QByteArray chunk;
    PgRow row;
    const auto send = [&] {
        if (PQputCopyData(conn_, chunk.constData(), int(chunk.size())) != 1)
            Fail(QStringLiteral("Связь с сервером PostgreSQL %1 потеряна").arg(shownAddress_));
        chunk.clear();
    };
    try {
        while (nextRow(row)) {
            AppendCopyRow(chunk, row);
            // Rows are gathered into chunks of about 64 KiB, so there is not one call per row.
            if (chunk.size() >= (1 << 16)) send();
        }
        if (!chunk.isEmpty()) send();
    } catch (...) {
        PQputCopyEnd(conn_, "interrupted");  // the server ends the COPY with an error
        // Every remaining result is drained, so the connection is ready for the next statement.
        while (Result rest{PQgetResult(conn_)}) {
        }
        throw;
    }
    if (PQputCopyEnd(conn_, nullptr) != 1)
        Fail(QStringLiteral("Связь с сервером PostgreSQL %1 потеряна").arg(shownAddress_));
    QString failure;
    // Results are read until none is left; the message of the last one that failed is the one
    // thrown.
    while (Result r{PQgetResult(conn_)}) {
        if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) failure = ServerWords(PQresultErrorMessage(r.get()));
    }
    if (!failure.isEmpty()) throw EngineError(QStringLiteral("Сервер PostgreSQL: %1").arg(failure));
}

QString PgConnection::Name(const QString& identifier) {
    QString quoted = identifier;
    // An embedded quote is doubled: a"b becomes "a""b".
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

PgTransaction::PgTransaction(PgConnection& connection) : connection_(connection) { connection_.Begin(); }

PgTransaction::~PgTransaction() {
    // After Commit nothing is left to undo.
    if (!open_) return;
    try {
        connection_.Rollback();
    } catch (...) {
        // A lost connection takes the transaction back by itself.
    }
}

void PgTransaction::Commit() {
    // open_ is cleared first, so the destructor does not roll back after a failed commit, which
    // has already ended the transaction.
    open_ = false;
    connection_.Commit();
}
