#pragma once
// The unit's colours, as the whole program uses them.

#include <QColor>

namespace Colours {
inline const QColor Red(224, 8, 42);       // window backgrounds
inline const QColor Lime(194, 255, 53);    // "LCD" areas and list backgrounds
inline const QColor DarkGreen(32, 51, 20); // text and frames on lime
inline const QColor SelectionBlue(49, 106, 197);
inline const QColor Silver(192, 192, 192);
inline const QColor MarkFrame(32, 32, 32);
inline const QColor White(255, 255, 255); // text of the selected row of a list that has the focus
inline const QColor Black(0, 0, 0);
// The patch and bank lists.
inline const QColor LimeShade(182, 239, 50);    // every other ten rows of a bank list
inline const QColor NameRed(192, 0, 0);         // patch names
inline const QColor NameOnShade(20, 20, 20);    // patch names on the shaded rows
inline const QColor EmptyRed(255, 30, 30);      // the name of an empty slot
inline const QColor SlotBlue(75, 100, 255);     // slot numbers, and the letter of group A
inline const QColor GroupBBlue(38, 75, 255);    // the letter of group B
inline const QColor AlgorithmBlue(50, 74, 255); // algorithm names
} // namespace Colours
