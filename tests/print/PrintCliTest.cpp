// velmora-cli print, run as a script runs it, on the sample kind "Общий осмотр": the PDF read
// back holds what the protocol holds; every way it can fail exits non-zero and says why.
#include "binding/PrintedProtocol.h"
#include "catalog/Kinds.h"

#include "../QtPrinters.h"
#include "../catalog/CliRunner.h"
#include "PdfText.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The kind's name as the commands take it; the package installed in SetUp has to provide a kind by
// this name, and the failure cases expect it quoted inside their messages.
const QString kKind = QStringLiteral("Общий осмотр");

class PrintCli : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HavePdfToText()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
        const CliRun install = InRoot({"install", VELMORA_SOURCE_DIR "/packages/general-exam.prt"});
        ASSERT_EQ(install.code, 0) << install.err.toStdString();
        // The last non-empty line that install prints is taken as the kind's folder, relative to
        // root_; folder_ then feeds the sql command and both loaders, so anything printed after
        // that line would break every test.
        folder_ = root_ + u'/' + install.out.split(u'\n', Qt::SkipEmptyParts).last();
        // The sql update, the print commands and LoadPrintedProtocol all address this as protocol
        // 1 (code=1), so it has to be the kind's first protocol.
        ASSERT_EQ(InRoot({"new", kKind, "Иванова Анна Петровна"}).code, 0);
        // A choice, both check box values, a number outside its bounds, one within, a text.
        const CliRun set = InRoot({"sql", folder_,
                                   "update main set state=2, edema=1, wheezing=0, temp=44.5, pulse=72, "
                                   "complaint='головная боль', breath=3 where code=1"});
        // A fatal failure in SetUp skips the test body, so no test runs against a protocol whose
        // values were never set.
        ASSERT_EQ(set.code, 0) << set.err.toStdString();
    }
    // Every command gets --data-root inside the temporary directory, so each test's install and
    // protocols live in a root of their own.
    CliRun InRoot(const QStringList& args) { return RunCli(QStringList{"--data-root", root_} + args); }

    // dir_ must stay declared before root_: members initialise in declaration order, and root_'s
    // initialiser calls dir_.filePath.
    QTemporaryDir dir_;
    QString root_ = dir_.filePath("root");
    QString folder_;
};

TEST_F(PrintCli, TheProtocolsPdfHoldsEveryLabelAndValue) {
    const QString pdf = dir_.filePath("protocol.pdf");
    const CliRun r = InRoot({"print", kKind, "1", pdf});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The page count is all that print writes to stdout; a protocol long enough to need a second
    // page would change this line.
    EXPECT_EQ(r.out, "1 page(s)\n");
    EXPECT_EQ(r.err, "");

    const QString whole = PdfText(pdf);
    for (const char* text : {"Общий осмотр", "Протокол №1", "Пациент:", "Иванова Анна Петровна", "Дата печати:",
                             "Данные обследования", "Страница 1 из 1"})
        EXPECT_TRUE(whole.contains(QString::fromUtf8(text))) << text;
    // The print date is today's, in dd.MM.yyyy, the same date handed to LoadPrintedProtocol below.
    EXPECT_TRUE(whole.contains(QDate::currentDate().toString("dd.MM.yyyy")));

    // The model says what every item prints as; the pages must hold all of it.
    const std::optional<PrintedDocument> document = LoadPrintedProtocol(folder_, kKind, 1, QDate::currentDate());
    // Loading protocol 1 through the model gives the label and value every item should print as;
    // nullopt means folder_ or the protocol was not found.
    ASSERT_TRUE(document);
    // pdftotext reads each column as its own band, so a label found here printed in the left
    // column; Squeezed drops the line breaks that wrapping adds.
    const QString labels = Squeezed(PdfText(pdf, kLabelBandX, kLabelBandWidth));
    const QString values = Squeezed(PdfText(pdf, kValueBandX, kValueBandWidth));
    // Only the lines of the first group are compared.
    for (const PrintedLine& line : document->groups.at(0).lines) {
        EXPECT_TRUE(labels.contains(Squeezed(line.label))) << line.label.toStdString();
        EXPECT_TRUE(values.contains(Squeezed(line.value))) << line.label.toStdString();
    }
    // What was set, as the reader sees it.
    EXPECT_TRUE(values.contains("44,5") || values.contains("44.5"));  // the locale's decimal separator
    // What SetUp wrote: the choice texts for state and breath, the two check box values, pulse 72,
    // and temp 44.5 outside the bounds 34 and 43 with its note.
    for (const char* text : {"средней тяжести", "головная боль", "ослаблено", "Да", "Нет", "72",
                             "(вне пределов: мин. 34, макс. 43)", "—"})
        EXPECT_TRUE(values.contains(Squeezed(QString::fromUtf8(text)))) << text;
}

TEST_F(PrintCli, TheBlankFormHoldsEveryLabelAndChoice) {
    const QString pdf = dir_.filePath("blank.pdf");
    // With --blank the command takes the kind and the output path but no protocol number.
    const CliRun r = InRoot({"print", "--blank", kKind, pdf});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString whole = Squeezed(PdfText(pdf));
    const PrintedDocument blank = LoadBlankForm(folder_, kKind, QDate::currentDate());
    int choices = 0;
    for (const PrintedLine& line : blank.groups.at(0).lines) {
        EXPECT_TRUE(whole.contains(Squeezed(line.label))) << line.label.toStdString();
        for (const QString& choice : line.choices) {
            EXPECT_TRUE(whole.contains(Squeezed(choice))) << choice.toStdString();
            ++choices;
        }
    }
    // The loop above passes vacuously if no line has choices; more than 20 proves that the form
    // lists the choices themselves.
    EXPECT_GT(choices, 20);
    // Nothing of protocol 1 is on the form.
    EXPECT_FALSE(whole.contains(Squeezed("Иванова")));
    EXPECT_FALSE(whole.contains(Squeezed("головная боль")));
}

TEST_F(PrintCli, FailuresExitNonZeroWithTheReasonAndNoFile) {
    const QString pdf = dir_.filePath("out.pdf");
    const struct {
        QStringList args;
        int code;
        const char* says;
    } cases[] = {
        {{"print", "Нет такого вида", "1", pdf}, 1, "no installed kind named \"Нет такого вида\""},
        {{"print", kKind, "7", pdf}, 1, "no protocol 7 of \"Общий осмотр\""},
        {{"print", kKind, "первый", pdf}, 2, "not a protocol number: первый"},
        {{"print", kKind, "1"}, 2, "usage:"},
        {{"print", "--blank", kKind, "1", pdf}, 2, "usage:"},
        {{"print", kKind, "1", dir_.filePath("no/such/folder/out.pdf")}, 1, "не удалось записать"},
    };
    // Exit code 1 is expected for a kind, protocol or file that is not there or cannot be written,
    // and 2 for malformed arguments.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun r = InRoot(c.args);
        EXPECT_EQ(r.code, c.code);
        // Only a part of stderr is matched, so a message may carry more detail around it.
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(QFile::exists(pdf));
    }
}

}  // namespace
