/*
 * Tests the descriptor tree: TNvDescriptor lists hold a chain of TNvDescriptorItem elements, and
 * each item can own a child list and an attribute list, with TNvValues a chain of value entries.
 * Build turns nested Node values into a tree through AddItem and EnsureChildren, Names follows one
 * chain with Next, and WalkOrder collects the whole-tree walk that ForEachItem makes. Most tests
 * finish with ExpectSound, which runs CheckTreeInvariants over the whole tree after the change.
 * The cases cover unlinking on delete, lookup by index, clearing, case-insensitive finding, walk
 * order, attributes, per-tree ids and which list owns which.
 */
#include "description/NvDescriptor.h"
#include "description/NvValues.h"
#include "description/TreeDebug.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <type_traits>
#include <vector>

// The lists, items and value lists must not be copyable, and these checks fail the build if they
// become so.
static_assert(!std::is_copy_constructible_v<TNvDescriptor>);
static_assert(!std::is_copy_constructible_v<TNvDescriptorItem>);
static_assert(!std::is_copy_assignable_v<TNvValues>);

namespace {

// A tag item of a test tree: a leaf, or a group (possibly empty) with children.
struct Node {
    QString name;
    std::vector<Node> children;
    // The group flag is kept apart from children so that an empty group still gets a child list
    // from Build.
    bool group = false;
};

Node Leaf(const char* name) {
    return {QString::fromUtf8(name), {}, false};
}

Node Group(const char* name, std::vector<Node> children = {}) {
    return {QString::fromUtf8(name), std::move(children), true};
}

void Build(TNvDescriptor& list, const std::vector<Node>& nodes) {
    for (const Node& node : nodes) {
        TNvDescriptorItem& item = list.AddItem(node.name);
        // EnsureChildren is called even when a group has no children, which leaves it with an
        // empty child list rather than none.
        if (node.group) Build(item.EnsureChildren(), node.children);
    }
}

QStringList Names(const TNvDescriptor& list) {
    QStringList names;
    for (const TNvDescriptorItem* item = list.First(); item; item = item->Next())
        names << item->Name;
    return names;
}

QStringList WalkOrder(TNvDescriptor& list) {
    QStringList names;
    list.ForEachItem(
        [&](TNvDescriptorItem* item, int32_t number) {
            // The number given to ForEachItem, 7 here, must reach every call unchanged.
            EXPECT_EQ(number, 7);
            names << item->Name;
        },
        7);
    return names;
}

void ExpectSound(const TNvDescriptor& root) {
    QString why;
    EXPECT_TRUE(CheckTreeInvariants(root, &why)) << why.toStdString();
}

// ---- the chain

TEST(Chain, DestroyingAnElementUnlinksIt) {
    struct Case {
        QStringList names;
        int destroy;
        QStringList left;
    };
    const Case cases[] = {
        {{"only"}, 0, {}},
        {{"a", "b", "c"}, 0, {"b", "c"}},
        {{"a", "b", "c"}, 1, {"a", "c"}},
        {{"a", "b", "c"}, 2, {"a", "b"}},
    };
    for (const Case& c : cases) {
        TNvDescriptor root;
        for (const QString& name : c.names) root.AddItem(name);
        // Deleting an element through ItemAt must unlink it from the chain on its own, with no
        // call on the list.
        delete root.ItemAt(c.destroy);
        EXPECT_EQ(Names(root), c.left);
        // The stored count must follow the unlinking, not only the chain itself.
        EXPECT_EQ(root.Count(), c.left.size());
        ExpectSound(root);
        if (c.left.isEmpty()) {
            EXPECT_EQ(root.First(), nullptr);
            EXPECT_EQ(root.Last(), nullptr);
        }
        root.AddItem(QStringLiteral("new"));  // the list stays usable at both ends
        EXPECT_EQ(Names(root), c.left + QStringList{"new"});
        ExpectSound(root);
    }
}

TEST(Chain, ItemAtCountsFromFirstWithinBounds) {
    TNvDescriptor empty;
    EXPECT_EQ(empty.ItemAt(0), nullptr);
    EXPECT_EQ(empty.ItemAt(-1), nullptr);

    TNvDescriptor root;
    Build(root, {Leaf("a"), Leaf("b"), Leaf("c")});
    // Negative indexes clamp to the first element, while indexes past the end give null; on an
    // empty list every index gives null.
    EXPECT_EQ(root.ItemAt(-5), root.First());
    EXPECT_EQ(root.ItemAt(1)->Name, QStringLiteral("b"));
    EXPECT_EQ(root.ItemAt(2), root.Last());
    EXPECT_EQ(root.ItemAt(3), nullptr);
    const TNvChainHolder& base = root;  // the one virtual function answers through the base
    EXPECT_EQ(base.ItemAt(1), root.ItemAt(1));
}

TEST(Chain, ClearDestroysEveryElementAndTheirSubtrees) {
    TNvDescriptor root;
    Build(root, {Group("G", {Leaf("a"), Group("H", {Leaf("b")})}), Leaf("f")});
    root.First()->SetAttr(QStringLiteral("pic"), QStringLiteral("heart"));
    // The id of b, which is nested two groups deep under G and H.
    const int32_t nestedId = root.First()->Children()->Last()->Children()->First()->Id();
    ASSERT_NE(root.ItemById(nestedId), nullptr);

    // Clearing must also forget the ids of nested items, and CountItems, which counts the whole
    // tree, drops to 0.
    root.Clear();
    EXPECT_EQ(root.Count(), 0);
    EXPECT_EQ(root.First(), nullptr);
    EXPECT_EQ(root.ItemById(nestedId), nullptr);
    EXPECT_EQ(root.CountItems(), 0);
    root.AddItem(QStringLiteral("again"));
    ExpectSound(root);
}

TEST(Chain, ValuesFindIgnoresCaseAndLeavePicturesAlone) {
    TNvValues pictures;
    int picture = 0;  // stands for a bitmap the list must not free
    TNvValue& heart = pictures.AddValue(4, QStringLiteral("Сердце"));
    EXPECT_EQ(heart.Picture, nullptr);
    // The picture points at a local int, so the list would crash the test if it tried to free it
    // when heart is deleted.
    heart.Picture = &picture;
    pictures.AddValue(4, QStringLiteral("lungs"));
    // Find matches Cyrillic names regardless of case and returns the stored entry itself.
    EXPECT_EQ(pictures.Find(QStringLiteral("сЕРДЦЕ")), &heart);
    EXPECT_EQ(pictures.Find(QStringLiteral("LUNGS")), pictures.Last());
    EXPECT_EQ(pictures.Find(QStringLiteral("liver")), nullptr);
    EXPECT_EQ(TNvValues().Find(QStringLiteral("x")), nullptr);
    // Deleting the first value unlinks it, leaving lungs first with no previous element.
    delete &heart;
    EXPECT_EQ(pictures.Count(), 1);
    EXPECT_EQ(pictures.First()->Prev(), nullptr);
}

// ---- walks

struct WalkCase {
    // The name field becomes the test name suffix in the instantiation.
    const char* name;
    std::vector<Node> tree;
    QStringList order;
};

class Walk : public testing::TestWithParam<WalkCase> {};

TEST_P(Walk, VisitsGroupsBeforeTheirChildren) {
    TNvDescriptor root;
    Build(root, GetParam().tree);
    EXPECT_EQ(WalkOrder(root), GetParam().order);
    // Every item the walk visits, groups included, counts once toward CountItems.
    EXPECT_EQ(root.CountItems(), GetParam().order.size());
    ExpectSound(root);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, Walk,
    testing::Values(
        WalkCase{"Empty", {}, {}},
        WalkCase{"GroupsAndField",
                 {Group("G1", {Leaf("a"), Leaf("b")}), Leaf("f"), Group("G2", {Leaf("c")})},
                 {"G1", "a", "b", "f", "G2", "c"}},
        WalkCase{"EmptyGroupThenSibling", {Group("E"), Leaf("s")}, {"E", "s"}},
        WalkCase{"LeavesSeveralLevelsAtOnce",
                 {Group("A", {Group("B", {Group("C", {Leaf("x")})})}), Leaf("d")},
                 {"A", "B", "C", "x", "d"}},
        WalkCase{"TrailingEmptyGroups", {Leaf("a"), Group("B", {Group("C")})}, {"a", "B", "C"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Walk, FromANestedListRunsOnToTheEndOfTheTree) {
    TNvDescriptor root;
    Build(root, {Group("G1", {Leaf("a"), Leaf("b")}), Leaf("f"), Group("G2", {Leaf("c")})});
    // Starting in G1's children, the walk goes on past the end of that list into f, G2 and c.
    // CountItems, by contrast, stays inside its own list's subtree: G2's children count 1.
    EXPECT_EQ(WalkOrder(*root.First()->Children()), (QStringList{"a", "b", "f", "G2", "c"}));
    EXPECT_EQ(root.Last()->Children()->CountItems(), 1);
}

TEST(Walk, AttributesAreNotPartOfTheWalk) {
    TNvDescriptor root;
    Build(root, {Leaf("a"), Leaf("b")});
    root.First()->SetAttr(QStringLiteral("x"), QStringLiteral("1"));
    // NextInTree skips the attribute list of a, so a is followed directly by b, and b ends the
    // tree.
    EXPECT_EQ(root.First()->NextInTree(), root.Last());
    EXPECT_EQ(root.Last()->NextInTree(), nullptr);
}

// ---- attributes

class Attributes : public testing::Test {
  protected:
    TNvDescriptor root;
    // The item is initialised from root, which works because root is declared first and so already
    // exists.
    TNvDescriptorItem& item = root.AddItem(QStringLiteral("Рост"));
};

TEST_F(Attributes, SetAttrKeepsTheFirstWrittenNameAndPlace) {
    item.SetAttr(QStringLiteral("inputsize"), QStringLiteral("5"));
    item.SetAttr(QStringLiteral("value"), QStringLiteral("170"));
    // A name that differs only in letter case overwrites the value but keeps the first spelling
    // and its position in the list.
    item.SetAttr(QStringLiteral("inputSize"), QStringLiteral("7"));
    item.SetAttr(QStringLiteral("Значение"), QStringLiteral("a"));
    item.SetAttr(QStringLiteral("зНАЧЕНИЕ"), QStringLiteral("b"));

    QStringList pairs;
    for (const TNvDescriptorItem* a = item.Attributes().First(); a; a = a->Next())
        pairs << a->Name + u'=' + a->Value;
    EXPECT_EQ(pairs, (QStringList{"inputsize=7", "value=170", "Значение=b"}));
    EXPECT_EQ(item.GetAttr(QStringLiteral("INPUTSIZE")), QStringLiteral("7"));
    EXPECT_EQ(item.GetAttr(QStringLiteral("ЗНАЧЕНИЕ")), QStringLiteral("b"));
    // A missing attribute reads as an empty string, the same thing an attribute set to empty would
    // return.
    EXPECT_EQ(item.GetAttr(QStringLiteral("missing")), QString());
    ExpectSound(root);
}

// Only letters fold: ASCII signs that differ by the case bit ("@" and "`", "[" and "{") are
// different names, and a non-ASCII letter folds as Qt folds it (KELVIN SIGN is "k").
TEST_F(Attributes, NamesMatchIgnoringLetterCaseOnly) {
    struct Case {
        const char16_t* stored;
        const char16_t* asked;
        bool found;
    };
    const Case cases[] = {
        {u"type", u"TYPE", true},      {u"Ref2", u"rEF2", true},   {u"a@b", u"a`b", false},
        {u"x[", u"x{", false},         {u"ab", u"abc", false},     {u"size", u"sizK", false},
        {u"mark", u"marK", true}, {u"Ёлка", u"ёЛКА", true},   {u"type", u"tipe", false},
    };
    for (const Case& c : cases) {
        // An item with no holder still keeps its own attributes, so each case starts with a fresh,
        // empty one.
        TNvDescriptorItem free(nullptr);
        free.SetAttr(QString::fromUtf16(c.stored), QStringLiteral("1"));
        // Found means the stored value "1" comes back; a miss comes back as an empty string.
        EXPECT_EQ(free.GetAttr(QString::fromUtf16(c.asked)).isEmpty(), !c.found)
            << QString::fromUtf16(c.stored).toStdString() << " / "
            << QString::fromUtf16(c.asked).toStdString();
    }
}

TEST_F(Attributes, GetAttrIntReadsDecimalIntegersOnly) {
    struct Case {
        const char* text;  // null: attribute missing
        int32_t expected;
    };
    const Case cases[] = {{nullptr, 0}, {"abc", 0}, {"", 0},           {"12", 12},
                          {" 12 ", 12}, {"-3", -3}, {"+4", 4},         {"1.5", 0},
                          {"0x1A", 0},  {"9 9", 0}, {"99999999999", 0}};
    for (const Case& c : cases) {
        // Every case gets a new probe item, so the missing case never sees an attribute left over
        // from an earlier case; duplicate item names are allowed.
        TNvDescriptorItem& probe = root.AddItem(QStringLiteral("probe"));
        if (c.text) probe.SetAttr(QStringLiteral("level"), QString::fromUtf8(c.text));
        // The attribute is asked for as "Level" after being stored as "level".
        EXPECT_EQ(probe.GetAttrInt(QStringLiteral("Level")), c.expected)
            << (c.text ? c.text : "missing");
    }
}

TEST(Find, MatchesNamesIgnoringCyrillicAndLatinCase) {
    TNvDescriptor root;
    Build(root, {Leaf("Ф.И.О."), Leaf("Частота"), Leaf("Pulse")});
    EXPECT_EQ(root.Find(QStringLiteral("ф.и.о.")), root.First());
    EXPECT_EQ(root.Find(QStringLiteral("ЧАСТОТА")), root.ItemAt(1));
    EXPECT_EQ(root.Find(QStringLiteral("pULSE")), root.Last());
    // A prefix of a name does not match.
    EXPECT_EQ(root.Find(QStringLiteral("Частот")), nullptr);
    EXPECT_EQ(TNvDescriptor().Find(QStringLiteral("x")), nullptr);
}

// ---- identities

TEST(ItemIds, MapBackToLiveItemsOnly) {
    TNvDescriptor root;
    Build(root, {Group("G", {Leaf("a"), Leaf("b")}), Leaf("f")});
    std::vector<TNvDescriptorItem*> items;
    // ForEachItem visits G, a, b and f in that order, so ids[0] through ids[3] belong to those
    // items.
    root.ForEachItem([&](TNvDescriptorItem* item, int32_t) { items.push_back(item); }, 0);
    std::vector<int32_t> ids;
    for (TNvDescriptorItem* item : items) {
        EXPECT_GT(item->Id(), 0);
        EXPECT_EQ(root.ItemById(item->Id()), item);
        EXPECT_EQ(item->Children() ? item->Children()->ItemById(item->Id()) : item, item)
            << "any list of the tree answers for the whole tree";
        // All ids in the tree must differ from one another.
        for (int32_t other : ids) EXPECT_NE(item->Id(), other);
        ids.push_back(item->Id());
    }

    delete items[0];  // the group, and with it a and b
    EXPECT_EQ(root.ItemById(ids[0]), nullptr);
    EXPECT_EQ(root.ItemById(ids[1]), nullptr);
    EXPECT_EQ(root.ItemById(ids[2]), nullptr);
    // f survives the deletion and keeps its id.
    EXPECT_EQ(root.ItemById(ids[3]), items[3]);
    const TNvDescriptorItem& fresh = root.AddItem(QStringLiteral("new"));
    for (int32_t old : ids) EXPECT_NE(fresh.Id(), old) << "ids are never reused";

    // 0, -1 and a large id that was never given out all find nothing.
    for (int32_t bad : {0, -1, 1 << 30}) EXPECT_EQ(root.ItemById(bad), nullptr);
    ExpectSound(root);
}

TEST(ItemIds, TreesNumberTheirItemsApart) {
    TNvDescriptor first;
    TNvDescriptor second;
    const TNvDescriptorItem& a = first.AddItem(QStringLiteral("a"));
    const TNvDescriptorItem& b = second.AddItem(QStringLiteral("b"));
    EXPECT_EQ(first.ItemById(a.Id()), &a);
    EXPECT_EQ(second.ItemById(b.Id()), &b);
    // Each tree numbers its items separately, so b's id may name a different item in the first
    // tree, but never b itself.
    EXPECT_NE(first.ItemById(b.Id()), &b);

    TNvDescriptorItem free(nullptr, QStringLiteral("free"));
    free.SetAttr(QStringLiteral("x"), QStringLiteral("1"));
    // A free item has id 0, the value that ItemById never maps to an item.
    EXPECT_EQ(free.Id(), 0);
    EXPECT_EQ(free.Holder(), nullptr);
    EXPECT_EQ(free.GetAttr(QStringLiteral("X")), QStringLiteral("1"));
    EXPECT_EQ(free.NextInTree(), nullptr);
}

TEST(Ownership, ListsKnowTheirOwnerAndKind) {
    TNvDescriptor root;
    TNvDescriptorItem& group = root.AddItem(QStringLiteral("G"));
    TNvDescriptor& children = group.EnsureChildren();
    EXPECT_EQ(&group.EnsureChildren(), &children) << "a second call keeps the same list";
    EXPECT_EQ(root.Kind(), TNvDescriptor::RootList);
    EXPECT_EQ(root.Owner(), nullptr);
    EXPECT_EQ(children.Kind(), TNvDescriptor::ChildList);
    EXPECT_EQ(children.Owner(), &group);
    EXPECT_EQ(group.Attributes().Kind(), TNvDescriptor::AttributeList);
    EXPECT_EQ(group.Attributes().Owner(), &group);

    // The constructor form: the list takes the new item over.
    auto* field = new TNvDescriptorItem(&children, QStringLiteral("f"), QStringLiteral("v"));
    EXPECT_EQ(field->Holder(), &children);
    EXPECT_EQ(field->GetValue(), QStringLiteral("v"));
    // The constructor linked the item into children, which now owns it and will delete it.
    EXPECT_EQ(children.Count(), 1);
    ExpectSound(root);
}

}  // namespace
