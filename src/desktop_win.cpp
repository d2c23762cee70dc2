// Four Tones: the desktop around the game on Windows. The window's icon is
// the resource the library looks for by name, in the program's resource
// script, and DirectSound's probing is silent: nothing to do here.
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
