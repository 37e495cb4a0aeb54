#pragma once

#include "binding/PrintedDocument.h"

class QWidget;
class UserDialogs;

// The print preview of a printed protocol or blank form, A4 pages as they print, with the
// dialog's print button and "Сохранить в PDF...". Runs through dialogs (modal).
void ShowPrintPreview(QWidget* owner, const PrintedDocument& document, UserDialogs& dialogs);
