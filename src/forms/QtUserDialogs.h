/*
 * Declares the Qt-backed UserDialogs; the using-declaration keeps the base class's other Ask
 * overloads visible beside the overridden one.
 */
#pragma once

#include "UserDialogs.h"

// The real dialogs: QMessageBox, QFileDialog, QDialog::exec and QDesktopServices.
class QtUserDialogs : public UserDialogs {
public:
    void Message(QWidget* owner, const QString& text, Icon icon) override;
    using UserDialogs::Ask;
    bool Ask(QWidget* owner, const QString& text, Answer byDefault) override;
    QString SaveFileName(QWidget* owner, const FileRequest& request) override;
    QString OpenFileName(QWidget* owner, const FileRequest& request) override;
    int Run(QDialog& dialog) override;
    void OpenUrl(const QUrl& url) override;
};
