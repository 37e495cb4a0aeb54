#pragma once

// What kill_writer writes and KillTest expects: every value is a function of the number of
// the write that stored it, so a value read back names the write it came from. The digits
// repeat between fixed characters, so two values differ in several separate byte runs: an
// update that stopped between two of its writes would show as a value of neither.

#include <QString>
#include <QStringList>

namespace killtest {

// The tables of the data folder.
inline const char* kCreateT = "create table t (code integer, txt char(60), num numeric(15,0))";
inline const char* kCreateM = "create table m (code integer, note memo)";

// The write kinds of kill_writer, as it names them in its output.
inline const char* kInsertT = "insert-t";
inline const char* kUpdateT = "update-t";
inline const char* kInsertM = "insert-m";
inline const char* kUpdateM = "update-m";

inline QString TextOf(qint64 seq) {
    const QString n = QStringLiteral("%1").arg(seq, 8, 10, QLatin1Char('0'));
    return QStringLiteral("строка %1 · %1 · %1").arg(n);
}

inline qint64 NumberOf(qint64 seq) {
    return seq * 100001;
}

// Memo texts from empty through one block (64 bytes with its 8-byte header) and just past
// it to many blocks, in Cyrillic and Latin.
inline QString MemoOf(qint64 seq) {
    static const int kLengths[] = {0, 1, 56, 57, 64, 300, 4000, 70000};
    const int length = kLengths[seq % 8];
    const QString piece = QStringLiteral("%1: текст памятки, Ёё; ").arg(seq);
    QString text;
    while (text.size() < length) text += piece;
    text.truncate(length);
    return text;
}

// The row a write leaves in its table, as the test compares rows: the columns after code.
inline QStringList RowOf(const QString& table, qint64 seq) {
    if (table == u"t") return {TextOf(seq), QString::number(NumberOf(seq))};
    return {MemoOf(seq)};
}

}  // namespace killtest
