/*
 * A read-only result set over a statement run through the location's session. Open copies the
 * whole result into memory, and a cursor walks the rows with First, Next and Eof, or with RecNo.
 * Fields read the current row through CurrentValue. Opening, closing and cursor moves call Notify,
 * which runs the subscribed listeners.
 */
#include "TDbQuery.h"

#include "store/sql/EngineError.h"
#include "store/Sessions.h"

#include <algorithm>

TDbQuery::TDbQuery(QString databaseName) : DatabaseName(std::move(databaseName)) {}

// SQL lines are joined with spaces, so the end of one line never runs into the start of the next.
QString TDbQuery::Statement() const { return SQL.join(u' '); }

// The new result replaces the old one in one step, so that a bound grid is told once; a
// failed statement leaves the query closed.
void TDbQuery::Open() {
    QueryResult result;
    try {
        result = SessionFor(DatabaseName)->Query(Statement());
    } catch (...) {
        Close();
        throw;
    }
    columns_ = result.columns;
    rows_ = std::move(result.rows);
    ClearFields();
    SetFieldNames(columns_);
    current_ = 0;
    active_ = true;
    Notify();
}

void TDbQuery::Close() {
    // An already closed, empty query returns without telling its listeners.
    if (!active_ && rows_.empty()) return;
    active_ = false;
    rows_.clear();
    columns_.clear();
    ClearFields();
    current_ = 0;
    Notify();
}

int TDbQuery::ExecSQL() {
    // The old result is dropped before the statement runs, even if the statement then fails.
    Close();
    return SessionFor(DatabaseName)->Execute(Statement());
}

// The position is one-based. An Eof cursor reports the last row: with 3 rows and current_ at 3, it
// gives 3. An empty result gives 0.
int TDbQuery::RecNo() const { return rows_.empty() ? 0 : std::min<int>(current_, RecordCount() - 1) + 1; }

void TDbQuery::SetRecNo(int recNo) {
    if (rows_.empty()) return;
    // Out-of-range numbers are clamped: on 5 rows, 0 goes to row 1 and 9 goes to row 5.
    current_ = std::clamp(recNo, 1, RecordCount()) - 1;
    Notify();
}

void TDbQuery::First() {
    current_ = 0;
    Notify();
}

void TDbQuery::Next() {
    // The cursor stops at rows_.size(), one past the last row, which is the Eof position.
    if (current_ < static_cast<int>(rows_.size())) ++current_;
    Notify();
}

bool TDbQuery::Eof() const { return current_ >= static_cast<int>(rows_.size()); }

void TDbQuery::Refresh() {
    // After reopening, the old position is restored; SetRecNo clamps it if the new result is
    // shorter.
    const int keep = RecNo();
    Open();
    if (keep > 0) SetRecNo(keep);
}

QVariant TDbQuery::CurrentValue(int column) const {
    // At Eof, fields still show the last row's values.
    if (Eof()) {
        if (rows_.empty()) return QVariant();
        return ValueAt(RecordCount() - 1, column);
    }
    return ValueAt(current_, column);
}

void TDbQuery::SetCurrentValue(int, const QVariant&) {
    throw EngineError(QStringLiteral("the result of a query cannot be changed"));
}

QVariant TDbQuery::ValueAt(int row, int column) const {
    if (row < 0 || row >= RecordCount() || column < 0 || column >= columns_.size()) return QVariant();
    return rows_[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

int TDbQuery::Subscribe(Listener listener) {
    listeners_.emplace_back(nextListener_, std::move(listener));
    // Ids only increase, so one object never reuses an id.
    return nextListener_++;
}

void TDbQuery::Unsubscribe(int id) {
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                    [id](const auto& l) { return l.first == id; }),
                     listeners_.end());
}

void TDbQuery::Notify() {
    // Listeners run from a copy, so a listener may subscribe or unsubscribe during the call
    // without breaking the loop.
    const auto copy = listeners_;
    for (const auto& l : copy) l.second();
}
