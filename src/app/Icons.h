// The program's own tool-bar icons, painted at run time.
#pragma once

#include <QIcon>

namespace qel::icons {

QIcon GreenPlus();
QIcon OrangeCross();
QIcon Gear();
QIcon PageWithGear();
QIcon NoEntry();
QIcon Monitor();

}  // namespace qel::icons
