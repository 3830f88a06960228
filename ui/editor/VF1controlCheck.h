/*
 * Control for an Off/On parameter: the box is checked whenever the value is non-zero, and a click
 * stores 1 or 0.
 */
#pragma once
// An Off/On parameter: one check box "On".

#include "ui/editor/VF1control.h"

class VF1controlCheck : public VF1control {
    Q_OBJECT
  public:
    using VF1control::VF1control;

    void CreateChildren() override;
    void Refresh() override;
    MokCheckBox* GetCheckBox() const { return checkBox; }
    bool NamedByItsWidget() const override { return true; }

  protected:
    void OnButton(int id) override;

  private:
    MokCheckBox* checkBox = nullptr;
};
