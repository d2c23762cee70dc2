// The game's own front end (main.cpp, linked as the object fourtones_frontend
// with its main renamed fourtones_main) in a test executable, against the
// real library. The screen is a memory bitmap; the library's waits, sound,
// devices and pointer calls are defined in recorder.cpp, linked into each
// in-process test executable, so the executable's definitions win and every
// call is recorded instead of slept, played or shown. Image and sample
// loading is real, on the files in the working directory.
#ifndef FOURTONES_RECORDER_H
#define FOURTONES_RECORDER_H

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "frontend.h"

// main.cpp's main, as the build renames it for the tests.
int fourtones_main();

namespace ft = fourtones;

// The front end's globals as the process starts, before any test has run:
// read as the tests start, once every object of the executable is
// initialised (the game object is made by main.cpp's own initialiser).
struct globals {
    bool show, play;
    int index;
    int offsetx, offsety, pan, pitch, duration;
    bool cgamemade;
};
extern globals initial;
extern bool initialentriesempty;

/* ------------------------------------------------------------------------ */
/* The recorder                                                             */
/* ------------------------------------------------------------------------ */

namespace rec {
extern std::vector<std::string> log;         // every recorded call, in order
extern std::function<void(int)> onvsync;     // called at the end of each pass
extern std::function<void(unsigned)> onrest; // called at each sleep of a wait, with the sleep's ms
extern unsigned step;                        // the platform's sleep step: whole waits unless a test says
extern unsigned waited;                      // ms the wait in progress has slept so far
extern bool nodisplay;                       // allegro_init fails
extern bool refusegfx;                       // set_gfx_mode fails
extern int desktopdepth;                     // what desktop_color_depth reports
extern bool nosound;                         // install_sound finds no device

void add(const std::string &event);
// Colour code of a tone handle, for readable logs.
std::string tonename(const SAMPLE *s);
// The calls of a log that start with one of the given words.
std::vector<std::string> only(std::initializer_list<const char *> words);
// The player closes the window, as the library reports it from its thread.
void closewindow();

// What the front end told the platform of its texts and click areas, in
// order: "TEXT @X,Y" (with " (not on the screen)" when the screen did not
// show exactly that text there as it was told), "clear", "area CODE L T R B".
extern std::vector<std::string> words;
// What it told of the colours: "colour CODE NAME FILE" as it starts, then
// "lit NAME" for each colour drawn lit (" (not lit)" when the screen did
// not show that colour lit as it was told).
extern std::vector<std::string> lights;
// Only the tests that read them keep them: a long soak would otherwise grow
// the heap it measures.
extern bool hearing;
} // namespace rec

// desktop_color_depth() is inline and asks the system driver: its method
// is pointed here once the library has started.
int fakedesktopdepth();

/* ------------------------------------------------------------------------ */
/* Screen checks                                                            */
/* ------------------------------------------------------------------------ */

bool samecolour(BITMAP *a, int ax, int ay, BITMAP *b, int bx, int by);
// The whole of `image` stands on the screen with its corner at (x, y).
bool imageat(BITMAP *image, int x, int y);
// `text` stands on the screen at (x, y) exactly as the library's font
// draws it, white on black, and, unless `more` may follow it, nothing but
// black stands in the character cell after it.
bool textat(const char *text, int x, int y, bool more = false);
// The message line, from x 220 for 50 characters, holds `text` at x and
// is black everywhere else.
bool messageline(const char *text, int x);
// No pixel of the rectangle is anything but black.
bool blackrect(int x, int y, int w, int h);
bool blackscreen();
bool messageline_blank();

// Where each button's image stands, from the board's corner: red, green
// above blue, yellow, each 153 by 82.
extern const int cells[4][2];
int cellx(int code);
int celly(int code);
bool lit(int code);
bool unlit(int code);

// A point inside a colour's click area, off the seam row.
struct point { int x, y; };
point inside(int code);

std::vector<int> entries();

/* ------------------------------------------------------------------------ */
/* Driving whole passes                                                     */
/* ------------------------------------------------------------------------ */

enum { ESC = 1, ENTER = 2, R = 4 };

// What the player holds during one pass.
struct held {
    int keys = 0;
    int buttons = 0;
    point at = {0, 0};
};

held keys(int k);
held press(int code, int buttons = 1);
held nothing();
void hold(const held &h);

struct run {
    int status = -1;
    int passes = 0;
};

// Run the game's own main with `script[k]` held during pass k; after the
// script, Escape is held until the game ends. `afterpass` sees the screen
// and the state at the end of each pass, before the next input is set.
run runmain(const std::vector<held> &script, std::function<void(int)> afterpass = {});

// Held inputs that play a round of `length` colours of `g` correctly,
// one press a pass, after the pass that demonstrates it.
void playround(std::vector<held> &script, const game &g, int length);

extern const int sequence[20];

// Every test starts from the state of a fresh process: the globals at
// their initial values, no asset loaded, an empty log.
class FrontEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;
    // Load the assets as the first pass does.
    void loadassets();

    std::string rundir;
};

#endif
