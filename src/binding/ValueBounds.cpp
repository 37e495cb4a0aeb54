/*
 * Reads an item's integer bounds from its attributes and says whether a typed value lies outside
 * them; the value is read under the given locale first, then under C, before the comparison.
 */
#include "binding/ValueBounds.h"

#include "binding/SqlValues.h"
#include "proc/Text.h"

std::optional<ValueBounds> BoundsOf(const TNvDescriptorItem& item) {
    const auto low = ParseInt(item.GetAttr(QStringLiteral("minvalue")));
    const auto high = ParseInt(item.GetAttr(QStringLiteral("maxvalue")));
    // A single bound makes no range: if either attribute is missing or not an integer, the whole
    // check is off.
    if (!low || !high) return std::nullopt;
    return ValueBounds{*low, *high};
}

std::optional<ValueBounds> BrokenBounds(const TNvDescriptorItem& item, const QString& value,
                                        const QLocale& locale) {
    const auto bounds = BoundsOf(item);
    if (!bounds) return std::nullopt;
    double number = 0;
    if (const auto n = ParseLocaleFloat(value, locale)) number = *n;
    else if (const auto c = ParseLocaleFloat(value, QLocale::c())) number = *c;
    // A double is compared with int bounds, so with high 43 the value 43.5 breaks it.
    if (number < bounds->low || number > bounds->high) return bounds;
    return std::nullopt;
}
