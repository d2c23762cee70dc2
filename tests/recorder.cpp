// The recorder of the in-process tests (recorder.h): the library calls an
// in-process test executable takes over, and the helpers its tests share.
#include "recorder.h"

#include "platform.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>

// The globals as the program starts with them. FrontEnd::SetUp copies them back before each test;
// the last member only notes whether a game existed, and SetUp makes a new game whatever it says.
globals initial;
bool initialentriesempty;

namespace {
// Registered while static objects are built, but its SetUp runs once the test run begins, before
// the first test's fixture, so the snapshot comes before FrontEnd changes a global. The test
// library owns and deletes the object.
class startstate : public ::testing::Environment {
    void SetUp() override
    {
        static bool read = false; // a repeated run finds the globals changed
        if (read)
            return;
        read = true;
        initial = {ft::show, ft::play,  ft::index,    ft::offsetx,          ft::offsety,
                   ft::pan,  ft::pitch, ft::duration, ft::cgame != nullptr};
        // Kept apart because FrontEnd::SetUp zeroes the entries itself; after that, this is the
        // one record of how they began.
        initialentriesempty = std::all_of(ft::uinput, ft::uinput + 20, [](int slot) { return slot == 0; });
    }
};
::testing::Environment *const startstateset = ::testing::AddGlobalTestEnvironment(new startstate);
} // namespace

/* ------------------------------------------------------------------------ */
/* The recorder                                                             */
/* ------------------------------------------------------------------------ */

namespace rec {
// One string an event, in order: a kind, then its values, split by single spaces. only() relies on
// that form.
std::vector<std::string> log;
std::function<void(int)> onvsync;
std::function<void(unsigned)> onrest;
unsigned step = 1000000;
unsigned waited = 0;
bool newwait = true; // the game has begun a wait and not yet slept in it
bool nodisplay = false;
bool refusegfx = false;
int desktopdepth = 0;
bool nosound = false;
void (*closebutton)() = nullptr; // the game's close-button callback
int gfxdepth = 0;                // colour depth when the mode was set

void add(const std::string &event) { log.push_back(event); }

// Goes by the pointer each colour holds at this moment, so a tone must be named while its colour
// still points to it. Null, or a sample no colour holds, gives "?".
std::string tonename(const SAMPLE *s)
{
    for (int c = 1; c <= 4; c++)
        if (s && s == *ft::colours[c - 1].tone)
            return std::to_string(c);
    return "?";
}

// Picks the events that begin with one of the words, as whole words: "rest" takes "rest 40" but
// not "restart". A word may hold a space, as "free tone" does. An event that matches two of the
// words comes out twice, so pass words that don't overlap.
std::vector<std::string> only(std::initializer_list<const char *> words)
{
    std::vector<std::string> out;
    for (const std::string &e : log)
        for (const char *w : words)
            if (e.compare(0, std::strlen(w), w) == 0 &&
                (e.size() == std::strlen(w) || e[std::strlen(w)] == ' '))
                out.push_back(e);
    return out;
}

template <typename F> F real(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
} // namespace rec

/* The library functions this executable takes over. */

int _install_allegro_version_check(int, int *errno_ptr, int (*atexit_ptr)(void (*)(void)), int version)
{
    rec::add("allegro_init");
    if (rec::nodisplay)
        return -1;
    // The real library, but without hardware.
    static auto install = rec::real<int (*)(int, int *, int (*)(void (*)(void)), int)>(
        "_install_allegro_version_check");
    return install(SYSTEM_NONE, errno_ptr, atexit_ptr, version);
}

int fakedesktopdepth() { return rec::desktopdepth; }

int set_gfx_mode(int card, int w, int h, int vw, int vh)
{
    // Noted before the refusal below, so a refused mode still leaves its depth and its log line. A
    // 640x480 window asked for at 32 bits with no virtual size logs "gfx 1 640x480 0x0 depth 32".
    rec::gfxdepth = get_color_depth();
    rec::add("gfx " + std::to_string(card == GFX_AUTODETECT_WINDOWED) + " " + std::to_string(w) + "x" +
             std::to_string(h) + " " + std::to_string(vw) + "x" + std::to_string(vh) + " depth " +
             std::to_string(rec::gfxdepth));
    if (rec::refusegfx) {
        // The %d stays as it is while the error is passed on as an argument; used as a format, it
        // would turn into a number.
        ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, "mode refused by the test, 100%d");
        return -1;
    }
    if (screen)
        destroy_bitmap(screen);
    // A memory bitmap stands in for the window. It takes the colour depth set at this moment, so
    // the game's choice of depth decides the format the screen checks read.
    screen = create_bitmap(w, h);
    clear_to_color(screen, makecol(0, 0, 0));
    return 0;
}

