#pragma once

#include "forms/EntryWindow.h"

#include <vector>

// Records the protocols the register opens, instead of showing a window.
class RecordingEntryWindow : public EntryWindow {
public:
    explicit RecordingEntryWindow(std::vector<int>& opened) : opened_(opened) {}
    int OpenProtocol(int number) override {
        opened_.push_back(number);
        return 1;
    }

private:
    std::vector<int>& opened_;
};
