/*
 *    Four Tones: a colour-sequence memory game for Allegro 4.
 *
 *    Four buttons light up one after another, each with its own tone, and
 *    the player repeats the sequence with the mouse. The first round shows
 *    three colours, every round cleared adds one, up to twenty; a round is
 *    judged once all its colours are entered. Enter starts, R restarts,
 *    Escape quits.
 *
 *    The game draws straight onto the screen and paces itself with the
 *    retrace and blocking waits, one pass of the frame loop at a time. It
 *    reads its pictures from images/ and its tones from sounds/, relative to
 *    the working directory; reading and checking those files is the work of
 *    assets.cpp, which names any file it can't use.
 */

#include <allegro.h>

#include <cstdio>
#include <cstdlib>

#include "assets.h"
#include "frontend.h"
#include "gamefiles.h"
#include "platform.h"

namespace fourtones {

/* ------------------------------------------------------------------------ */
/* Globals                                                                  */
/* ------------------------------------------------------------------------ */

bool show = true;       // instruction mode: the instruction image is up
bool play = true;       // a demonstration is due
int index = 0;          // entries made this round; the slot the next one takes
int uinput[20] = {0};   // the player's entries, colour codes; 0 is an empty slot
game *cgame = new game(); // the current game, made before main runs

int offsetx = 150;      // the board's top-left corner on the screen
int offsety = 145;
int pan = 128;          // every tone is centred...
int pitch = 1000;       // ...and played at the rate it was recorded at
int duration = 1000;    // ms each colour of a demonstration is lit and sounded

SAMPLE *one = NULL, *two = NULL, *three = NULL, *four = NULL;
PALETTE pal;
BITMAP *bmp = NULL;     // the instruction image
BITMAP *red = NULL, *green = NULL, *blue = NULL, *yellow = NULL;
BITMAP *redh = NULL, *greenh = NULL, *blueh = NULL, *yellowh = NULL;

// One row per button, in colour-code order; drawing, input and sound all
// read it (the struct is in frontend.h).
//   images and tone            their files (gamefiles.h)                                     cell     click area       name
colour colours[4] = {
    {&red,    &redh,    &one,   gamefiles::red,    gamefiles::redh,    gamefiles::one,     0,  0,   0,  0, 153,  82, "red"},
    {&green,  &greenh,  &two,   gamefiles::green,  gamefiles::greenh,  gamefiles::two,   153,  0, 180,  0, 306,  82, "green"},
    {&blue,   &blueh,   &three, gamefiles::blue,   gamefiles::blueh,   gamefiles::three,   0, 82,   0, 82, 153, 164, "blue"},
    {&yellow, &yellowh, &four,  gamefiles::yellow, gamefiles::yellowh, gamefiles::four,  153, 82, 180, 82, 306, 164, "yellow"},
};

// Each asset is tried once; a file that failed to load is not opened again.
bool instructionstried = false;
bool buttonstried = false;

const char *blankline = "                                                  "; // 50 blanks

/* ------------------------------------------------------------------------ */
/* Start-up and shutdown                                                    */
/* ------------------------------------------------------------------------ */

// Start the library, open the window and install the devices.
void init()
{
    // The desktop matches the window to the game's menu entry by its class,
    // which the library sets as it starts.
    identifywindow();

    // Without an X display the library has no system driver at all, and any
    // further call into it would crash.
    if (allegro_init() != 0) {
        fprintf(stderr, "fourtones: no display could be opened; is DISPLAY set to a running X server?\n");
        exit(-1);
    }
    betweensteps();

    int depth = desktop_color_depth();
    if (depth == 0)
        depth = 32;
    set_color_depth(depth);

    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 640, 480, 0, 0) != 0) {
        fprintf(stderr, "fourtones: can't open a 640x480 window: %s\n", allegro_error);
        allegro_message("%s\n", allegro_error);
        exit(-1);
    }
    set_window_title("Four Tones");
    watchclosebutton();
    betweensteps();

    install_timer();
    install_keyboard();
    install_mouse();
    betweensteps();
    // Where a press of each colour lands, for whatever can press one
    // without the pointer (a web page's keys); the board never moves. And
    // what each is called and sounds like, for whoever plays by ear.
    for (int code = 1; code <= 4; code++) {
        const colour &c = colours[code - 1];
        reportclickarea(code, offsetx + c.left, offsety + c.top, offsetx + c.right, offsety + c.bottom);
        reportcolour(code, c.name, c.tonefile);
    }
    preparesound();
    install_sound(DIGI_AUTODETECT, MIDI_AUTODETECT, NULL);
    if (!soundplays())
        fprintf(stderr, "%s\n", gametexts::nosound);
}

