/*
 *    Four Tones: the window's icon under X11, the desktop icon drawn at
 *    48 px and written as XPM by the build. C, because the XPM's strings
 *    are not const.
 */
#include "fourtones_icon.xpm"

char **fourtonesicon = fourtones_icon;
