// The edit session: where the edits of its patches go, the patches it keeps, and their history.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "design/Mutate.h"
#include "model/VF1Algorithm.h"
#include "model/VF1Effect.h"
#include "model/VF1Param.h"
#include "session/EditSession.h"
#include "session/PatchHistory.h"
#include "session/PatchSteps.h"
#include "session/UndoStack.h"
#include "tests/support/TestSupport.h"

namespace {

// Stands in for the link: what the session hands over for the unit.
class UnitRecorder : public RealTimeSink {
  public:
    bool SendParameter(int address, int value, int width) override {
        sent.push_back("value " + std::to_string(address) + "=" + std::to_string(value) + "/" + std::to_string(width));
        return true;
    }
    bool SendBlock(VF1Effect& block) override {
        sent.push_back("block " + std::to_string(block.GetAddress()));
        return true;
    }
    bool SendEditBuffer(const PatchData&, Delivered delivered) override {
        if (delivered) delivered();
        sent.push_back("patch");
        return true;
    }
    std::vector<std::string> sent;
};

// Stands in for the history.
class EditLog : public EditRecorder {
  public:
    void OnParamEdited(VF1Param& param, int oldValue, bool nested) override {
        edits.push_back(param.GetName() + " from " + std::to_string(oldValue) + (nested ? " (nested)" : ""));
    }
    void OnTargetEdited(VF1TargetParam&, int, int, int) override { edits.push_back("target"); }
    std::vector<std::string> edits;
};

VF1Param& FirstPlain(VF1Effect& block) {
    for (VF1Param* p : block.LiveParams())
        if (!p->IsSetSelector() && !p->IsPositionParam() && p->GetMax() > p->GetMin()) return *p;
    throw std::runtime_error("no plain parameter");
}

int Other(const VF1Param& p) {
    return p.GetValue() == p.ValueAt(0) ? p.ValueAt(1) : p.ValueAt(0);
}

} // namespace

// The history hears every edit; the unit hears one only while real-time edits are on, and not
// while the session keeps a change unheard. A module chosen sends its whole block.
TEST(EditSession, EditsReachTheHistoryAlwaysAndTheUnitByPolicy) {
    UnitRecorder unit;
    EditLog log;
    EditSession session(&unit);
    session.SetRecorder(&log);
    VF1Algorithm& patch = *session.Current();
    VF1Param& param = FirstPlain(*patch.GetBlock(0));
    const std::string address = std::to_string(param.RealTimeAddress());

    const int before = param.GetValue();
    param.SetValue(Other(param));
    EXPECT_EQ(log.edits, (std::vector<std::string>{param.GetName() + " from " + std::to_string(before)}));
    EXPECT_TRUE(unit.sent.empty()) << "real-time edits are off";

    session.SetRealTimeEdits(true);
    param.SetValue(Other(param));
    EXPECT_EQ(unit.sent, (std::vector<std::string>{"value " + address + "=" + std::to_string(param.GetValue()) + "/" +
                                                   std::to_string(param.GetWidth())}));
    session.Unheard([&] { param.SetValue(Other(param)); });
    EXPECT_EQ(unit.sent.size(), 1u) << "an unheard change";
    EXPECT_EQ(log.edits.size(), 3u) << "is still recorded";

    VF1Param* selector = nullptr;
    for (int b = 0; b < patch.GetBlockCount() && selector == nullptr; ++b)
        for (VF1Param* p : patch.GetBlock(b)->LiveParams())
            if (p->IsSetSelector()) selector = p;
    ASSERT_NE(selector, nullptr);
    selector->SetValue(selector->GetValue() == selector->GetMax() ? selector->GetMin() : selector->GetMax());
    EXPECT_EQ(unit.sent.back(), "block " + std::to_string(selector->GetOwner()->GetAddress()));

    session.SetRecorder(nullptr);
    param.SetValue(Other(param));
    EXPECT_EQ(log.edits.size(), 4u) << "a recorder handed back hears nothing more";
}

