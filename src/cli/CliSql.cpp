// velmora-cli sql [--json] FOLDER "STATEMENT": one statement on a folder of DBF tables.
#include "CliCommand.h"

#include "store/sql/FolderSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A null variant becomes JSON null, integers and doubles stay JSON numbers, byte arrays become
// lower-case hex text (bytes 0x0A 0xFF give "0aff"), and every other type goes through toString.
QJsonValue JsonValue(const QVariant& v) {
    if (v.isNull()) return QJsonValue(QJsonValue::Null);
    switch (v.typeId()) {
        case QMetaType::LongLong: return QJsonValue(v.toLongLong());
        case QMetaType::Double: return QJsonValue(v.toDouble());
        case QMetaType::QByteArray: return QJsonValue(QString::fromLatin1(v.toByteArray().toHex()));
        default: return QJsonValue(v.toString());
    }
}

void PrintJson(QTextStream& out, const QueryResult& r) {
    QJsonObject o;
    // A statement with no result columns is reported only by its change count.
    if (r.columns.isEmpty()) {
        o.insert(QStringLiteral("changes"), r.changes);
    } else {
        QJsonArray columns;
        for (const QString& c : r.columns) columns.append(c);
        QJsonArray rows;
        for (const auto& row : r.rows) {
            QJsonArray a;
            for (const QVariant& v : row) a.append(JsonValue(v));
            rows.append(a);
        }
        o.insert(QStringLiteral("columns"), columns);
        o.insert(QStringLiteral("rows"), rows);
    }
    // Compact output keeps the whole result on one line.
    out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) << "\n";
}

void PrintText(QTextStream& out, const QueryResult& r) {
    if (r.columns.isEmpty()) {
        out << r.changes << " row(s) changed\n";
        return;
    }
    // Cells are joined with "|" without quoting, so the header and each row are one line each.
    out << r.columns.join(u'|') << "\n";
    for (const auto& row : r.rows) {
        QStringList cells;
        for (const QVariant& v : row)
            cells << (v.isNull() ? QStringLiteral("NULL")
                                 : v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 15)
                                                                   : v.toString());
        out << cells.join(u'|') << "\n";
    }
}

int RunSql(CliContext& c) {
    QStringList args = c.args;
    // --json may stand anywhere among the arguments.
    const bool json = args.removeAll(QStringLiteral("--json")) > 0;
    if (args.size() != 2) {
        c.err << "usage: velmora-cli sql [--json] FOLDER \"STATEMENT\"\n";
        return 2;
    }
    // Any exception the session throws is reported by main's handlers with exit 1.
    const QueryResult r = FolderSession::For(args.at(0))->Query(args.at(1));
    if (json) PrintJson(c.out, r);
    else PrintText(c.out, r);
    return 0;
}

}  // namespace

std::vector<CliCommand> SqlCommands() {
    return {{QStringLiteral("sql"), QStringLiteral("sql [--json] FOLDER \"STATEMENT\""), RunSql}};
}
