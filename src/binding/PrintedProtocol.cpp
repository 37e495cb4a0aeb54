/*
 * Turns a parsed protocol description tree into a PrintedDocument, either filled with one
 * protocol's values or as a blank form. Groups walks the tree in reading order. It opens a titled
 * section at each group and an untitled one whenever items continue at another depth, and asks a
 * per-item callback (ValueLine or BlankLine) for each line. PrintedProtocol and BlankForm add the
 * heading, patient and date around those sections. LoadPrintedProtocol gets its tree through a
 * ProtocolSession, so the record is loaded the same way the entry window loads it; LoadBlankForm
 * only generates and parses the description and reads reference names.
 */
#include "binding/PrintedProtocol.h"

#include "binding/EntryList.h"
#include "binding/PressLayout.h"
#include "binding/ProtocolSession.h"
#include "binding/References.h"
#include "binding/TreeWalk.h"
#include "binding/ValueBounds.h"
#include "binding/ValueKinds.h"
#include "description/BuildDescription.h"
#include "description/ParseDescription.h"

namespace {

ValueType TypeOf(const TNvDescriptorItem& item) { return TypeCode(item.GetAttr(QStringLiteral("type"))); }

// The field name is compared ignoring case, so "FIO" or "Fio" also marks the patient item.
bool IsPatientItem(const TNvDescriptorItem& item) {
    return QString::compare(item.GetAttr(QStringLiteral("field")), QStringLiteral("fio"),
                            Qt::CaseInsensitive) == 0;
}

// Walks the whole tree through NextInTree and takes the first leaf whose field is fio; with none,
// the document's patient prints as "—".
const TNvDescriptorItem* PatientItem(const TNvDescriptor& tree) {
    for (const TNvDescriptorItem* item = tree.First(); item; item = item->NextInTree())
        if (!item->Children() && IsPatientItem(*item)) return item;
    return nullptr;
}

// Whitespace-only text counts as empty and becomes "—"; any other text is returned as it was,
// untrimmed.
QString OrNoValue(const QString& text) { return text.trimmed().isEmpty() ? kNoValueText : text; }

// A Ref value holds one position counted from 1: with names {A, B, C}, "2" gives "B", while "0" or
// "4" gives empty text, which callers turn into "—". Any other type is read as a set of positions
// tested with HasToken, and the chosen names are joined with ", " in the reference's own order.
QString ChoiceText(const TNvDescriptorItem& item, const ChoiceNames& choices) {
    const QStringList names = choices(item);
    const QString value = item.GetAttr(QStringLiteral("value"));
    if (TypeOf(item) == ValueType::Ref) {
        const int position = value.toInt();
        return position >= 1 && position <= names.size() ? names[position - 1] : QString();
    }
    QStringList chosen;
    for (int i = 0; i < names.size(); ++i)
        if (HasToken(value, i + 1)) chosen << names[i];
    return chosen.join(QStringLiteral(", "));
}

// The checks run in order: an undefined item prints "—" whatever its value holds, and a custom
// input type is shown by its DisplayText before the value type is looked at.
PrintedLine ValueLine(const TNvDescriptorItem& item, const InputTypeRegistry& registry,
                      const ChoiceNames& choices, const QLocale& locale) {
    PrintedLine line;
    line.label = item.Name;
    if (!IsDefined(registry, item)) {
        line.value = kNoValueText;
        return line;
    }
    // A custom input type says itself what shows its value.
    if (InputKind(item.GetAttr(QStringLiteral("input"))) == InputKindCode::Custom) {
        line.value = OrNoValue(DisplayText(registry, item));
        return line;
    }
    const QString value = item.GetAttr(QStringLiteral("value"));
    switch (TypeOf(item)) {
        case ValueType::Bool:
            line.value = item.GetAttrInt(QStringLiteral("value")) != 0 ? QStringLiteral("Да") : QStringLiteral("Нет");
            break;
        case ValueType::Ref:
        case ValueType::RefGroup:
            line.value = OrNoValue(ChoiceText(item, choices));
            break;
        case ValueType::Int:
        case ValueType::Float:
            line.value = OrNoValue(value);
            // Only Int and Float are checked against bounds, using the locale to read the value;
            // the note names both the low and the high bound, whichever one was crossed.
            if (const auto broken = BrokenBounds(item, value, locale)) {
                line.outOfBounds = true;
                line.note = QStringLiteral("вне пределов: мин. %1, макс. %2").arg(broken->low).arg(broken->high);
            }
            break;
        default:
            line.value = OrNoValue(DisplayText(registry, item));
            break;
    }
    return line;
}

// Only the value type decides the shape: Bool gets one box, a reference type gets its full list of
// choices, and every other type gets space to write.
PrintedLine BlankLine(const TNvDescriptorItem& item, const ChoiceNames& choices) {
    PrintedLine line;
    line.label = item.Name;
    const ValueType type = TypeOf(item);
    if (type == ValueType::Bool) {
        line.kind = PrintedLine::Kind::Box;
    } else if (IsReferenceType(type)) {
        line.kind = PrintedLine::Kind::Choices;
        line.choices = choices(item);
    } else {
        line.kind = PrintedLine::Kind::Write;
    }
    return line;
}

// The tree's groups and items in reading order, each item made into a line by lineOf.
template <typename LineOf>
std::vector<PrintedGroup> Groups(const TNvDescriptor& tree, LineOf&& lineOf) {
    // The first item seen always differs from -1, so an item before any group opens an untitled
    // section instead of being appended to a missing one.
    std::vector<PrintedGroup> groups;
    int holds = -1;  // the depth of the items the last section takes
    WalkItems(tree, [&](const TNvDescriptorItem& item, int depth) {
        if (item.Children()) {
            groups.push_back({item.Name, depth, {}});
            holds = depth + 1;
            return true;
        }
        // The patient item heads the document instead, and a Group-typed item without children
        // prints nothing.
        if (IsPatientItem(item) || TypeOf(item) == ValueType::Group) return false;
        // Items of a top-level group (depth 0) sit at depth 1 and print at depth 0. For group A
        // holding x, then group B holding y, then z back in A: sections A{x}, B{y} at depth 1,
        // then an untitled section at depth 0 holding z.
        const int lineDepth = std::max(depth - 1, 0);
        if (depth != holds) {
            // Back in an outer group after a nested one, or an item outside every group.
            groups.push_back({QString(), lineDepth, {}});
            holds = depth;
        }
        PrintedLine line = lineOf(item);
        line.depth = lineDepth;
        groups.back().lines.push_back(std::move(line));
        return false;
    });
    return groups;
}

}  // namespace

