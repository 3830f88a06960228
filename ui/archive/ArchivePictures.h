#pragma once
// The archive window's small pictures, drawn by the program's pixel renderer the first time they
// are asked for: the favourite's star, and the marks of a damaged and of a hidden patch.

#include <QPixmap>

QPixmap FavouritePicture();
QPixmap DamagedPicture();
QPixmap HiddenPicture();
