/*
 * Lays a document out as positioned runs on pages before anything is painted. A Layouter holds the
 * current y and the list of pages. Each placement appends runs to the last page, and Ensure opens
 * a new page when the next block would cross the bottom margin. Header places the title, heading
 * and fields. Group places a group's title and then its lines; each line becomes label cells and
 * value cells, placed row by row side by side. Fonts are measured with QFontMetricsF on the target
 * device, so every position is in that device's units.
 */
#include "print/PrintLayout.h"

#include "proc/Wrap.h"

#include <QFontMetricsF>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>

namespace {

// Device units per millimetre. At 300 dpi this is 300 / 25.4 ≈ 11.81.
double Mm(QPaintDevice* device) { return device->logicalDpiY() / 25.4; }

// Nesting moves items right only this many steps: deeper trees keep a label column to read.
constexpr int kDeepestIndent = 3;
// Depth 5 indents like depth 3; depth 0 is not indented.
int IndentSteps(int depth) { return std::min(depth, kDeepestIndent); }

// One line of a column of an item's row: a text, an empty box before a text, or a line to
// write on.
struct Cell {
    enum class Kind { Text, BoxedText, Write };
    Kind kind = Kind::Text;
    PrintFonts::Role role = PrintFonts::Value;
    QString text;
    bool marked = false;
    // Vertical space the cell takes, in device units.
    double height = 0;
};

class Layouter {
public:
    Layouter(const PrintFonts& fonts, const QSizeF& page, QPaintDevice* device)
        : mm_(Mm(device)) {
        // metrics_ is indexed by role, so the entries are built in enum order.
        for (int r = 0; r < PrintFonts::RoleCount; ++r) metrics_.emplace_back(fonts.font[r], device);
        // Margins are 20 mm left, 15 mm right, 15 mm top and 18 mm bottom. The bottom margin holds
        // the footer band from FooterBand.
        left_ = 20 * mm_;
        right_ = page.width() - 15 * mm_;
        top_ = 15 * mm_;
        bottom_ = page.height() - 18 * mm_;
        // Layout starts with one empty page, so Add always has a last page to append to.
        pages_.emplace_back();
        y_ = top_;
    }

    void Header(const PrintedDocument& d) {
        const double width = right_ - left_;
        // The kind name is wrapped to the full text width and centred line by line.
        for (const QString& line : Wrap(PrintFonts::Title, d.kindName, width)) {
            Text(PrintFonts::Title, left_, width, line, Qt::AlignHCenter);
            y_ += Step(PrintFonts::Title);
        }
        y_ += 2 * mm_;
        const double headingStep = Step(PrintFonts::Heading);
        if (d.blank) {
            // Room for the number after the heading, the pair centred.
            const double text = Advance(PrintFonts::Heading, d.heading);
            // Example on A4 (175 mm of text width) with a 60 mm heading: x = left + (175 - 60 -
            // 40) / 2, that is 37.5 mm in.
            const double x = left_ + (width - text - 40 * mm_) / 2;
            Text(PrintFonts::Heading, x, text + mm_, d.heading);
            // The rule spans one heading step, so its line lies at the bottom of the heading's
            // band.
            Rule(x + text + mm_, 40 * mm_, headingStep);
        } else {
            Text(PrintFonts::Heading, left_, width, d.heading, Qt::AlignHCenter);
        }
        y_ += headingStep + 4 * mm_;
        // A blank form leaves the patient empty, so Field draws a line to write on.
        Field(QStringLiteral("Пациент:"), d.blank ? QString() : d.patient);
        Field(QStringLiteral("Дата печати:"), d.printedOn);
        y_ += 2 * mm_;
        Rule(left_, width, 0);
        y_ += 4 * mm_;
    }

    void Group(const PrintedGroup& group) {
        const double indent = IndentSteps(group.depth) * 6 * mm_;
        // An untitled group needs no title room, so only its first row is kept from splitting off.
        const double titleStep = group.title.isEmpty() ? 0 : Step(PrintFonts::Group) + 2 * mm_;
        // The title goes to the next page rather than end one without its first item.
        Ensure(titleStep + (group.lines.empty() ? 0 : RowHeight(group.lines.front())));
        if (!group.title.isEmpty()) {
            const double width = right_ - left_ - indent;
            for (const QString& line : Wrap(PrintFonts::Group, group.title, width)) {
                // A long title is itself checked line by line, so its lines can run onto a new
                // page.
                Ensure(Step(PrintFonts::Group));
                Text(PrintFonts::Group, left_ + indent, width, line);
                y_ += Step(PrintFonts::Group);
            }
            Rule(left_ + indent, right_ - left_ - indent, 0);
            y_ += 2 * mm_;
        }
        for (const PrintedLine& line : group.lines) Place(line);
        y_ += 3 * mm_;
    }

