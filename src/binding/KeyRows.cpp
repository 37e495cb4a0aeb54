#include "binding/KeyRows.h"

#include "binding/RowText.h"

#include <algorithm>

namespace {

// The nearest keyboard row from row on in direction (+1 or -1), or -1.
int Nearest(const EntryList& list, int row, int direction) {
    for (; row >= 0 && row < list.RowCount(); row += direction)
        if (IsKeyRow(list, row)) return row;
    return -1;
}

// A page away in direction, or as far as the list goes. A heading there is passed over the same
// way, so a page step never ends where it began while there are rows beyond.
int PageFrom(const EntryList& list, int row, int direction, int page) {
    const int target = std::clamp(row + direction * page, 0, list.RowCount() - 1);
    const int beyond = Nearest(list, target, direction);
    return beyond >= 0 ? beyond : Nearest(list, target, -direction);
}

}  // namespace

bool IsKeyRow(const EntryList& list, int row) {
    return row >= 0 && row < list.RowCount() && !IsHeadingRow(list.Row(row));
}

int FirstKeyRow(const EntryList& list) {
    return Nearest(list, 0, 1);
}

int LastKeyRow(const EntryList& list) {
    return Nearest(list, list.RowCount() - 1, -1);
}

int StepKeyRow(const EntryList& list, int row, RowStep step, int pageRows) {
    const int page = std::max(1, pageRows);
    int target = -1;
    switch (step) {
        case RowStep::Up: target = Nearest(list, row - 1, -1); break;
        case RowStep::Down: target = Nearest(list, row + 1, 1); break;
        case RowStep::PageUp: target = PageFrom(list, row, -1, page); break;
        case RowStep::PageDown: target = PageFrom(list, row, 1, page); break;
        case RowStep::Home: target = FirstKeyRow(list); break;
        case RowStep::End: target = LastKeyRow(list); break;
    }
    return target >= 0 ? target : row;
}
