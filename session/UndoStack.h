#pragma once
// A history of steps that Undo takes back and Redo makes again, as an editor's Edit menu has it.
// A step is pushed once its change is made; pushing after an undo drops what could have been redone.
// A step may take the next one into itself (a slider dragged through many values is one step);
// a step that ends up changing nothing goes.

#include <memory>
#include <string>
#include <utility>
#include <vector>

class UndoStep {
  public:
    explicit UndoStep(std::string text_) : text(std::move(text_)) {}
    virtual ~UndoStep() = default;

    // What the Edit menu calls the step ("Undo <text>").
    const std::string& Text() const { return text; }
    virtual void Undo() = 0;
    virtual void Redo() = 0;

    // Steps of one kind (not -1) are offered the next step of the same kind pushed after them.
    virtual int MergeKind() const { return -1; }
    // Takes next into this step; false leaves both as they are.
    virtual bool MergeWith(const UndoStep& /*next*/) { return false; }
    // After a merge: the step changes nothing any more.
    virtual bool Obsolete() const { return false; }

  private:
    std::string text;
};

class UndoStack {
  public:
    void Push(std::unique_ptr<UndoStep> step);
    bool CanUndo() const { return index > 0; }
    bool CanRedo() const { return index < Count(); }
    void Undo();
    void Redo();
    // The texts of the steps Undo and Redo would take (empty when there is none).
    std::string UndoText() const;
    std::string RedoText() const;

    int Count() const { return static_cast<int>(steps.size()); }
    // How many steps are made: the next Undo takes the step before it.
    int Index() const { return index; }

  private:
    std::vector<std::unique_ptr<UndoStep>> steps;
    int index = 0;
};
