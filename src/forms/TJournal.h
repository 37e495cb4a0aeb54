#pragma once

#include <QDialog>

#include <memory>
#include <vector>

#include "binding/Journal.h"
#include "catalog/JournalView.h"

namespace Ui {
class TJournal;
}

// The change history: rows of a kind's journal (time, who, where, protocol, action, field,
// value before and after). For the register window it is the whole kind's, filtered by protocol
// number and by days; for the entry window one protocol's, without the filter.
class TJournal : public QDialog {
    Q_OBJECT
public:
    explicit TJournal(QWidget* owner);
    ~TJournal() override;

    // The kind's journal, oldest first, with the filter; fields read by their labels.
    void ShowKind(std::vector<JournalRow> rows, JournalFieldLabels labels);
    // One protocol's journal rows, oldest first.
    void ShowProtocol(int number, std::vector<JournalRow> rows, JournalFieldLabels labels);

    Ui::TJournal& Controls() { return *ui; }

public slots:
    // A filter control changed: the table shows what passes now.
    void Filter_Change();

private:
    void Fill(const std::vector<JournalRow>& rows);

    std::unique_ptr<Ui::TJournal> ui;
    std::vector<JournalRow> rows_;
    JournalFieldLabels labels_;
};