// A variable-position effect that pushes the other one: the push is a nested change of the same
// edit, and a second edit is not nested because an earlier one was.
TEST(EditSession, AChangeMadeByAChangeIsNested) {
    EditLog log;
    EditSession session;
    session.SetRecorder(&log);
    session.Patches().ReplaceCurrent(0);
    VF1Algorithm& patch = *session.Current();
    VF1Param& first = *patch.GetPositionBlocks()[0]->GetPositionParam();
    VF1Param& second = *patch.GetPositionBlocks()[1]->GetPositionParam();
    first.SetStoredValue(2);
    second.SetStoredValue(4);
    first.SetValue(5);
    ASSERT_EQ(second.GetValue(), 3);
    ASSERT_EQ(log.edits.size(), 2u);
    EXPECT_EQ(log.edits[0].find("(nested)"), std::string::npos);
    EXPECT_NE(log.edits[1].find("(nested)"), std::string::npos);
    const size_t before = log.edits.size();
    second.SetValue(6);
    ASSERT_GT(log.edits.size(), before);
    EXPECT_EQ(log.edits[before].find("(nested)"), std::string::npos);
}

// Every patch a session opens, however it comes in, is its own; a patch of no session (a design
// function's work, another session's) tells this one nothing, and two sessions share no policy.
TEST(EditSession, EveryPatchItOpensIsItsOwnAndNoOtherIs) {
    UnitRecorder unit, otherUnit;
    EditSession session(&unit), other(&otherUnit);
    session.SetRealTimeEdits(true);
    const PatchData data = session.Current()->GetPatchData();
    VF1AlgorithmList& patches = session.Patches();
    const auto edited = [&] {
        const size_t before = unit.sent.size();
        VF1Param& p = FirstPlain(*session.Current()->GetBlock(0));
        p.SetValue(Other(p));
        return unit.sent.size() == before + 1;
    };
    EXPECT_TRUE(edited()) << "the first patch";
    patches.AddDefault();
    patches.Select(1);
    EXPECT_TRUE(edited()) << "added";
    patches.ReplaceCurrent(5);
    EXPECT_TRUE(edited()) << "another algorithm";
    ASSERT_TRUE(patches.LoadFromPatchData(data));
    EXPECT_TRUE(edited()) << "loaded";
    ASSERT_TRUE(patches.ReplaceCurrentFromPatchData(data.data(), data.data() + kHeaderHalfSize));
    EXPECT_TRUE(edited()) << "put back by an undo";

    VF1Param& theirs = FirstPlain(*other.Current()->GetBlock(0));
    const size_t mine = unit.sent.size();
    theirs.SetValue(Other(theirs));
    EXPECT_EQ(unit.sent.size(), mine);
    EXPECT_TRUE(otherUnit.sent.empty()) << "the other session's edits are off";

    MutateOptions options;
    options.amount = 100;
    options.seed = 7;
    ASSERT_TRUE(Mutate(data, options).Ok());
    EXPECT_EQ(unit.sent.size(), mine) << "a design function's own patches";
}

// A patch removed takes its locks with it; the rows behind move up with theirs.
TEST(EditSession, RemovingAPatchTakesItsLocks) {
    EditSession session;
    session.Patches().AddDefault();
    session.Patches().AddDefault();
    VF1Algorithm& second = *session.Patches().GetAt(1);
    VF1Algorithm& third = *session.Patches().GetAt(2);
    session.Locks().SetLocked(1, second, 0, true);
    session.Locks().SetLocked(2, third, 1, true);
    session.RemovePatch(1);
    ASSERT_EQ(session.Patches().GetCount(), 2);
    EXPECT_TRUE(session.Locks().IsLocked(1, *session.Patches().GetAt(1), 1));
    EXPECT_FALSE(session.Locks().IsLocked(1, *session.Patches().GetAt(1), 0));
    session.RemovePatch(0);
    session.RemovePatch(0);
    EXPECT_EQ(session.Patches().GetCount(), 1) << "the last patch stays";
}

namespace {

// Sets one number from one value to another; steps of one kind take the next one's end.
class SetStep : public UndoStep {
  public:
    SetStep(int& target_, int from_, int to_, int kind_ = 1)
        : UndoStep(std::to_string(from_) + ">" + std::to_string(to_)), target(target_), from(from_), to(to_),
          kind(kind_) {}
    void Undo() override { target = from; }
    void Redo() override { target = to; }
    int MergeKind() const override { return kind; }
    bool MergeWith(const UndoStep& next) override {
        to = static_cast<const SetStep&>(next).to;
        return true;
    }
    bool Obsolete() const override { return from == to; }