// Release every asset that was loaded, each once.
void deinit()
{
    clear_keybuf();

    // Images: the instruction image, then the red, blue, green and yellow pairs.
    static const int imageorder[4] = {1, 3, 2, 4};
    if (bmp)
        destroy_bitmap(bmp);
    for (int code : imageorder) {
        colour &c = colours[code - 1];
        if (*c.normal)
            destroy_bitmap(*c.normal);
        if (*c.lit)
            destroy_bitmap(*c.lit);
        *c.normal = *c.lit = NULL;
    }
    bmp = NULL;

    for (colour &c : colours) {
        if (*c.tone)
            destroy_sample(*c.tone);
        *c.tone = NULL;
    }
}

/* ------------------------------------------------------------------------ */
/* One pass of the frame loop                                               */
/* ------------------------------------------------------------------------ */

// Show the instruction image while in instruction mode.
void instructions()
{
    if (!show)
        return;

    if (!instructionstried) {
        instructionstried = true;
        bmp = loadimage(gamefiles::instructions, pal);
    }
    set_palette(pal);
    if (bmp)
        blit(bmp, screen, 0, 0, 0, 0, bmp->w, bmp->h);
}

// Show the turn prompt and the score once instruction mode is over.
void showtext()
{
    if (show)
        return;

    if (!play)
        drawtext(gametexts::prompt, 230, 100);
    char line[32];
    snprintf(line, sizeof line, gametexts::score, cgame->score());
    drawtext(line, 15, 450);
}

// Draw the board and, when one is due, demonstrate the sequence.
void playgame()
{
    loadbuttons();
    set_palette(pal);

    if (show)
        return;

    drawboard();
    if (!play)
        return;

    // A closed window stops the demonstration after the colour it is on.
    for (int i = 0; i < cgame->getlength() && !windowclosed(); i++) {
        int code = cgame->sequence[i];
        drawcolour(code, true);
        soundcolour(code);
        waitfor(duration);
        silencecolour(code);
        drawcolour(code, false);
    }
    play = false;
}

// Act on Escape, Enter, the mouse buttons and R, read as held or not.
void readinput()
{
    // Closing the window is taken as Escape.
    if (key[KEY_ESC] || windowclosed())
        cgame->setOver();

    if (key[KEY_ENTER] && show) {
        clearscreen();
        show = false;
    }

    // Left or right button; the middle one is not a game button.
    if (mouse_b & 3)
        clickbutton(mouse_x, mouse_y);

    if (key[KEY_R])
        restart();
}

// Light, sound and record every button whose click area holds (x, y).
void clickbutton(int x, int y)
{
    // On the seam row a point lies in both areas of its column, so every
    // area is tested and each hit counts.
    for (int code = 1; code <= 4; code++) {
        const colour &c = colours[code - 1];
        if (x < offsetx + c.left || x > offsetx + c.right ||
            y < offsety + c.top || y > offsety + c.bottom)
            continue;

        drawcolour(code, true);
        soundcolour(code);
        waitfor(500);
        silencecolour(code);

        // With all 20 slots taken the press still lights and sounds, but it
        // is not recorded: no round is longer than 20 colours.
        if (index < 20)
            uinput[index++] = code;
    }
}

