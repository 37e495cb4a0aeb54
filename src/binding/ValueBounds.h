#pragma once

#include "description/NvDescriptor.h"

#include <QLocale>
#include <QString>

#include <optional>

// The range a number item's value should lie in: its "minvalue" and "maxvalue", when both are
// integers.
struct ValueBounds {
    int low = 0;
    int high = 0;
};

std::optional<ValueBounds> BoundsOf(const TNvDescriptorItem& item);

// The bounds a value breaks, or nothing when it lies within them or the item has none. The
// value is read with locale's decimal separator or with "." (36,6 lies between 34 and 43); a
// text that is no number counts as 0, as the entry window has always shown it.
std::optional<ValueBounds> BrokenBounds(const TNvDescriptorItem& item, const QString& value,
                                        const QLocale& locale = QLocale());