  private:
    int& target;
    int from, to;
    int kind;
};

} // namespace

// Steps of one kind merge, a merge that ends where it began leaves no step, a step that never
// merges stays apart, and a new step after an undo drops what could have been redone.
TEST(UndoStack, MergesDropsAndTruncates) {
    int value = 0;
    UndoStack stack;
    const auto set = [&](int to, int kind = 1) {
        const int from = value;
        value = to;
        stack.Push(std::make_unique<SetStep>(value, from, to, kind));
    };
    set(1);
    set(2);
    EXPECT_EQ(stack.Count(), 1);
    stack.Undo();
    EXPECT_EQ(value, 0);
    stack.Redo();
    EXPECT_EQ(value, 2);
    set(0);
    EXPECT_EQ(stack.Count(), 0) << "back where it began";
    EXPECT_FALSE(stack.CanUndo());
    set(5, -1);
    set(6, -1);
    EXPECT_EQ(stack.Count(), 2);
    stack.Undo();
    EXPECT_EQ(value, 5);
    EXPECT_EQ(stack.RedoText(), "5>6");
    set(7);
    EXPECT_EQ(stack.Count(), 2) << "the redo went";
    EXPECT_FALSE(stack.CanRedo());
    stack.Undo();
    stack.Undo();
    EXPECT_EQ(value, 0);
    stack.Redo();
    EXPECT_EQ(value, 5);
    EXPECT_EQ(stack.Index(), 1);
}

// The session's own history, with no window: the changes of one gesture become one step when
// the deferral runs; an undo puts a value back as a control sets it (the unit hears it with
// real-time edits on), and a whole patch back into the list, sent as Auto-send sends it.
TEST(EditSession, ItsHistoryUndoesWithoutAWindow) {
    UnitRecorder unit;
    EditSession session(&unit);
    PatchHistory& history = session.History();
    history.PatchAdded(*session.Current());
    history.SetCurrent(0);
    std::vector<std::function<void()>> deferred;
    history.SetDeferral([&](std::function<void()> run) { deferred.push_back(std::move(run)); });
    session.SetRealTimeEdits(true);

    VF1Param& param = FirstPlain(*session.Current()->GetBlock(0));
    const int before = param.GetValue();
    param.SetValue(Other(param));
    const int after = param.GetValue();
    param.SetValue(before);
    param.SetValue(after);
    ASSERT_EQ(deferred.size(), 1u) << "one gesture";
    EXPECT_EQ(history.Steps(0)->Count(), 0) << "until the deferral runs";
    deferred[0]();
    ASSERT_EQ(history.Steps(0)->Count(), 1);
    EXPECT_EQ(history.UndoText(), "Undo " + param.OneLineName());
    EXPECT_TRUE(history.IsEdited(0));

    unit.sent.clear();
    history.Undo();
    EXPECT_EQ(param.GetValue(), before);
    EXPECT_EQ(unit.sent, (std::vector<std::string>{"value " + std::to_string(param.RealTimeAddress()) + "=" +
                                                   std::to_string(before) + "/" + std::to_string(param.GetWidth())}));
    EXPECT_FALSE(history.IsEdited(0));
    history.Redo();
    EXPECT_EQ(param.GetValue(), after);

    const PatchData edited = session.Current()->GetPatchData();
    history.RecordPatchAction("Algorithm", PatchStepSend::Always, [&] { session.Patches().ReplaceCurrent(5); });
    ASSERT_NE(session.Current()->GetPatchData(), edited);
    EXPECT_EQ(history.UndoText(), "Undo Algorithm");
    unit.sent.clear();
    history.Undo();
    EXPECT_EQ(session.Current()->GetPatchData(), edited);
    EXPECT_EQ(unit.sent, (std::vector<std::string>{"patch"}));
    history.MarkStored();
    EXPECT_FALSE(history.IsEdited(0));
    EXPECT_EQ(history.RedoText(), "Redo Algorithm");
}
