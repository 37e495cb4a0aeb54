/*
 * Turns one item's value into an UPDATE of its protocol's row and runs it. PrepareSave asks
 * Assigned for the SQL value of the item's type, and a refusal message from Assigned outranks
 * everything. SaveItem runs the built statement, and an engine error or zero changed rows becomes
 * Failed. The journalled SaveItem first records a journal row holding the column's text before and
 * after, passing both through JournalText so that "no value" reads as empty on either side. It
 * commits only when that row and the update both succeed.
 */
#include "binding/SaveItem.h"

#include "store/sql/EngineError.h"
#include "store/MainTable.h"
#include "binding/EditRules.h"
#include "binding/Journal.h"
#include "binding/SqlValues.h"
#include "binding/ValueKinds.h"

#include <QRegularExpression>

#include <optional>

namespace {

using Status = SaveOutcome::Status;

// A refused outcome has no statement and no assigned value, only the message for the user.
SaveOutcome Refusal(const QString& message) {
    return {Status::Refused, {}, message, {}};
}

// The form is a UTF-16 literal, wrapped in QStringView so that arg takes it beside the two
// QStrings.
QString NotOfForm(const QString& value, const QString& field, const char16_t* form) {
    return QStringLiteral("Значение «%1» поля %2 не записано: это не %3.")
        .arg(value, field, QStringView(form));
}

// dd-mm-yyyy as the date editor writes it, to 'yyyy-mm-dd'.
std::optional<QString> SqlDate(const QString& value) {
    // Static, so the pattern is compiled once, and anchored, so only exactly two, two and four
    // digits match: "05-03-2024" captures 05, 03 and 2024 and gives '2024-03-05'.
    static const QRegularExpression kDate(QStringLiteral("^([0-9]{2})-([0-9]{2})-([0-9]{4})$"));
    const QRegularExpressionMatch m = kDate.match(value);
    if (!m.hasMatch()) return std::nullopt;
    return u'\'' + m.captured(3) + u'-' + m.captured(2) + u'-' + m.captured(1) + u'\'';
}

// The right-hand side of the assignment, or why there is none.
std::optional<QString> Assigned(ValueType type, const TNvDescriptorItem& item,
                                const QLocale& locale, QString& refusal) {
    const QString field = item.GetAttr(QStringLiteral("field"));
    const QString value = item.GetAttr(QStringLiteral("value"));
    // A "define" of 0 or absent marks an item without a value. Only the number and date kinds look
    // at it.
    const bool defined = item.GetAttrInt(QStringLiteral("define")) != 0;
    const QString empty = QString::number(EmptyNumber);
    std::optional<QString> literal;
    // Both a refusal and a skip return nullopt; the caller tells them apart by whether refusal was
    // filled. Unknown and column-less types reach default with refusal left empty.
    switch (type) {
        case ValueType::Int:
            if (!defined) return empty;
            literal = SqlIntegerLiteral(value);
            if (!literal) refusal = NotOfForm(value, field, u"целое число");
            return literal;
        case ValueType::Float:
            if (!defined) return empty;
            literal = SqlFloatLiteral(value, locale);
            if (!literal) refusal = NotOfForm(value, field, u"число");
            return literal;
        case ValueType::Char:
        case ValueType::Text:
        case ValueType::RefGroup:
            // The character check runs before the length check, so a value failing both is refused
            // for its character.
            if (auto problem = Cp1251Problem(value)) {
                refusal = *problem;
                return std::nullopt;
            }
            // The engine would refuse the whole statement.
            if (auto problem = TooLongFor(item, value)) {
                refusal = *problem;
                return std::nullopt;
            }
            // Text kinds ignore "define": an undefined text still writes its current value.
            return SqlText(value);
        case ValueType::Ref:
        case ValueType::Bool:
            // No choice yet is position 0; a bare "=" would not be a statement.
            if (value.isEmpty()) return QStringLiteral("0");
            literal = SqlIntegerLiteral(value);
            if (!literal) refusal = NotOfForm(value, field, u"целое число");
            return literal;
        case ValueType::Date:
            if (!defined) return QStringLiteral("'0000-00-00'");
            literal = SqlDate(value);
            if (!literal) refusal = NotOfForm(value, field, u"дата вида дд-мм-гггг");
            return literal;
        default:
            return std::nullopt;
    }
}

}  // namespace

