/*
 * Builds the register's SQL search text from the typed fields, gives the protocol count with its
 * Russian plural ending, and runs count queries against the kind's table main.
 */
#include "RegisterSearch.h"

#include "InputFilters.h"
#include "store/TFolderDB.h"

namespace {

// True for an empty text as well; SearchCondition calls it only on a non-empty number.
bool AllDigits(const QString& text) {
    for (const QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

}  // namespace

std::optional<QString> SearchCondition(const SearchFields& fields) {
    if (!fields.number.isEmpty()) {
        if (!AllDigits(fields.number)) return std::nullopt;
        // Digits only, so the text goes into the condition unquoted; "0042" gives code=0042.
        return QStringLiteral("code=") + fields.number;
    }
    if (!fields.name.isEmpty() && fields.name != kRussianPrompt) {
        const QString name = SqlQuoted(fields.name);
        // The quoted name is wrapped in % on both sides, so a fragment matches anywhere in fio.
        if (fields.fragment) return QStringLiteral("fio like '%") + name + QStringLiteral("%'");
        return QStringLiteral("fio='") + name + QStringLiteral("'");
    }
    return QString();
}

std::optional<QString> SearchStatement(const SearchFields& fields) {
    const std::optional<QString> condition = SearchCondition(fields);
    if (!condition) return std::nullopt;
    QString statement = QStringLiteral("select code, fio from main");
    if (!condition->isEmpty()) statement += QStringLiteral(" where ") + *condition;
    return statement + QStringLiteral(" order by code desc");
}

// The ending follows n itself: 1 gives "протокол", 2 to 4 give "протокола", and 0 and every n from
// 5 up give "протоколов".
QString CountText(int n) {
    if (n < 0) return {};
    const QString number = QString::number(n);
    if (n == 1) return number + QStringLiteral(" протокол");
    if (n >= 2 && n <= 4) return number + QStringLiteral(" протокола");
    return number + QStringLiteral(" протоколов");
}

int CountProtocols(TFolderDB& db) {
    TMyQuerySlot slot;
    db.OpenQuery(QStringLiteral("select count(*) as total from main"), slot, false);
    // count(*) always returns one row, read here through its alias total.
    return slot->Query->FieldByName(QStringLiteral("total")).AsInteger();
}

bool ProtocolExists(TFolderDB& db, int number) {
    TMyQuerySlot slot;
    db.OpenQuery(QStringLiteral("select count(*) as taken from main where code=") + QString::number(number),
                 slot, false);
    // Any count above zero means the number is taken.
    return slot->Query->FieldByName(QStringLiteral("taken")).AsInteger() > 0;
}
