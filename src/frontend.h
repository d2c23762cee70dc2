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

extern bool show;      // instruction mode: the instruction image is up
extern bool play;      // a demonstration is due
extern int index;      // entries made this round; the slot the next one takes
extern int uinput[20]; // the player's entries, colour codes; 0 is an empty slot
extern game *cgame;    // the current game, made before main runs

extern int offsetx; // the board's top-left corner on the screen
extern int offsety;
extern int pan;      // every tone is centred...
extern int pitch;    // ...and played at the rate it was recorded at
extern int duration; // ms each colour of a demonstration is lit and sounded

extern SAMPLE *one, *two, *three, *four;
extern PALETTE pal;
extern BITMAP *bmp; // the instruction image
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

// Each asset is tried once; a file that failed to load is not opened again.
extern bool instructionstried;
extern bool buttonstried;

extern const char *blankline; // 50 blanks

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
