#pragma once
// While it lives, the parameters' setters reach neither the unit nor the edit history. The design
// functions change patches of their own, built from data, and hand back bytes: what the unit hears
// of the result and what the history records of it is for the window to decide.

#include "model/RealTime.h"

class QuietEdits {
  public:
    QuietEdits() : edits(RealTimeEdits()), listener(GetParamEditListener()) {
        SetRealTimeEdits(false);
        SetParamEditListener(nullptr);
    }
    ~QuietEdits() {
        SetParamEditListener(listener);
        SetRealTimeEdits(edits);
    }
    QuietEdits(const QuietEdits&) = delete;
    QuietEdits& operator=(const QuietEdits&) = delete;

  private:
    bool edits;
    ParamEditListener* listener;
};