void allegro_message(const char *fmt, ...)
{
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    fprintf(stderr, "message box: %s", text);
}

// These three report success and install nothing, so key[] and the mouse variables keep what
// hold() writes into them.
int install_timer() { rec::add("install_timer"); return 0; }
int install_keyboard() { rec::add("install_keyboard"); return 0; }
int install_mouse() { rec::add("install_mouse"); return 0; }
int install_sound(int digi, int midi, const char *cfg)
{
    rec::add(std::string("install_sound ") + (digi == DIGI_AUTODETECT ? "digi-auto " : "digi-other ") +
             (midi == MIDI_AUTODETECT ? "midi-auto " : "midi-other ") + (cfg ? "cfg" : "null"));
    // Like the library, success either way; with no device the silent
    // driver is the one chosen.
    static DIGI_DRIVER none = *digi_driver, device = *digi_driver;
    // Both copies are made in the first call, before digi_driver points at either, so later calls
    // don't copy a changed driver. "none" keeps the id the library started with; a driver's id is
    // what tells the two apart.
    device.id = AL_ID('T', 'E', 'S', 'T');
    digi_driver = rec::nosound ? &none : &device;
    return 0;
}

// The library itself clears the callback as it starts.
int set_close_button_callback(void (*proc)(void))
{
    if (proc)
        rec::add("close button");
    rec::closebutton = proc;
    return 0;
}

namespace rec {
// Logs first, so that whatever the callback causes comes after "close". Call it only while the
// game has a callback set.
void closewindow()
{
    add("close");
    closebutton();
}
} // namespace rec
void set_mouse_sprite_focus(int x, int y) { rec::add("focus " + std::to_string(x) + " " + std::to_string(y)); }
void show_mouse(BITMAP *b) { rec::add(b == screen ? "show_mouse screen" : "show_mouse other"); }
void scare_mouse() { rec::add("scare"); }
void unscare_mouse() { rec::add("unscare"); }
void clear_keybuf() { rec::add("clear_keybuf"); }

// The game asks for the step as it begins each wait.
unsigned fourtones::sleepstep()
{
    // Without this, two waits with no event between them would be logged as one.
    rec::newwait = true;
    return rec::step;
}

// A wait slept in steps is logged as the one wait they make, "rest TOTAL",
// as the game's timeline has it.
void rest(unsigned int ms)
{
    // After one sleepstep(), rest(10), rest(10) and rest(5) leave a single "rest 25". An event
    // logged between two sleeps ends the merging, and the total starts again from the next sleep.
    if (!rec::newwait && !rec::log.empty() && rec::log.back().rfind("rest ", 0) == 0) {
        rec::waited += ms;
        rec::log.back() = "rest " + std::to_string(rec::waited);
    } else {
        rec::waited = ms;
        rec::add("rest " + std::to_string(ms));
    }
    rec::newwait = false;
    // Gets the length of this one sleep, not the total, and runs once the log is up to date.
    if (rec::onrest)
        rec::onrest(ms);
}

void vsync()
{
    rec::add("vsync");
    // Counts across the whole executable, and just while a callback is set; it never goes back to
    // 0, which is why runmain() counts from the first pass it sees.
    static int pass = 0;
    if (rec::onvsync)
        rec::onvsync(pass++);
}

