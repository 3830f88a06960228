#pragma once
// The name a parameter goes by outside its control, as the window shows it to assistive technology.

#include <QString>

#include "model/VF1Param.h"

inline QString ParamName(const VF1Param& param) {
    return QString::fromLatin1(param.OneLineName().c_str());
}
