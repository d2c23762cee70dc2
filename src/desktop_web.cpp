// Four Tones: the desktop around the game in a web browser. The page names
// the game and gives it its icon, and the port's sound start is silent:
// nothing to do here.
#include "desktop.h"

namespace fourtones {

void identifywindow()
{
}

void hushsoundprobe()
{
}

void choosesoundbuffer()
{
}

} // namespace fourtones
