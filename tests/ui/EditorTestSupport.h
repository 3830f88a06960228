#pragma once
// What the diagram and panel tests share: a stand-in for the unit that records what parameters
// send while real-time editing is on, and the part of the main window a diagram lives in.

#include <QFrame>
#include <QLabel>
#include <QWidget>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "model/RealTime.h"
#include "model/Report.h"
#include "model/VF1Algorithm.h"
#include "ui/editor/VF1FXButton.h"
#include "ui/editor/VF1FXControlWnd.h"
#include "ui/editor/VF1ParamControlWnd.h"
#include "ui/editor/VF1control.h"

// Records the program's messages for its lifetime instead of showing them; every one is answered OK.
class RecordedMessages {
  public:
    RecordedMessages()
        : previous(SetMessageHandler([this](const std::string& text, MessageStyle) {
              texts.push_back(text);
              return 1;
          })) {}
    ~RecordedMessages() { SetMessageHandler(previous); }
    RecordedMessages(const RecordedMessages&) = delete;
    RecordedMessages& operator=(const RecordedMessages&) = delete;

    std::vector<std::string> texts;

  private:
    MessageHandler previous;
};

// Hears a patch's edits for its lifetime, as a session with real-time edits on would, and records
// the single values and whole blocks the unit would get.
class RecordingUnit : public PatchEditObserver {
  public:
    explicit RecordingUnit(VF1Algorithm& patch_) : patch(patch_) { patch.SetEditObserver(this); }
    ~RecordingUnit() override { patch.SetEditObserver(nullptr); }
    RecordingUnit(const RecordingUnit&) = delete;
    RecordingUnit& operator=(const RecordingUnit&) = delete;

    void OnParamEdited(VF1Param&, int, bool) override {}
    void OnTargetEdited(VF1TargetParam&, int, int, int) override {}
    void OnUnitValue(int address, int value, int width) override { sent.push_back({address, value, width}); }
    void OnUnitBlock(VF1Effect&) override { ++blocks; }
    // address, value, width
    std::vector<std::array<int, 3>> sent;
    int blocks = 0;

  private:
    VF1Algorithm& patch;
};

// A block's panel on its own, shown, as the diagram would show it.
struct PanelHost {
    QWidget window;
    VF1ParamControlWnd panel;

    explicit PanelHost(VF1Effect* block) : panel(block, &window) {
        window.resize(560, 270);
        panel.Create();
        window.show();
        panel.show();
    }
    // The control of the parameter with that name (the first one, from the left).
    template <class T = VF1control> T* Control(const std::string& name) {
        for (const auto& c : panel.GetControls())
            if (c->GetParam()->GetName() == name) return qobject_cast<T*>(c.get());
        return nullptr;
    }
    VF1control* At(size_t i) { return panel.GetControls()[i].get(); }
};

// The LCD picture and the parameter panel frame of the main window, with a diagram built in them.
struct DiagramHost {
    QWidget window;
    QLabel* lcd;
    QFrame* frame;
    std::unique_ptr<VF1FXControlWnd> diagram;

    explicit DiagramHost(VF1Algorithm& patch) : lcd(new QLabel(&window)), frame(new QFrame(&window)) {
        window.resize(580, 490);
        lcd->setGeometry(10, 50, 462, 165);
        frame->setFrameStyle(QFrame::Box | QFrame::Plain);
        frame->setGeometry(10, 220, 551, 261);
        diagram = std::make_unique<VF1FXControlWnd>(&patch, frame, lcd);
        diagram->Create();
        window.show();
    }
    // Pair k in diagram order.
    VF1FXButton& Button(int k) { return *diagram->GetPairs()[size_t(k)]->button; }
    VF1ParamControlWnd& Panel(int k) { return *diagram->GetPairs()[size_t(k)]->panel; }
    int Selected() const {
        const auto& pairs = diagram->GetPairs();
        for (size_t k = 0; k < pairs.size(); ++k)
            if (pairs[k].get() == diagram->GetSelectedPair()) return int(k);
        return -1;
    }
};