int play_sample(const SAMPLE *s, int vol, int pan, int freq, int loop)
{
    rec::add("play " + rec::tonename(s) + " " + std::to_string(vol) + " " + std::to_string(pan) + " " +
             std::to_string(freq) + " " + std::to_string(loop));
    // The library returns a voice number here, negative on failure, so 0 means the tone is
    // playing.
    return 0;
}

void stop_sample(const SAMPLE *s) { rec::add("stop " + rec::tonename(s)); }

// Which palette the screen is given matters on an 8-bit desktop.
void set_palette(const RGB *p)
{
    rec::add(p == ft::pal ? "set_palette pal" : "set_palette other");
    static auto real = rec::real<void (*)(const RGB *)>("set_palette");
    real(p);
}

// The game opens each asset with the library's packfile routines; the
// opens of images/ and sounds/ are what a test counts as loads.
PACKFILE *pack_fopen(const char *file, const char *mode)
{
    // Logged before the open, so a file that isn't there counts as a load too. Paths must be
    // relative to the run's directory to match.
    if (!std::strncmp(file, "images/", 7) || !std::strncmp(file, "sounds/", 7))
        rec::add(std::string("load ") + file);
    static auto open = rec::real<PACKFILE *(*)(const char *, const char *)>("pack_fopen");
    return open(file, mode);
}

void destroy_bitmap(BITMAP *b)
{
    // Built afresh in each call, as the handles change with loading. A bitmap is logged if its
    // global still points to it; the scratch bitmaps of the screen checks match none and leave no
    // line.
    const struct { BITMAP *handle; const char *name; } images[] = {
        {ft::bmp, "bmp"},       {ft::red, "red"},       {ft::redh, "redh"},     {ft::green, "green"},
        {ft::greenh, "greenh"}, {ft::blue, "blue"},     {ft::blueh, "blueh"},   {ft::yellow, "yellow"},
        {ft::yellowh, "yellowh"},
    };
    for (auto &i : images)
        if (b && b == i.handle)
            rec::add(std::string("free ") + i.name);
    static auto destroy = rec::real<void (*)(BITMAP *)>("destroy_bitmap");
    destroy(b);
}

void destroy_sample(SAMPLE *s)
{
    // The name is looked up before the sample is freed, while its colour still holds it.
    if (s)
        rec::add("free tone " + rec::tonename(s));
    static auto destroy = rec::real<void (*)(SAMPLE *)>("destroy_sample");
    destroy(s);
}

/* ------------------------------------------------------------------------ */
/* Screen checks                                                            */
/* ------------------------------------------------------------------------ */

bool samecolour(BITMAP *a, int ax, int ay, BITMAP *b, int bx, int by)
{
    // Compares red, green and blue, each pixel read at its own bitmap's depth, since raw values
    // differ between depths. Both points must lie inside their bitmaps: outside, getpixel gives
    // -1, which would be split like any colour.
    int pa = getpixel(a, ax, ay), pb = getpixel(b, bx, by);
    int da = bitmap_color_depth(a), db = bitmap_color_depth(b);
    return getr_depth(da, pa) == getr_depth(db, pb) && getg_depth(da, pa) == getg_depth(db, pb) &&
           getb_depth(da, pa) == getb_depth(db, pb);
}

bool imageat(BITMAP *image, int x, int y)
{
    // An image not loaded counts as not shown, so lit() and unlit() fail without one instead of
    // crashing.
    if (!image)
        return false;
    for (int j = 0; j < image->h; j++)
        for (int i = 0; i < image->w; i++)
            if (!samecolour(screen, x + i, y + j, image, i, j))
                return false;
    return true;
}

// Draws the text white on black and compares it with the screen pixel by pixel. Unless more is
// set, one blank cell must follow, so "Level 1" isn't found in "Level 12".
bool textat(const char *text, int x, int y, bool more)
{
    int cell = more ? 0 : text_length(font, " ");
    BITMAP *ref = create_bitmap(text_length(font, text) + cell, text_height(font));
    clear_to_color(ref, makecol(0, 0, 0));
    textout_ex(ref, font, text, 0, 0, makecol(255, 255, 255), makecol(0, 0, 0));
    bool same = imageat(ref, x, y);
    destroy_bitmap(ref);
    return same;
}

