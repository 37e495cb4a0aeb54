// The sample kinds' protocols filled in whole, once from the keyboard alone and once with the
// mouse, and read back from main.dbf: every value as typed or picked, the same either way.
#include "EntryKeysFixture.h"

#include <QDir>
#include <QWheelEvent>

#include <map>

#include "../QtPrinters.h"
#include "catalog/Install.h"
#include "store/MainTable.h"
#include "catalog/NewProtocol.h"
#include "binding/PressLayout.h"

namespace {

const char* const kSamplePackages[] = {"general-exam.prt", "abdominal-ultrasound.prt"};

// What one item of the protocol gets and how.
struct Step {
    enum class Kind { Text, Number, Whole, Radio, Checkbox };
    int row = 0;
    Kind kind = Kind::Text;
    QString field;
    QString typed;   // text, number and whole items
    int choice = 0;  // radio items
    QString letter;  // a radio choice picked by the letter it alone begins with
    QStringList choices;
};

const char* KindName(Step::Kind kind) {
    switch (kind) {
        case Step::Kind::Text: return "текст";
        case Step::Kind::Number: return "число";
        case Step::Kind::Whole: return "целое число";
        case Step::Kind::Radio: return "выбор одного";
        case Step::Kind::Checkbox: return "флажок";
    }
    return "?";
}

class SampleFill : public EntryWindowTest {
protected:
    // Installs a sample package as the current kind and creates a protocol of it.
    int InstallAndCreate(const char* package) {
        view.reset();
        data.env.MainDB.reset();
        const InstallOutcome outcome = InstallPackage(data.root, QStringLiteral(VELMORA_SOURCE_DIR "/packages/") + package);
        EXPECT_TRUE(outcome.ok()) << outcome.message.toStdString() << " " << outcome.detail.toStdString();
        data.env.KindSubfolder = QStringLiteral("db/") + outcome.folderName;
        bool created = false;
        CreateMainTable(data.env.KindFolder(), created);
        data.env.MainDB = std::make_unique<TFolderDB>(data.env.KindFolder());
        return NewProtocol();
    }
    int NewProtocol() {
        return CreateProtocol(*data.env.MainDB, NextProtocolNumber(*data.env.MainDB), QStringLiteral("Иванова Анна"), {});
    }

    // A value for every item of the current list, each kind in its own way; radio choices
    // alternate between picks by digit and by a letter only their choice begins with.
    std::vector<Step> Plan() {
        std::vector<Step> plan;
        int radios = 0;
        for (int row = 1; row < Cur().RowCount(); ++row) {
            const TNvDescriptorItem& item = *ItemOf(Cur(), row);
            Step step;
            step.row = row;
            step.field = item.GetAttr("field");
            const QString input = item.GetAttr("input");
            const QString type = item.GetAttr("type");
            if (input == "checkbox") {
                step.kind = Step::Kind::Checkbox;
            } else if (input == "radio") {
                step.kind = Step::Kind::Radio;
                step.choices = Session().ReferenceNames(item);
                step.choice = 1 + (radios + 1) % int(step.choices.size());
                const QString first = step.choices[step.choice - 1].left(1).toLower();
                int sharing = 0;
                for (const QString& name : step.choices) sharing += name.left(1).toLower() == first;
                if (radios++ % 2 == 1 && sharing == 1) step.letter = first;
            } else if (type == "float") {
                step.kind = Step::Kind::Number;
                step.typed = QString::number((item.GetAttrInt("minvalue") + item.GetAttrInt("maxvalue")) / 2);
            } else if (type == "int") {
                step.kind = Step::Kind::Whole;
                step.typed = QString::number(3 + row);
            } else {
                step.kind = Step::Kind::Text;
                step.typed = QStringLiteral("Запись %1, без особенностей").arg(row);
            }
            plan.push_back(step);
        }
        return plan;
    }

