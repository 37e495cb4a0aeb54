#pragma once

// A key pressed on the keyboard row of the current list, as the window hands it to the model.
// The window maps its toolkit's keys onto these; Ctrl+Enter and Escape stay the window's own.
enum class EntryKey {
    None,
    Up,
    Down,
    PageUp,
    PageDown,
    Home,
    End,
    Enter,    // Enter or Return
    Edit,     // F2
    Tab,
    Backtab,  // Shift+Tab
    Space,
    Left,
    Right,
    Character,  // a typed character other than the space: a digit or a letter
};

struct EntryKeyPress {
    EntryKey key = EntryKey::None;
    char32_t ch = 0;   // for Character
    int pageRows = 1;  // rows of the list a page step moves, as many as it shows
};