// Checks a strip 50 cells wide from x 220, y 100, with the text starting at screen position x. The
// rest of the strip must be black, so the tail of a longer, older message makes it fail.
bool messageline(const char *text, int x)
{
    BITMAP *ref = create_bitmap(50 * text_length(font, " "), text_height(font));
    clear_to_color(ref, makecol(0, 0, 0));
    textout_ex(ref, font, text, x - 220, 0, makecol(255, 255, 255), makecol(0, 0, 0));
    bool same = imageat(ref, 220, 100);
    destroy_bitmap(ref);
    return same;
}

bool blackrect(int x, int y, int w, int h)
{
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++) {
            int p = getpixel(screen, i, j);
            if (getr(p) || getg(p) || getb(p))
                return false;
        }
    return true;
}

bool blackscreen() { return blackrect(0, 0, SCREEN_W, SCREEN_H); }

bool messageline_blank() { return messageline("", 220); }

// Where each colour's picture sits from the game's offset, by code 1 to 4: code 4 is at 153, 82.
const int cells[4][2] = {{0, 0}, {153, 0}, {0, 82}, {153, 82}};
int cellx(int code) { return ft::offsetx + cells[code - 1][0]; }
int celly(int code) { return ft::offsety + cells[code - 1][1]; }
bool lit(int code) { return imageat(*ft::colours[code - 1].lit, cellx(code), celly(code)); }
bool unlit(int code) { return imageat(*ft::colours[code - 1].normal, cellx(code), celly(code)); }

// A point in the colour's click area: halfway across, 20 pixels below its top. It is worked out
// from the offset of the moment, so set the offset before building a script with press().
point inside(int code)
{
    const ft::colour &c = ft::colours[code - 1];
    return {ft::offsetx + (c.left + c.right) / 2, ft::offsety + c.top + 20};
}

std::vector<int> entries() { return std::vector<int>(ft::uinput, ft::uinput + ft::index); }

/* ------------------------------------------------------------------------ */
/* What the platform hears                                                  */
/* ------------------------------------------------------------------------ */

namespace rec {
std::vector<std::string> words;
std::vector<std::string> lights;
// Off unless a test turns it on; TearDown turns it off again.
bool hearing = false;
} // namespace rec

// The desktop's do-nothing side gives way to these: the tests stand where
// a web page would.
namespace fourtones {
void reporttext(const char *text, int x, int y)
{
    if (!rec::hearing)
        return;
    std::string at = std::string(text) + " @" + std::to_string(x) + "," + std::to_string(y);
    // Checked at the moment of the report, so the text must be drawn before it is reported. Other
    // text may follow it on the line.
    rec::words.push_back(textat(text, x, y, true) ? at : at + " (not on the screen)");
}
void reportclear()
{
    if (rec::hearing)
        rec::words.push_back(blackscreen() ? "clear" : "clear (not black)");
}
void reportclickarea(int code, int left, int top, int right, int bottom)
{
    if (!rec::hearing)
        return;
    rec::words.push_back("area " + std::to_string(code) + " " + std::to_string(left) + " " + std::to_string(top) +
                         " " + std::to_string(right) + " " + std::to_string(bottom));
}
void reportcolour(int code, const char *name, const char *tonefile)
{
    if (rec::hearing)
        rec::lights.push_back("colour " + std::to_string(code) + " " + name + " " + tonefile);
}
void reportlit(int code)
{
    if (!rec::hearing)
        return;
    std::string name = fourtones::colours[code - 1].name;
    // The lit picture must already be on the screen when this is reported, or the entry is marked.
    rec::lights.push_back("lit " + name + (lit(code) ? "" : " (not lit)"));
}
} // namespace fourtones

/* ------------------------------------------------------------------------ */
/* Driving whole passes                                                     */
/* ------------------------------------------------------------------------ */

held keys(int k) { held h; h.keys = k; return h; }
held press(int code, int buttons) { held h; h.buttons = buttons; h.at = inside(code); return h; }
held nothing() { return held(); }