    // The protocol's row as main.dbf holds it against the plan: what differs, one line each.
    QStringList Differences(int number, const std::vector<Step>& plan) {
        TMyQuerySlot slot;
        data.env.MainDB->OpenQuery(QStringLiteral("select * from main where code=%1").arg(number), slot, false);
        TDbQuery& row = *slot->Query;
        if (row.RecordCount() != 1) return {QStringLiteral("no row %1").arg(number)};
        QStringList differences;
        for (const Step& step : plan) {
            const TDbField& f = row.FieldByName(step.field);
            QString got, wanted;
            switch (step.kind) {
                case Step::Kind::Text: got = f.AsString(), wanted = step.typed; break;
                case Step::Kind::Number:
                case Step::Kind::Whole: got = QString::number(f.AsFloat()), wanted = step.typed; break;
                case Step::Kind::Radio: got = QString::number(f.AsInteger()), wanted = QString::number(step.choice); break;
                case Step::Kind::Checkbox: got = QString::number(f.AsInteger()), wanted = "1"; break;
            }
            if (got != wanted) differences << step.field + ": " + got + " instead of " + wanted;
        }
        return differences;
    }

    // What the items of one kind took.
    struct Effort {
        int items = 0;
        int typed = 0;  // characters of the values
        int other = 0;  // keys that are no character of a value, or clicks
    };

