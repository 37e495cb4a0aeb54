// Undo in the entry window: each value written this showing can be put back, latest first,
// and putting it back is written like any other change (so the row and its journal say so).
#include "binding/ProtocolSession.h"


void ProtocolSession::RememberChange(TNvDescriptorItem& item, const HeldValue& before,
                                     const SaveOutcome& save) {
    if (undoing_ || save.status != SaveOutcome::Status::Written) return;
    const HeldValue now = Held(item);
    // A commit that left the value as it was gives the user nothing to take back.
    if (now.value == before.value && now.define == before.define) return;
    undo_.push_back({&item, before});
}

UndoOutcome ProtocolSession::Undo() {
    UndoOutcome outcome;
    if (!tree_ || undo_.empty()) return outcome;
    const UndoStep step = undo_.back();
    undo_.pop_back();
    TNvDescriptorItem& item = *step.item;
    const HeldValue held = Held(item);
    Restore(item, step.before);
    undoing_ = true;
    outcome.save = Save(item, held);
    undoing_ = false;
    // The row kept the later value: the step stays, so the next undo tries it again.
    if (!outcome.save.Ok()) undo_.push_back(step);
    outcome.undone = true;
    outcome.item = &item;
    RebuildAfterCommit();
    return outcome;
}
