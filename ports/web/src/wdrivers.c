/*
 *    The web port's driver lists.
 */

#include "allegro.h"


/* Each row pairs a driver ID with its struct and says whether autodetection may pick it; the zero
   row ends the list. SYSTEM_NONE is marked FALSE, so a program gets it only by asking for that ID. */
_DRIVER_INFO _system_driver_list[] =
{
   { SYSTEM_WEB,              &system_web,              TRUE  },
   { SYSTEM_NONE,             &system_none,             FALSE },
   { 0,                       NULL,                     0     }
};


_DRIVER_INFO _keyboard_driver_list[] =
{
   { KEYBOARD_WEB,            &keyboard_web,            TRUE  },
   { 0,                       NULL,                     0     }
};


_DRIVER_INFO _timer_driver_list[] =
{
   { TIMER_WEB,               &timer_web,               TRUE  },
   { 0,                       NULL,                     0     }
};


_DRIVER_INFO _mouse_driver_list[] =
{
   { MOUSE_WEB,               &mouse_web,               TRUE  },
   { 0,                       NULL,                     0     }
};


/* With a single row there is no second driver to fall back on when gfx_web turns a mode down, as
   it does for a colour depth other than 32 or a virtual size that differs from the screen's. */
_DRIVER_INFO _gfx_driver_list[] =
{
   { GFX_WEB,                 &gfx_web,                 TRUE  },
   { 0,                       NULL,                     0     }
};


_DRIVER_INFO _digi_driver_list[] =
{
   { DIGI_WEB,                &digi_web,                TRUE  },
   { 0,                       NULL,                     0     }
};


/* No MIDI: a page has no synthesiser, and the library's own needs patch
 * files a page does not carry. */
BEGIN_MIDI_DRIVER_LIST
END_MIDI_DRIVER_LIST


BEGIN_JOYSTICK_DRIVER_LIST
END_JOYSTICK_DRIVER_LIST