// The patient's name is shown only when its item is defined; an undefined or missing patient item
// prints as "—".
PrintedDocument PrintedProtocol(const TNvDescriptor& tree, const InputTypeRegistry& registry,
                                const ChoiceNames& choices, const QString& kindName, int number,
                                const QDate& printedOn, const QLocale& locale) {
    PrintedDocument document;
    document.kindName = kindName;
    document.heading = QStringLiteral("Протокол №%1").arg(number);
    const TNvDescriptorItem* patient = PatientItem(tree);
    document.patient = patient && IsDefined(registry, *patient) ? OrNoValue(DisplayText(registry, *patient))
                                                                : kNoValueText;
    document.printedOn = printedOn.toString(QStringLiteral("dd.MM.yyyy"));
    document.groups = Groups(tree, [&](const TNvDescriptorItem& item) {
        return ValueLine(item, registry, choices, locale);
    });
    return document;
}

// Nothing is read from a record: the heading has no number, the patient stays empty, and no input
// type registry is needed.
PrintedDocument BlankForm(const TNvDescriptor& tree, const ChoiceNames& choices,
                          const QString& kindName, const QDate& printedOn) {
    PrintedDocument document;
    document.kindName = kindName;
    document.heading = QStringLiteral("Протокол №");
    document.blank = true;
    document.printedOn = printedOn.toString(QStringLiteral("dd.MM.yyyy"));
    document.groups = Groups(tree, [&](const TNvDescriptorItem& item) { return BlankLine(item, choices); });
    return document;
}

// Throwaway in-memory lists let a full ProtocolSession open the protocol, which generates the
// description, gives the name item its length, and loads references and the record. A missing row
// gives nothing; choice names come from the session's cache.
std::optional<PrintedDocument> LoadPrintedProtocol(const QString& kindFolder, const QString& kindName,
                                                   int number, const QDate& printedOn) {
    TFolderDB db(kindFolder);
    InputTypeRegistry registry;  // the program registers no custom input types
    MemoryEntryList entered, current, next;
    MemoryShown frame;
    ProtocolSession session(db, registry, EntryLists{entered, current, next, &frame});
    if (!session.Open(number)) return std::nullopt;
    return PrintedProtocol(*session.Tree(), registry,
                           [&](const TNvDescriptorItem& item) { return session.ReferenceNames(item); },
                           kindName, number, printedOn);
}

// Builds the tree straight from the folder's catalogue; choice names are read per item through a
// ReferenceCache keyed by its "ref_db" table.
PrintedDocument LoadBlankForm(const QString& kindFolder, const QString& kindName, const QDate& printedOn) {
    TFolderDB db(kindFolder);
    QStringList lines;
    BuildDescription(kindFolder, lines);
    TNvDescriptor tree;
    ParseDescription(tree, lines);
    ReferenceCache references(db);
    return BlankForm(tree, [&](const TNvDescriptorItem& item) {
        return references.Names(item.GetAttr(QStringLiteral("ref_db")));
    }, kindName, printedOn);
}
