/*
 * Keeps the steps in a vector, with index counting the steps made. Push cuts off the redoable
 * steps, then merges the new step into the last one or appends it.
 */
#include "session/UndoStack.h"

void UndoStack::Push(std::unique_ptr<UndoStep> step) {
    steps.resize(static_cast<size_t>(index));
    if (index > 0) {
        UndoStep& last = *steps.back();
        if (last.MergeKind() != -1 && last.MergeKind() == step->MergeKind() && last.MergeWith(*step)) {
            // A step that a merge emptied, such as a value dragged away and back, is removed.
            if (last.Obsolete()) {
                steps.pop_back();
                --index;
            }
            return;
        }
    }
    steps.push_back(std::move(step));
    ++index;
}

void UndoStack::Undo() {
    if (!CanUndo()) return;
    --index;
    steps[static_cast<size_t>(index)]->Undo();
}

void UndoStack::Redo() {
    if (!CanRedo()) return;
    steps[static_cast<size_t>(index)]->Redo();
    ++index;
}

std::string UndoStack::UndoText() const {
    return CanUndo() ? steps[static_cast<size_t>(index - 1)]->Text() : std::string();
}

std::string UndoStack::RedoText() const {
    return CanRedo() ? steps[static_cast<size_t>(index)]->Text() : std::string();
}
