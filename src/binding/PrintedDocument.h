#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// What a printed protocol or a blank form says, in reading order, before anything is placed on
// a page: the printers lay it out, tests read it as it is.

// One item: its label and what stands beside it.
struct PrintedLine {
    enum class Kind {
        Value,    // a protocol's value: value is the text ("—" when the item holds none)
        Write,    // a blank form: space to write in
        Box,      // a blank form's check box: one empty box
        Choices,  // a blank form's choices: each with an empty box
    };
    Kind kind = Kind::Value;
    QString label;
    QString value;
    // The value lies outside the item's bounds; note says which they are.
    bool outOfBounds = false;
    QString note;
    QStringList choices;
    int depth = 0;  // nesting below the top-level groups
};

// A group's title and its items; a group nested in another is a section of its own, and items
// of the outer group after it continue in an untitled one.
struct PrintedGroup {
    QString title;
    int depth = 0;
    std::vector<PrintedLine> lines;
};

struct PrintedDocument {
    QString kindName;  // the protocol kind, on top
    QString heading;   // "Протокол №12", or the blank form's "Протокол №" with room for the number
    bool blank = false;
    QString patient;    // the patient's name; empty on a blank form
    QString printedOn;  // "dd.mm.yyyy"
    std::vector<PrintedGroup> groups;
};

inline const QString kNoValueText = QStringLiteral("—");
