#pragma once
// A patch's diagram as the unit's display shows it, in one picture for the archive window's
// preview: the LCD area with the algorithm's flow picture and name, and a button per block at the
// place the diagram gives it, on or off as the patch has the block (none selected). The pictures
// and the places are the diagram's own.

#include <QPixmap>

class VF1Algorithm;

QPixmap DiagramPicture(VF1Algorithm& patch);