    // Turns the wheel over the current list a notch at a time until row is shown whole, as a
    // user does before clicking it; returns the notches.
    int WheelTo(int row) {
        int notches = 0;
        for (int turns = 0; turns < 100; ++turns) {
            const QRect r = Cur().RowRect(row);
            const int height = Cur().viewport()->height();
            const int distance = r.top() < 0 ? 120 : r.bottom() >= height ? -120 : 0;  // away: up
            if (distance == 0) return notches;
            const QPoint at(20, height / 2);
            QWheelEvent turn(at, Cur().viewport()->mapToGlobal(at), QPoint(), QPoint(0, distance), Qt::NoButton,
                             Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(Cur().viewport(), &turn);
            Settle();
            ++notches;
        }
        ADD_FAILURE() << "row " << row << " never came into view";
        return notches;
    }

    // Prints what each kind of item took, for people comparing keyboard and mouse.
    static void Report(const char* package, const char* how, const std::map<Step::Kind, Effort>& efforts,
                       int extra, const char* extraWhat, int notches = -1) {
        QString line = QStringLiteral("%1, %2:").arg(package, how);
        int typed = 0, other = extra;
        for (const auto& [kind, effort] : efforts) {
            line += QStringLiteral(" %1 x%2: %3 typed + %4;")
                        .arg(KindName(kind))
                        .arg(effort.items)
                        .arg(effort.typed)
                        .arg(effort.other);
            typed += effort.typed;
            other += effort.other;
        }
        line += QStringLiteral(" %1: %2; all: %3 typed + %4").arg(extraWhat).arg(extra).arg(typed).arg(other);
        if (notches >= 0) line += QStringLiteral("; wheel notches to bring rows into view: %1").arg(notches);
        std::printf("[ counts   ] %s\n", line.toUtf8().constData());
    }
};

// The whole protocol from the keyboard: Enter opens the first editor, each editor's Enter
// writes and opens the next, a digit or a letter picks a choice and moves on, Space and Enter
// set a check box and move on, and Ctrl+Enter writes the last value and closes.
TEST_F(SampleFill, EveryItemOfBothSampleKindsFromTheKeyboardAlone) {
    for (const char* package : kSamplePackages) {
        SCOPED_TRACE(package);
        const int number = InstallAndCreate(package);
        MousePresses mouse;
        Show(number);
        ASSERT_TRUE(Cur().hasFocus());
        const std::vector<Step> plan = Plan();
        ASSERT_GT(plan.size(), 10u);
        Keyboard keys;
        std::map<Step::Kind, Effort> efforts;
        int letters = 0, digits = 0;
        keys.Press(Qt::Key_Return);  // the keyboard starts on the first item: open it
        for (const Step& step : plan) {
            SCOPED_TRACE(step.field.toStdString());
            const Keyboard before = keys;
            const bool last = &step == &plan.back();
            switch (step.kind) {
                case Step::Kind::Text:
                case Step::Kind::Number:
                case Step::Kind::Whole:
                    ASSERT_NE(view->Editor(), nullptr);  // moving on opened it
                    ASSERT_EQ(Cur().Selected(), step.row);
                    keys.Type(step.typed);
                    if (!last) keys.Press(Qt::Key_Return);
                    break;
                case Step::Kind::Radio:
                    ASSERT_EQ(view->Editor(), nullptr);  // the keyboard rests on the choices
                    ASSERT_EQ(Cur().currentRow(), step.row);
                    ASSERT_TRUE(Cur().hasFocus());
                    if (step.letter.isEmpty()) {
                        keys.Type(QString::number(step.choice % 10));
                        ++digits;
                    } else {
                        keys.Type(step.letter);
                        ++letters;
                    }
                    break;
                case Step::Kind::Checkbox:
                    ASSERT_EQ(Cur().currentRow(), step.row);
                    keys.Press(Qt::Key_Space);
                    keys.Press(Qt::Key_Return);
                    break;
            }
            Effort& effort = efforts[step.kind];
            effort.items++;
            // A radio's digit or letter is the pick itself, not a value typed.
            const bool pick = step.kind == Step::Kind::Radio;
            effort.typed += pick ? 0 : keys.typed - before.typed;
            effort.other += keys.pressed - before.pressed + (pick ? keys.typed - before.typed : 0);
        }
        keys.Press(Qt::Key_Return, Qt::ControlModifier);
        EXPECT_FALSE(view->isVisible());
        EXPECT_EQ(mouse.events, 0);
        EXPECT_GT(letters, 0);
        EXPECT_GT(digits, 0);
        EXPECT_EQ(Differences(number, plan), QStringList{});
        EXPECT_TRUE(dialogs.messages.empty()) << dialogs.MessageTexts().join(" | ").toStdString();
        Report(package, "keyboard", efforts, 2, "Enter at the start and Ctrl+Enter");
    }
}

// The same protocols with the mouse: the wheel to bring each item into view, a click on it
// (then typing into its editor), a click on each choice, and "Записать и выйти"; the row is the
// same as from the keyboard.
TEST_F(SampleFill, TheSameProtocolsByMouseGiveTheSameRows) {
    for (const char* package : kSamplePackages) {
        SCOPED_TRACE(package);
        const int number = InstallAndCreate(package);
        Show(number);
        MousePresses mouse;
        const std::vector<Step> plan = Plan();
        const EntryMetrics metrics = view->Painter().Metrics(Cur());
        std::map<Step::Kind, Effort> efforts;  // other: clicks
        int notches = 0;
        for (const Step& step : plan) {
            SCOPED_TRACE(step.field.toStdString());
            const TNvDescriptorItem& item = *ItemOf(Cur(), step.row);
            int dy = 2;
            if (step.kind == Step::Kind::Radio) {
                // The first pixel row of the wanted choice, found as the press mapping finds it.
                const int name = NameHeight(metrics, item);
                while (ChoiceAt(metrics, item.GetAttrInt("level"), step.choices, dy - name, item.GetAttrInt("margin")) !=
                       step.choice)
                    ++dy;
            }
            notches += WheelTo(step.row);
            QTest::mouseClick(Cur().viewport(), Qt::LeftButton, {}, QPoint(20, Cur().RowRect(step.row).top() + dy));
            Settle();
            if (!step.typed.isEmpty()) {
                ASSERT_NE(view->Editor(), nullptr);
                Type(step.typed);
            }
            Effort& effort = efforts[step.kind];
            effort.items++;
            effort.typed += int(step.typed.size());
            effort.other++;
        }
        QTest::mouseClick(ui().Ok_BTN, Qt::LeftButton);
        Settle();
        EXPECT_FALSE(view->isVisible());
        EXPECT_EQ(mouse.count, int(plan.size()) + 1);  // the clicks counted are the presses made
        EXPECT_EQ(Differences(number, plan), QStringList{});
        EXPECT_TRUE(dialogs.messages.empty()) << dialogs.MessageTexts().join(" | ").toStdString();
        Report(package, "mouse (clicks)", efforts, 1, "Записать и выйти", notches);
    }
}

}  // namespace
