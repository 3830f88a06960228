#pragma once
// The mark of a locked block: a padlock in the top-right corner of its button, over the frame and
// the blank lines above the block's name, in the button's own ink on a ring of its ground.

class QPainter;
class QRect;

// Draws the mark in button (the button's rectangle), in the colours of a selected button or not.
void DrawLockMark(QPainter& painter, const QRect& button, bool selected);
