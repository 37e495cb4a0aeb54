#pragma once

#include "store/TFolderDB.h"
#include "binding/InputTypes.h"
#include "binding/PrintedDocument.h"
#include "description/NvDescriptor.h"

#include <QDate>
#include <QLocale>

#include <functional>
#include <optional>

// The choices of a reference item, in order (position n is choices[n - 1]).
using ChoiceNames = std::function<QStringList(const TNvDescriptorItem& item)>;

// A protocol's tree as it prints: every group with its items, each value as its text (a
// choice as the chosen row's name, a check box as "Да"/"Нет"), a number outside its bounds
// marked, an item without value as "—". The patient item (field "fio") heads the document
// instead of standing among the items.
PrintedDocument PrintedProtocol(const TNvDescriptor& tree, const InputTypeRegistry& registry,
                                const ChoiceNames& choices, const QString& kindName, int number,
                                const QDate& printedOn, const QLocale& locale = QLocale());

// The same tree as a form to fill in by hand: every label with room to write, a check box as
// an empty box, the choices each with an empty box.
PrintedDocument BlankForm(const TNvDescriptor& tree, const ChoiceNames& choices,
                          const QString& kindName, const QDate& printedOn);

// Both read from a kind's folder: the description generated from its catalogue, the protocol's
// row and the reference tables. The protocol is nothing when its row does not exist. Throw
// EngineError when a table cannot be read.
std::optional<PrintedDocument> LoadPrintedProtocol(const QString& kindFolder, const QString& kindName,
                                                   int number, const QDate& printedOn);
PrintedDocument LoadBlankForm(const QString& kindFolder, const QString& kindName,
                              const QDate& printedOn);