SaveOutcome PrepareSave(const TNvDescriptorItem& item, int number, const QLocale& locale) {
    const ValueType type = TypeCode(item.GetAttr(QStringLiteral("type")));
    QString refusal;
    const std::optional<QString> assigned = Assigned(type, item, locale, refusal);
    // Checked before assigned, because a refused value also comes back as nullopt.
    if (!refusal.isEmpty()) return Refusal(refusal);
    // A default SaveOutcome has status Skipped and no statement.
    if (!assigned) return {};
    // For db "p", field "f", assigned 42 and number 7 this is "update p set f=42 where code=7",
    // with both names as SqlName renders them.
    const QString statement = QStringLiteral("update ") + SqlName(item.GetAttr(QStringLiteral("db"))) +
                              QStringLiteral(" set ") + SqlName(item.GetAttr(QStringLiteral("field"))) +
                              u'=' + *assigned + QStringLiteral(" where code=") +
                              QString::number(number);
    // The assigned value is kept apart from the statement so that the journalled save can reuse
    // it.
    return {Status::Written, statement, {}, *assigned};
}

SaveOutcome SaveItem(TFolderDB& db, const TNvDescriptorItem& item, int number,
                     const QLocale& locale) {
    SaveOutcome outcome = PrepareSave(item, number, locale);
    // Skipped and Refused outcomes return without touching the database.
    if (outcome.status != Status::Written) return outcome;
    try {
        // Zero changed rows means no row has this code, so the save counts as failed.
        if (db.Execute(outcome.statement) == 0) {
            outcome.status = Status::Failed;
            outcome.message = QStringLiteral("Протокол №%1 не найден: значение не записано.")
                                  .arg(number);
        }
    } catch (const EngineError& e) {
        outcome.status = Status::Failed;
        outcome.message = e.message();
    }
    return outcome;
}

namespace {

// A column's value as the journal keeps it: text, empty for no value (the number or date that
// stands for none included).
QString JournalText(ValueType type, const QString& expression) {
    switch (type) {
        case ValueType::Int:
            // Every %1 is replaced by the expression. For "f" this gives "case when f=EmptyNumber
            // then null else f end", so the empty marker is journalled as null.
            return QStringLiteral("case when %1=%2 then null else %1 end").arg(expression).arg(EmptyNumber);
        case ValueType::Float:
            // Whole numbers without ".0", whether the column held them as doubles or they were
            // typed without decimals: before and after read alike.
            return QStringLiteral("case when %1=%2 then null when %1=cast(%1 as integer) then cast(%1 as integer) "
                                  "else %1 end")
                .arg(QStringLiteral("cast(%1 as real)").arg(expression))
                .arg(EmptyNumber);
        case ValueType::Date:
            return QStringLiteral("nullif(%1, '0000-00-00')").arg(expression);
        default:
            // Text, ref and bool values are journalled as they are.
            return expression;
    }
}

}  // namespace

SaveOutcome SaveItem(TFolderDB& db, const TNvDescriptorItem& item, int number,
                     const JournalAuthor& author, const QLocale& locale) {
    SaveOutcome outcome = PrepareSave(item, number, locale);
    if (outcome.status != Status::Written) return outcome;
    const ValueType type = TypeCode(item.GetAttr(QStringLiteral("type")));
    const QString field = item.GetAttr(QStringLiteral("field"));
    try {
        JournalledChange change(db, author);
        // The before text is the column read from the row, and the after text is the literal being
        // written. False means the row was not found.
        const bool found = change.RecordFromRow(item.GetAttr(QStringLiteral("db")), number, JournalAction::Value,
                                                field, JournalText(type, SqlName(field)),
                                                JournalText(type, outcome.assigned));
        // Short-circuits: the update is not run when the journal found no row.
        if (!found || db.Execute(outcome.statement) == 0) {
            outcome.status = Status::Failed;
            outcome.message = QStringLiteral("Протокол №%1 не найден: значение не записано.").arg(number);
            return outcome;
        }
        // Reached only when both steps succeeded; every other path leaves the change uncommitted.
        change.Commit();
    } catch (const EngineError& e) {
        outcome.status = Status::Failed;
        outcome.message = e.message();
    }
    return outcome;
}
