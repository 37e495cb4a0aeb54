#pragma once

#include <QDialog>

#include <memory>
#include <vector>

#include "binding/Journal.h"
#include "catalog/DeletedProtocols.h"
#include "store/TFolderDB.h"

namespace Ui {
class TDeleted;
}
class UserDialogs;

// The kind's deleted protocols (number, patient, when and by whom deleted); "Восстановить"
// brings the chosen one back, under the next free number when its own has been given to
// another protocol since, which the user is told.
class TDeleted : public QDialog {
    Q_OBJECT
public:
    TDeleted(TFolderDB& db, JournalAuthor author, UserDialogs& dialogs, QWidget* owner);
    ~TDeleted() override;

    // Reads the list again. Throws EngineError.
    void Fill();
    // Whether a protocol came back while the window was open: the register must look again.
    bool Restored() const { return restored_; }

    Ui::TDeleted& Controls() { return *ui; }

public slots:
    void Restore_BTNClick();

private:
    std::unique_ptr<Ui::TDeleted> ui;
    TFolderDB& db_;
    JournalAuthor author_;
    UserDialogs& dialogs_;
    std::vector<DeletedProtocol> deleted_;
    bool restored_ = false;
};
