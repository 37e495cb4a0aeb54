#pragma once

#include "binding/EntryList.h"

// The keyboard row of the current list: the row the keys work on. Group headings are never
// keyboard rows; every other row is, whatever its item takes.

// Whether row is a row of list that the keyboard can rest on.
bool IsKeyRow(const EntryList& list, int row);
// The first / last such row, or -1 when the list has none.
int FirstKeyRow(const EntryList& list);
int LastKeyRow(const EntryList& list);

enum class RowStep { Up, Down, PageUp, PageDown, Home, End };

// The keyboard row after a step from row; headings are passed over, and a step that finds no
// row beyond them stays on row. A page is pageRows rows (at least one).
int StepKeyRow(const EntryList& list, int row, RowStep step, int pageRows);