    // Moves the pages out and leaves the Layouter empty, so it is called once, after every group.
    std::vector<PrintPage> Pages() { return std::move(pages_); }

private:
    // Label column: 44% of the text width, less the indent. The value column starts at 47%,
    // leaving a 3% gap. On A4 the label is at most 77 mm wide, and values start 82.25 mm in and
    // are 92.75 mm wide.
    double LabelX(int depth) const { return left_ + IndentSteps(depth) * 6 * mm_; }
    double LabelWidth(int depth) const { return (right_ - left_) * 0.44 - IndentSteps(depth) * 6 * mm_; }
    double ValueX() const { return left_ + (right_ - left_) * 0.47; }
    double ValueWidth() const { return right_ - ValueX(); }
    // The square for boxes is 90% of the value font's ascent.
    double BoxSide() const { return metrics_[PrintFonts::Value].ascent() * 0.9; }

    std::vector<Cell> LabelCells(const PrintedLine& line) const {
        std::vector<Cell> cells;
        for (const QString& text : Wrap(PrintFonts::Label, line.label, LabelWidth(line.depth)))
            cells.push_back({Cell::Kind::Text, PrintFonts::Label, text, false, Step(PrintFonts::Label)});
        return cells;
    }

    std::vector<Cell> ValueCells(const PrintedLine& line) const {
        std::vector<Cell> cells;
        const double width = ValueWidth();
        const double step = Step(PrintFonts::Value);
        switch (line.kind) {
            case PrintedLine::Kind::Value:
                for (const QString& text : Wrap(PrintFonts::Value, line.value, width))
                    cells.push_back({Cell::Kind::Text, PrintFonts::Value, text, line.outOfBounds, step});
                // An out-of-bounds value is marked and followed by its note in parentheses, also
                // marked, in the note font.
                if (line.outOfBounds)
                    for (const QString& text : Wrap(PrintFonts::Note, QStringLiteral("(") + line.note + QStringLiteral(")"), width))
                        cells.push_back({Cell::Kind::Text, PrintFonts::Note, text, true, Step(PrintFonts::Note)});
                break;
            case PrintedLine::Kind::Write:
                // Two lines of handwriting.
                for (int i = 0; i < 2; ++i) cells.push_back({Cell::Kind::Write, PrintFonts::Value, {}, false, step * 1.5});
                break;
            case PrintedLine::Kind::Box:
                // A Box line is one empty box with 1.2 line steps of room.
                cells.push_back({Cell::Kind::BoxedText, PrintFonts::Value, {}, false, step * 1.2});
                break;
            case PrintedLine::Kind::Choices: {
                // Choice text is wrapped to the width left after the box and a 2 mm gap.
                const double textWidth = width - BoxSide() - 2 * mm_;
                for (const QString& choice : line.choices) {
                    const QStringList lines = Wrap(PrintFonts::Label, choice, textWidth);
                    // The first line of each choice carries its box. The last line gets 1.2 steps,
                    // which leaves a gap before the next choice.
                    for (qsizetype i = 0; i < lines.size(); ++i)
                        cells.push_back({i == 0 ? Cell::Kind::BoxedText : Cell::Kind::Text, PrintFonts::Label,
                                         lines[i], false, step * (i + 1 == lines.size() ? 1.2 : 1.0)});
                }
                // A Choices line with no choices gets one writing line instead.
                if (line.choices.isEmpty())
                    cells.push_back({Cell::Kind::Write, PrintFonts::Value, {}, false, step * 1.5});
                break;
            }
        }
        return cells;
    }

    // The height of an item's row, as far as it is kept on one page.
    double RowHeight(const PrintedLine& line) const {
        const std::vector<Cell> labels = LabelCells(line);
        const std::vector<Cell> values = ValueCells(line);
        // Capped at the page body, so the keep-with-title check in Group never asks for more than
        // a whole page.
        return std::min(RowHeight(labels, values), bottom_ - top_);
    }

    // The height is the sum, over row index, of the taller of the label cell and the value cell at
    // that index. Example: label heights 5,5,5 and value heights 6,6 give 6 + 6 + 5 = 17.
    static double RowHeight(const std::vector<Cell>& labels, const std::vector<Cell>& values) {
        double total = 0;
        for (size_t i = 0; i < std::max(labels.size(), values.size()); ++i)
            total += std::max(i < labels.size() ? labels[i].height : 0.0, i < values.size() ? values[i].height : 0.0);
        return total;
    }

    // An item's row, the label's lines beside the value's; only a row longer than a page runs
    // on over the next.
    void Place(const PrintedLine& line) {
        const std::vector<Cell> labels = LabelCells(line);
        const std::vector<Cell> values = ValueCells(line);
        const size_t n = std::max(labels.size(), values.size());
        // A row that fits on a page is not split.
        if (const double total = RowHeight(labels, values); total <= bottom_ - top_) Ensure(total);
        for (size_t i = 0; i < n; ++i) {
            double h = 0;
            if (i < labels.size()) h = labels[i].height;
            if (i < values.size()) h = std::max(h, values[i].height);
            // Each label and value pair is still kept together on one page.
            Ensure(h);
            if (i < labels.size()) PlaceCell(labels[i], LabelX(line.depth), LabelWidth(line.depth), h);
            if (i < values.size()) PlaceCell(values[i], ValueX(), ValueWidth(), h);
            y_ += h;
        }
        y_ += 1.5 * mm_;
    }

