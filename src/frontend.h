// The front end's state and steps, defined in main.cpp: the globals every
// step reads and writes, and the free functions that make one pass of the
// frame loop. main.cpp is the program; the in-process tests link the same
// code, its main renamed, and reach the state through this header.
#ifndef FOURTONES_FRONTEND_H
#define FOURTONES_FRONTEND_H

#include <allegro.h>

#include "game.h"

// The front end lives in a namespace of its own only because the C library
// already declares a global index().
namespace fourtones {

/* ------------------------------------------------------------------------ */
/* Globals                                                                  */
/* ------------------------------------------------------------------------ */

// Each is defined in main.cpp, with what it holds said there.
extern bool show;
extern bool play;
extern int index;
extern int uinput[20];
extern game *cgame;

extern int offsetx;
extern int offsety;
extern int pan;
extern int pitch;
extern int duration;

extern SAMPLE *one, *two, *three, *four;
extern PALETTE pal;
extern BITMAP *bmp;
extern BITMAP *red, *green, *blue, *yellow;
extern BITMAP *redh, *greenh, *blueh, *yellowh;

// Everything that belongs to one button, indexed by colour code - 1. Cells
// and click areas are relative to the board's corner; the click areas are
// inclusive at both ends and deliberately not the cells.
struct colour {
    BITMAP **normal, **lit;
    SAMPLE **tone;
    const char *normalfile, *litfile, *tonefile;
    int cellx, celly;
    int left, top, right, bottom;
    const char *name; // as a player says it
};
extern colour colours[4];

extern bool instructionstried;
extern bool buttonstried;

extern const char *blankline;

/* ------------------------------------------------------------------------ */
/* Steps                                                                    */
/* ------------------------------------------------------------------------ */

void init();
void deinit();
void instructions();
void showtext();
void playgame();
void readinput();
void clickbutton(int x, int y);
void checkgame();

void loadbuttons();
void drawboard();
void drawcolour(int code, bool lit);
void soundcolour(int code);
void silencecolour(int code);
void drawtext(const char *text, int x, int y);
void clearscreen();
void clearentries();
void restart();
void waitfor(unsigned ms);

} // namespace fourtones

#endif
