#pragma once
// The name a parameter goes by outside its control: for assistive technology and in the history's
// steps ("Undo Dly Time R"). It is the parameter's name on one line.

#include <QString>

#include "model/VF1Param.h"

inline QString ParamName(const VF1Param& param) {
    QString name = QString::fromLatin1(param.GetName().c_str());
    name.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return name;
}
