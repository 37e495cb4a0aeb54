#pragma once

// libxlsxwriter, opened when a workbook is first written rather than at start: like libzip it
// brings libcrypto, whose symbol bindings every start of the program and of each velmora-cli
// command would otherwise pay. Calls go through Xlsx(): Xlsx().workbook_close(workbook).

#include <xlsxwriter.h>

#define VELMORA_XLSX_FUNCTIONS(X)                                                                \
    X(workbook_new_opt)                                                                          \
    X(workbook_add_worksheet)                                                                    \
    X(workbook_add_format)                                                                       \
    X(workbook_close)                                                                            \
    X(format_set_bold)                                                                           \
    X(worksheet_write_string)                                                                    \
    X(worksheet_write_number)                                                                    \
    X(worksheet_freeze_panes)                                                                    \
    X(lxw_strerror)

struct XlsxFunctions {
#define VELMORA_XLSX_POINTER(name) decltype(&::name) name = nullptr;
    VELMORA_XLSX_FUNCTIONS(VELMORA_XLSX_POINTER)
#undef VELMORA_XLSX_POINTER
};

// The functions, looked up on the first call; nullptr (with the reason in *error) when the
// library cannot be opened, so that the other export formats still work without it.
const XlsxFunctions* Xlsx(const char** error = nullptr);
