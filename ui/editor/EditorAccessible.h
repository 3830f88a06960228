#pragma once
// What the diagram's block buttons and the parameter controls say they are to assistive
// technology (and to the GUI test tools that read the same tree): a block button is named after
// its block, a check box checked while the block is on (the Master, without a switch, a push
// button), selected while it is the selected block, pressed like a click; a parameter control is
// a group, named after its parameter unless its one widget carries the name; a value box is
// read-only text.

// Registers the interfaces with Qt's accessibility layer; the widgets call it once constructed.
void InstallEditorAccessibility();