void hold(const held &h)
{
    key[KEY_ESC] = (h.keys & ESC) != 0;
    key[KEY_ENTER] = (h.keys & ENTER) != 0;
    key[KEY_R] = (h.keys & R) != 0;
    mouse_b = h.buttons;
    mouse_x = h.at.x;
    mouse_y = h.at.y;
}

// Runs the game with script[k] held during pass k, a pass ending at its vsync, and Esc held once
// the script runs out. With two entries, the first is held before the start, the second from the
// end of pass 0, and Esc from the end of pass 1.
run runmain(const std::vector<held> &script, std::function<void(int)> afterpass)
{
    run r;
    int first = -1;
    hold(script.empty() ? keys(ESC) : script[0]);
    rec::onvsync = [&](int pass) {
        if (first < 0)
            first = pass;
        int k = pass - first;
        r.passes = k + 1;
        if (afterpass)
            afterpass(k);
        // Comes after afterpass, so whatever that held is replaced here.
        hold(k + 1 < (int)script.size() ? script[k + 1] : keys(ESC));
        // A stop for a game that runs on: from pass 2001 Esc is held, whatever the script says.
        if (k > 2000)
            hold(keys(ESC));
    };
    r.status = fourtones_main();
    // The callback refers to this function's locals, so it must be gone before they are.
    rec::onvsync = nullptr;
    hold(nothing());
    return r;
}

// Adds 1 + length passes: for length 3 of the sequence below, nothing, then presses of 1, 2 and 3.
// length must not go past the game's sequence.
void playround(std::vector<held> &script, const game &g, int length)
{
    script.push_back(nothing()); // the demonstration
    for (int i = 0; i < length; i++)
        script.push_back(press(g.sequence[i]));
}

// Known in advance, so tests can script the right answers; it holds repeats, such as 4 4 and 1 1.
const int sequence[20] = {1, 2, 3, 4, 4, 1, 3, 2, 2, 3, 1, 4, 1, 1, 2, 4, 3, 3, 1, 2};

void FrontEnd::SetUpTestSuite()
{
    ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, atexit), 0);
    // Must follow the install, which is what sets system_driver.
    system_driver->desktop_color_depth = fakedesktopdepth;
    set_color_depth(32);
}

void FrontEnd::SetUp()
{
    // Whatever an earlier run left loaded is released and forgotten.
    ft::deinit();
    ft::instructionstried = ft::buttonstried = false;
    char dir[4096];
    ASSERT_TRUE(getcwd(dir, sizeof dir));
    rundir = dir;
    set_color_depth(32);
    // A screen left by an earlier test is used again, at the size and depth it has.
    if (!screen)
        screen = create_bitmap(640, 480);
    clear_to_color(screen, makecol(0, 0, 0));
    ft::show = initial.show;
    ft::play = initial.play;
    ft::index = initial.index;
    std::memset(ft::uinput, 0, sizeof ft::uinput);
    ft::offsetx = initial.offsetx;
    ft::offsety = initial.offsety;
    ft::pan = initial.pan;
    ft::pitch = initial.pitch;
    ft::duration = initial.duration;
    delete ft::cgame;
    ft::cgame = new game();
    std::memcpy(ft::cgame->sequence, sequence, sizeof sequence);
    rec::nodisplay = rec::refusegfx = rec::nosound = false;
    rec::desktopdepth = 0;
    rec::onrest = nullptr;
    rec::step = 1000000;
    rec::waited = 0;
    rec::newwait = true;
    hold(nothing());
    // Cleared last, since the deinit() above logs what it frees.
    rec::log.clear();
    rec::words.clear();
    rec::lights.clear();
}

void FrontEnd::TearDown()
{
    // Release what the test loaded, as shutdown does, and forget it.
    ft::deinit();
    ft::instructionstried = ft::buttonstried = false;
    rec::hearing = false;
    // A test may have moved to another directory; the next SetUp takes the current one as its own.
    ASSERT_EQ(chdir(rundir.c_str()), 0);
}

// Goes through the game's own screens to load its files, then empties the log so a test sees just
// what follows. What they drew stays on the screen.
void FrontEnd::loadassets()
{
    ft::instructions();
    ft::playgame();
    rec::log.clear();
}