// Judge the entries once there are exactly as many as colours in play.
void checkgame()
{
    if (index != cgame->getlength())
        return;

    if (!cgame->match(uinput)) {
        cgame->setOver();
        drawtext(blankline, 220, 100);
        drawtext(gametexts::wrong, 240, 100);
        drawtext(gametexts::gameover, 270, 115);
        waitfor(2000);
    } else if (index == 20) {
        clearscreen();
        drawtext(gametexts::won, 250, 100);
        waitfor(1000);
        cgame->setOver();
    } else {
        drawtext(blankline, 220, 100);
        drawtext(gametexts::correct, 240, 100);
        waitfor(1000);
        drawtext(blankline, 220, 100);
        clearentries();
        cgame->nextround();
        // Restarts keep the pace reached, so it could fall below zero.
        duration = duration > 25 ? duration - 25 : 0;
        play = true;
    }
}

} // namespace fourtones

/* ------------------------------------------------------------------------ */
/* Main                                                                     */
/* ------------------------------------------------------------------------ */

int main()
{
    using namespace fourtones;

    init();
    set_mouse_sprite_focus(0, 0);
    show_mouse(screen);

    // One pass per retrace; the game is only asked whether it is over here,
    // so a pass always runs to its end.
    while (!cgame->isOver()) {
        scare_mouse();
        instructions();
        showtext();
        playgame();
        readinput();
        checkgame();
        vsync();
        unscare_mouse();
    }

    deinit();
    return leave(0); // Windows ends the process in there
}
END_OF_MAIN()

namespace fourtones {

/* ------------------------------------------------------------------------ */
/* Shared helpers                                                           */
/* ------------------------------------------------------------------------ */

// Load the eight button images and the four tones, the first time only.
void loadbuttons()
{
    if (buttonstried)
        return;
    buttonstried = true;

    for (colour &c : colours) {
        *c.normal = loadimage(c.normalfile, pal);
        *c.lit = loadimage(c.litfile, pal);
    }
    for (colour &c : colours)
        *c.tone = loadtone(c.tonefile);

    // Every asset has now been tried, the instruction image earlier in this
    // first pass: the files that could not be used are told in one message.
    shownotedassets();
}

void drawboard()
{
    for (int code = 1; code <= 4; code++)
        drawcolour(code, false);
}

// Draw one button, lit or unlit, whole and at its own size.
void drawcolour(int code, bool lit)
{
    const colour &c = colours[code - 1];
    BITMAP *image = lit ? *c.lit : *c.normal;
    if (image)
        blit(image, screen, 0, 0, offsetx + c.cellx, offsety + c.celly, image->w, image->h);
    if (lit)
        reportlit(code);
}

void soundcolour(int code)
{
    SAMPLE *tone = *colours[code - 1].tone;
    if (tone)
        play_sample(tone, 255, pan, pitch, 0);
}

// Stop every voice that plays a button's tone.
void silencecolour(int code)
{
    SAMPLE *tone = *colours[code - 1].tone;
    if (tone)
        stop_sample(tone);
}

// Write a text white on black, its top-left corner at (x, y), and tell the
// platform, which may show it beside the screen too.
void drawtext(const char *text, int x, int y)
{
    textout_ex(screen, font, text, x, y, makecol(255, 255, 255), makecol(0, 0, 0));
    reporttext(text, x, y);
}

// Clear the whole screen to black, texts and all.
void clearscreen()
{
    clear_to_color(screen, makecol(0, 0, 0));
    reportclear();
}

// Empty the used entry slots and start counting from 0 again.
void clearentries()
{
    for (int i = 0; i < index; i++)
        uinput[i] = 0;
    index = 0;
}

// Replace the game with a fresh one and go back to the instruction image.
void restart()
{
    game *old = cgame;
    cgame = new game();
    delete old;

    clearentries();
    clearscreen();
    show = true;
    play = true;
    drawtext(gametexts::restarting, 250, 100);
    waitfor(1000);
    clearscreen();
}

// Hold the whole game for ms, as its pace asks. It sleeps in the
// platform's short steps, so that a closed window ends the wait soon after.
void waitfor(unsigned ms)
{
    const unsigned step = sleepstep();
    while (ms > 0 && !windowclosed()) {
        unsigned part = ms < step ? ms : step;
        rest(part);
        ms -= part;
    }
}

} // namespace fourtones