    void PlaceCell(const Cell& cell, double x, double width, double height) {
        switch (cell.kind) {
            case Cell::Kind::Text:
                Text(cell.role, x, width, cell.text,
                     Qt::AlignLeft, cell.marked);
                break;
            case Cell::Kind::BoxedText: {
                const double side = BoxSide();
                // The box is centred vertically within one line step of the cell's role.
                const double top = y_ + (Step(cell.role) - side) / 2;
                PrintRun box;
                box.kind = PrintRun::Kind::Box;
                box.rect = QRectF(x, top, side, side);
                Add(box);
                // Text after the box starts past the box and a 2 mm gap; an empty text leaves the
                // box alone.
                if (!cell.text.isEmpty()) Text(cell.role, x + side + 2 * mm_, width - side - 2 * mm_, cell.text);
                break;
            }
            case Cell::Kind::Write:
                // A writing line lies at the bottom of a band as tall as the cell's row.
                Rule(x, width, height);
                break;
        }
    }

    QStringList Wrap(PrintFonts::Role role, const QString& text, double width) const {
        const QFontMetricsF& fm = metrics_[role];
        const TextWidth measure = [&fm](QStringView s) { return int(std::ceil(fm.horizontalAdvance(s.toString()))); };
        QStringList lines;
        for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
            for (int n = 0;; ++n) {
                const QString line = WrapLine(measure, paragraph, n, int(width));
                if (line.isEmpty()) break;
                lines << line;
            }
        }
        return lines;
    }

    double Step(PrintFonts::Role role) const { return metrics_[role].lineSpacing(); }
    double Advance(PrintFonts::Role role, const QString& text) const { return metrics_[role].horizontalAdvance(text); }

    void Ensure(double height) {
        // No new page when the block fits, or when y is still at the top. At the top, a block
        // taller than a page starts where it is instead of opening page after page.
        if (y_ + height <= bottom_ || y_ <= top_) return;
        pages_.emplace_back();
        y_ = top_;
    }

    void Field(const QString& label, const QString& value) {
        const double step = Step(PrintFonts::Label);
        // The value starts 2 mm after the label's own advance, so each field's label column is as
        // wide as its label.
        const double x = left_ + Advance(PrintFonts::Label, label) + 2 * mm_;
        Text(PrintFonts::Label, left_, x - left_, label);
        // An empty value gets a writing line in a band 1.2 label steps tall.
        if (value.isEmpty()) Rule(x, right_ - x, step * 1.2);
        else Text(PrintFonts::Value, x, right_ - x, value);
        y_ += step * 1.3;
    }

    void Text(PrintFonts::Role role, double x, double width, const QString& text,
              Qt::Alignment align = Qt::AlignLeft, bool marked = false) {
        PrintRun run;
        // The rect is one line step of the role's font high.
        run.rect = QRectF(x, y_, width, Step(role));
        run.role = role;
        run.text = text;
        run.align = align;
        run.marked = marked;
        Add(run);
    }

    // A line along the bottom of a band height high from the current y.
    void Rule(double x, double width, double height) {
        PrintRun run;
        run.kind = PrintRun::Kind::Rule;
        // A height of 0 puts the line at the current y itself.
        run.rect = QRectF(x, y_, width, height);
        Add(run);
    }

    void Add(const PrintRun& run) { pages_.back().runs.push_back(run); }

    double mm_;
    std::vector<QFontMetricsF> metrics_;
    double left_, right_, top_, bottom_;
    double y_;
    std::vector<PrintPage> pages_;
};

}  // namespace

PrintFonts PrintFonts::Standard() {
    PrintFonts fonts;
    // A face list: the second family is used where the first is not installed.
    const QStringList families{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
    auto make = [&](double points, bool bold, bool italic) {
        QFont font;
        font.setFamilies(families);
        font.setPointSizeF(points);
        font.setBold(bold);
        font.setItalic(italic);
        return font;
    };
    // Sizes are in points. The value font is the label's size, bold, to set values apart from
    // their labels.
    fonts.font[Title] = make(14, true, false);
    fonts.font[Heading] = make(13, true, false);
    fonts.font[Group] = make(11, true, false);
    fonts.font[Label] = make(10, false, false);
    fonts.font[Value] = make(10, true, false);
    fonts.font[Note] = make(9, false, true);
    fonts.font[Footer] = make(8, false, false);
    return fonts;
}

std::vector<PrintPage> LayOutDocument(const PrintedDocument& document, const PrintFonts& fonts,
                                      const QSizeF& page, QPaintDevice* device) {
    // The header goes first, so the groups follow it on the first page.
    Layouter layouter(fonts, page, device);
    layouter.Header(document);
    for (const PrintedGroup& group : document.groups) layouter.Group(group);
    return layouter.Pages();
}

QRectF FooterBand(const QSizeF& page, QPaintDevice* device) {
    const double mm = Mm(device);
    // The band spans the same width as the text column (20 mm left, 15 mm right). It lies 13 mm to
    // 7 mm above the sheet's bottom edge, inside the 18 mm margin.
    return QRectF(20 * mm, page.height() - 13 * mm, page.width() - 35 * mm, 6 * mm);
}
