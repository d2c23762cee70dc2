// The front end in-process, against the real library: whole passes of the
// game's own main, with the library's waits, sound, devices and pointer calls
// recorded (recorder.h). Image and sample loading is real, on the generated
// assets in the working directory.
#include "gamefiles.h"
#include "recorder.h"

#include <map>

namespace {

/* ------------------------------------------------------------------------ */
/* Start-up, the frame loop and shutdown                                    */
/* ------------------------------------------------------------------------ */

TEST_F(FrontEnd, StartsTheLibraryAndDevicesInOrderAtTheDesktopDepth)
{
    const struct { int desktop, expected; } depths[] = {{0, 32}, {16, 16}, {24, 24}, {32, 32}};
    for (auto d : depths) {
        SCOPED_TRACE(d.desktop);
        rec::desktopdepth = d.desktop;
        rec::log.clear();
        ft::cgame->setOver(); // init only: the loop ends at once
        testing::internal::CaptureStderr();
        ft::init();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a start with sound is quiet";
        std::vector<std::string> expected = {
            "allegro_init",
            "gfx 1 640x480 0x0 depth " + std::to_string(d.expected),
            "close button",
            "install_timer", "install_keyboard", "install_mouse",
            "install_sound digi-auto midi-auto null",
        };
        EXPECT_EQ(rec::log, expected);
    }
    // Without a sound device, one line says so.
    rec::nosound = true;
    testing::internal::CaptureStderr();
    ft::init();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "fourtones: no sound device could be opened; the game plays on silently "
              "(check that the desktop's sound works, e.g. with aplay)\n");
    set_color_depth(32);
    rec::refusegfx = false;
    set_gfx_mode(GFX_AUTODETECT_WINDOWED, 640, 480, 0, 0);
}

TEST_F(FrontEnd, AFreshProcessStartsInInstructionModeAtTheFirstPace)
{
    EXPECT_TRUE(initial.show);
    EXPECT_TRUE(initial.play);
    EXPECT_EQ(initial.index, 0);
    EXPECT_TRUE(initialentriesempty);
    EXPECT_EQ(initial.offsetx, 150);
    EXPECT_EQ(initial.offsety, 145);
    EXPECT_EQ(initial.pan, 128);
    EXPECT_EQ(initial.pitch, 1000);
    EXPECT_EQ(initial.duration, 1000);
    EXPECT_TRUE(initial.cgamemade);
}

TEST_F(FrontEnd, StartupFailuresExitWithMinusOneAndAMessage)
{
    // The library's text goes into the box as it is, never read as a format.
    rec::refusegfx = true;
    EXPECT_EXIT(fourtones_main(), testing::ExitedWithCode(255),
                "can't open a 640x480 window: mode refused by the test, 100%d(.|\n)*"
                "message box: mode refused by the test, 100%d\n");
    rec::refusegfx = false;
    rec::nodisplay = true;
    EXPECT_EXIT(fourtones_main(), testing::ExitedWithCode(255), "no display could be opened; is DISPLAY set");
}

TEST_F(FrontEnd, EveryPassRunsItsStepsWithThePointerHidden)
{
    // A pass that ends the game (Escape held from the first pass) still runs
    // whole; the loop test comes only at the top of the next pass.
    run r = runmain({keys(ESC)});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.passes, 1);
    // The screen is given the images' palette by the instruction image and
    // again by the board's step.
    std::vector<std::string> pass =
        rec::only({"focus", "show_mouse", "scare", "set_palette", "vsync", "unscare", "clear_keybuf"});
    std::vector<std::string> expected = {"focus 0 0",       "show_mouse screen", "scare",       "set_palette pal",
                                         "set_palette pal", "vsync",             "unscare",     "clear_keybuf"};
    EXPECT_EQ(pass, expected);

    // Over a whole round, every wait and every load falls inside a pass.
    SetUp();
    std::vector<held> script = {keys(ENTER)};
    playround(script, *ft::cgame, 3);
    script.push_back(press(4)); // one wrong entry of round two...
    runmain(script);
    bool hidden = false;
    for (const std::string &e : rec::log) {
        if (e == "scare") { EXPECT_FALSE(hidden); hidden = true; }
        if (e == "unscare") { EXPECT_TRUE(hidden); hidden = false; }
        if (e.rfind("rest", 0) == 0 || e.rfind("load", 0) == 0 || e == "vsync") {
            EXPECT_TRUE(hidden) << e << " with the pointer on screen";
        }
    }
}

// Where the player closes the window, and what the game must have done by
// the time it ends.
struct closecase {
    const char *what;
    std::vector<held> script;
    int closeafterpass;     // close at the end of this pass...
    int closeatwait;        // ...or in the first sleep of this wait of the run (from 1), when not -1
    const char *expected;   // passes run, waits and tones after the close, and the wait it cut short
};

TEST_F(FrontEnd, ClosingTheWindowEndsTheGameAsEscapeDoes)
{
    const std::vector<held> wronground = {keys(ENTER), nothing(), press(4), press(4), press(4)};
    const closecase cases[] = {
        {"on the instruction image", {nothing(), nothing()}, 0, -1, "passes 2, waits 0, tones 0, cut none"},
        {"in the player's turn", {keys(ENTER), nothing(), nothing(), nothing()}, 2, -1,
         "passes 4, waits 0, tones 0, cut none"},
        // The demonstration stops one sleep into the colour it is on: 1 of 3.
        {"during a demonstration", {keys(ENTER), nothing()}, -1, 1, "passes 2, waits 0, tones 0, cut rest 100"},
        // The loss's two seconds stop after a tenth of one.
        {"during the loss's wait", wronground, -1, 7, "passes 5, waits 0, tones 0, cut rest 100"},
    };
    for (const closecase &c : cases) {
        SCOPED_TRACE(c.what);
        // A close request can't be taken back: each case runs in a process
        // of its own, which reports what it saw.
        EXPECT_EXIT(
            {
                rec::step = 100; // as the desktop sleeps
                int waits = 0;
                rec::onrest = [&](unsigned ms) {
                    if (rec::waited == ms && ++waits == c.closeatwait)
                        rec::closewindow();
                };
                run r = runmain(c.script, [&](int pass) {
                    if (pass == c.closeafterpass)
                        rec::closewindow();
                });
                auto at = std::find(rec::log.begin(), rec::log.end(), "close");
                std::vector<std::string> after(at, rec::log.end());
                auto count = [&](const char *word) {
                    return std::count_if(after.begin(), after.end(),
                                         [&](const std::string &e) { return e.rfind(word, 0) == 0; });
                };
                // The wait the close came in, as long as it lasted.
                std::string cut = at != rec::log.begin() && at[-1].rfind("rest", 0) == 0 ? at[-1] : "none";
                fprintf(stderr, "status %d, passes %d, waits %d, tones %d, cut %s, released %d\n", r.status,
                        r.passes, (int)count("rest"), (int)count("play"), cut.c_str(),
                        (int)rec::only({"free"}).size());
                exit(0);
            },
            testing::ExitedWithCode(0), std::string("status 0, ") + c.expected + ", released 13\n");
    }
}

TEST_F(FrontEnd, AssetsLoadOnceInTheFirstPassAndAreReleasedOnceAtShutdown)
{
    std::vector<held> script(40, nothing());
    runmain(script, [](int pass) {
        if (pass == 0) { // all thirteen after the first pass, though no board was drawn
            EXPECT_EQ(rec::only({"load"}).size(), 13u);
        }
    });
    std::vector<std::string> loads;
    for (const char *file : {gamefiles::instructions, gamefiles::red, gamefiles::redh, gamefiles::green,
                             gamefiles::greenh, gamefiles::blue, gamefiles::blueh, gamefiles::yellow,
                             gamefiles::yellowh, gamefiles::one, gamefiles::two, gamefiles::three,
                             gamefiles::four})
        loads.push_back(std::string("load ") + file);
    EXPECT_EQ(rec::only({"load"}), loads);
    std::vector<std::string> frees = {
        "free bmp",    "free red",    "free redh",    "free blue",   "free blueh",  "free green",  "free greenh",
        "free yellow", "free yellowh", "free tone 1", "free tone 2", "free tone 3", "free tone 4",
    };
    EXPECT_EQ(rec::only({"free"}), frees);
    EXPECT_EQ(ft::bmp, nullptr);
    EXPECT_EQ(ft::red, nullptr);
    EXPECT_EQ(ft::four, nullptr);
}

TEST_F(FrontEnd, MissingAssetsAreNamedOnceAndThePlayGoesOnSilently)
{
    char empty[] = "/tmp/fourtones-noassets-XXXXXX";
    ASSERT_TRUE(mkdtemp(empty));
    ASSERT_EQ(chdir(empty), 0);

    testing::internal::CaptureStderr();
    std::vector<held> script = {press(1), keys(ENTER), nothing(), press(2), nothing(), nothing()};
    run r = runmain(script);
    std::string err = testing::internal::GetCapturedStderr();
    rmdir(empty);

    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(rec::only({"load"}).size(), 13u); // tried once each, never again
    // One message: the folder once, the thirteen files on one line, what to do.
    std::string expected = std::string("fourtones: can't use these of the game's files in ") + empty +
                           ", and goes on without them:\n  not there: ";
    const char *files[] = {gamefiles::instructions, gamefiles::red,    gamefiles::redh,  gamefiles::green,
                           gamefiles::greenh,       gamefiles::blue,   gamefiles::blueh, gamefiles::yellow,
                           gamefiles::yellowh,      gamefiles::one,    gamefiles::two,   gamefiles::three,
                           gamefiles::four};
    for (const char *file : files)
        expected += std::string(file) + (file == files[12] ? "\n" : ", ");
    expected += "fourtones: start it in the folder that holds images/ and sounds/: ./scripts/play from a "
                "source tree, the command fourtones where it is installed; rebuilding or reinstalling "
                "puts good copies there\n";
    EXPECT_EQ(err, expected);
    // Nothing is played or released, but every wait still runs.
    EXPECT_TRUE(rec::only({"play", "stop", "free"}).empty());
    std::vector<std::string> waits = {"rest 500", "rest 1000", "rest 1000", "rest 1000", "rest 500"};
    EXPECT_EQ(rec::only({"rest"}), waits);
    EXPECT_TRUE(blackrect(150, 145, 306, 164)) << "no board without images";
}

/* ------------------------------------------------------------------------ */
/* A whole game                                                             */
/* ------------------------------------------------------------------------ */

TEST_F(FrontEnd, AWholeGameIsDemonstratedFasterEachRoundAndWon)
{
    std::vector<held> script = {keys(ENTER)};
    for (int length = 3; length <= 20; length++)
        playround(script, *ft::cgame, length);

    // Each demonstration pass: the pass's waits are length colours at the pace.
    std::vector<std::vector<std::string>> passes;
    size_t from = 0;
    int scorechecks = 0, missingprompt = 0, shownscore = 0;
    run r = runmain(script, [&](int pass) {
        std::vector<std::string> events(rec::log.begin() + from, rec::log.end());
        from = rec::log.size();
        passes.push_back(events);
        if (pass == 0) {
            EXPECT_TRUE(blackscreen()) << "Enter clears the screen";
            return;
        }
        if (ft::cgame->isOver())
            return;
        // The score line shows the rounds cleared when the pass began.
        char score[32];
        snprintf(score, sizeof score, "Score: %d", shownscore);
        if (textat(score, 15, 450))
            scorechecks++;
        shownscore = ft::cgame->score();
        // The prompt is up in every pass of the player's turn but the one
        // that demonstrates, which drew its text before the demonstration.
        if (!ft::play && !textat("Now its your turn!", 230, 100))
            missingprompt++;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(ft::cgame->isOver());
    EXPECT_EQ(ft::cgame->getlength(), 20);
    EXPECT_EQ(ft::duration, 575);

    // The demonstrations, round by round, from the recorded calls.
    int round = 0;
    for (const auto &events : passes) {
        std::vector<std::string> demo;
        for (const auto &e : events)
            if (e.rfind("play", 0) == 0 || e.rfind("rest", 0) == 0 || e.rfind("stop", 0) == 0)
                demo.push_back(e);
        int length = 3 + round;
        if (demo.size() != 3u * length || demo[1] == "rest 500")
            continue;
        SCOPED_TRACE("round " + std::to_string(round + 1));
        std::string wait = "rest " + std::to_string(1000 - 25 * round);
        for (int i = 0; i < length; i++) {
            std::string c = std::to_string(sequence[i]);
            EXPECT_EQ(demo[3 * i], "play " + c + " 255 128 1000 0");
            EXPECT_EQ(demo[3 * i + 1], wait);
            EXPECT_EQ(demo[3 * i + 2], "stop " + c);
        }
        round++;
    }
    EXPECT_EQ(round, 18);
    EXPECT_EQ(scorechecks, (int)script.size() - 2); // every pass but Enter's and the win's
    EXPECT_EQ(missingprompt, 18);
    EXPECT_EQ(rec::only({"rest"}).back(), "rest 1000"); // the win's wait ends it
    EXPECT_TRUE(textat("CONGRATULATIONS!! YOU WON!!", 250, 100));
    EXPECT_TRUE(blackrect(0, 0, 640, 100));
    EXPECT_TRUE(blackrect(0, 108, 640, 372));
}

TEST_F(FrontEnd, ADemonstrationLightsEachColourWhileItsToneSounds)
{
    loadassets();
    ft::show = false;
    std::vector<std::string> seen;
    rec::onrest = [&](unsigned ms) {
        // Exactly one button lit during each colour's wait.
        if (rec::waited != ms)
            return; // a later sleep of the same wait
        std::string s;
        for (int c = 1; c <= 4; c++)
            s += lit(c) ? std::to_string(c) : unlit(c) ? "." : "?";
        seen.push_back(s);
    };
    ft::cgame->sequence[1] = ft::cgame->sequence[0]; // the same colour twice
    ft::playgame();
    std::vector<std::string> expected = {"1...", "1...", "..3."};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(ft::play);
    for (int c = 1; c <= 4; c++)
        EXPECT_TRUE(unlit(c)) << "colour " << c << " left lit";

    // In the player's turn only the board is drawn: no wait, no tone.
    rec::log.clear();
    ft::playgame();
    EXPECT_EQ(rec::log, std::vector<std::string>{"set_palette pal"});
    // In instruction mode nothing is drawn and the demonstration stays due.
    clear_to_color(screen, makecol(0, 0, 0));
    ft::show = ft::play = true;
    ft::playgame();
    EXPECT_TRUE(ft::play);
    EXPECT_TRUE(blackscreen());
}

/* ------------------------------------------------------------------------ */
/* Judging                                                                  */
/* ------------------------------------------------------------------------ */

enum verdict { none, cleared, lost, won };

struct judgecase {
    const char *what;
    int length;     // colours in play
    int count;      // entries made, copies of the sequence...
    int wrongat;    // ...but for this one, -1 for none
    bool over;      // the game was already marked over (Escape in the same pass)
    int duration;   // before judging
    verdict expected;
    int durationafter;
};

TEST_F(FrontEnd, CompleteEntriesAreJudged)
{
    const judgecase cases[] = {
        {"fewer entries than colours",         3,  2, 0,  false, 1000, none,    1000},
        {"one entry past the length",          3,  4, -1, false, 1000, none,    1000},
        {"first round right",                  3,  3, -1, false, 1000, cleared, 975},
        {"first entry wrong at length 5",      5,  5, 0,  false, 1000, lost,    1000},
        {"right at 19 is not yet a win",      19, 19, -1, false, 600,  cleared, 575},
        {"right at 20 wins",                  20, 20, -1, false, 575,  won,     575},
        {"wrong at 20 loses",                 20, 20, 19, false, 575,  lost,    575},
        {"marked over, still judged in full",  4,  4, -1, true,  1000, cleared, 975},
        {"the pace stops at 0",                3,  3, -1, false, 0,    cleared, 0},
        {"a pace below 25 goes to 0",          3,  3, -1, false, 10,   cleared, 0},
    };
    for (const judgecase &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        ft::show = ft::play = false;
        ft::duration = c.duration;
        while (ft::cgame->getlength() < c.length)
            ft::cgame->nextround();
        if (c.over)
            ft::cgame->setOver();
        // A message line that is not black, so that whatever a verdict does
        // not erase stands out.
        rectfill(screen, 0, 100, 639, 107, makecol(90, 90, 90));
        ft::drawtext("Now its your turn!", 230, 100);
        for (int i = 0; i < c.count; i++)
            ft::uinput[i] = sequence[i];
        if (c.wrongat >= 0)
            ft::uinput[c.wrongat] = sequence[c.wrongat] % 4 + 1;
        ft::index = c.count;
        std::vector<int> before = entries();

        std::vector<std::string> atwait;
        rec::onrest = [&](unsigned ms) {
            if (rec::waited != ms)
                return; // a later sleep of the same wait
            // The message line is wiped before a verdict is drawn on it.
            if (messageline("Oops!! That's wrong!", 240) && textat("GAME OVER", 270, 115))
                atwait.push_back("lost");
            if (messageline("That's correct!", 240))
                atwait.push_back("cleared");
            if (textat("CONGRATULATIONS!! YOU WON!!", 250, 100) && blackrect(0, 0, 640, 100) &&
                blackrect(0, 108, 640, 372))
                atwait.push_back("won");
        };
        ft::checkgame();

        std::vector<std::string> waits = rec::only({"rest"});
        switch (c.expected) {
        case none:
            EXPECT_TRUE(waits.empty());
            EXPECT_TRUE(atwait.empty());
            EXPECT_EQ(entries(), before);
            EXPECT_EQ(ft::cgame->isOver(), c.over);
            EXPECT_TRUE(textat("Now its your turn!", 230, 100, true));
            break;
        case lost:
            EXPECT_EQ(waits, (std::vector<std::string>{"rest 2000"}));
            EXPECT_EQ(atwait, (std::vector<std::string>{"lost"}));
            EXPECT_TRUE(ft::cgame->isOver());
            EXPECT_EQ(entries(), before);
            break;
        case won:
            EXPECT_EQ(waits, std::vector<std::string>{"rest 1000"});
            EXPECT_EQ(atwait, std::vector<std::string>{"won"});
            EXPECT_TRUE(ft::cgame->isOver());
            EXPECT_EQ(ft::cgame->getlength(), 20);
            break;
        case cleared:
            EXPECT_EQ(waits, std::vector<std::string>{"rest 1000"});
            EXPECT_EQ(atwait, std::vector<std::string>{"cleared"});
            EXPECT_TRUE(messageline_blank());
            EXPECT_EQ(ft::index, 0);
            for (int s : ft::uinput)
                EXPECT_EQ(s, 0);
            EXPECT_EQ(ft::cgame->getlength(), c.length + 1);
            EXPECT_TRUE(ft::play);
            EXPECT_EQ(ft::cgame->isOver(), c.over);
            break;
        }
        EXPECT_EQ(ft::duration, c.durationafter);
    }
}

/* ------------------------------------------------------------------------ */
/* Keyboard and mouse                                                       */
/* ------------------------------------------------------------------------ */

struct clickcase {
    int dx, dy;                // press position relative to the board corner
    std::vector<int> expected; // colours registered, in order
};

TEST_F(FrontEnd, ClickAreasMatchTheirEdgesExactly)
{
    const clickcase cases[] = {
        {0, 0, {1}},        {153, 0, {1}},      {153, 81, {1}},     {180, 0, {2}},      {306, 0, {2}},
        {306, 81, {2}},     {0, 164, {3}},      {153, 164, {3}},    {180, 164, {4}},    {306, 164, {4}},
        {10, 82, {1, 3}},   {153, 82, {1, 3}},  {180, 82, {2, 4}},  {306, 82, {2, 4}},
        {154, 0, {}},       {166, 40, {}},      {179, 164, {}},     {154, 82, {}},
        {-1, 10, {}},       {307, 10, {}},      {10, -1, {}},       {10, 165, {}},      {-150, -145, {}},
    };
    loadassets();
    for (const clickcase &c : cases) {
        SCOPED_TRACE("at +" + std::to_string(c.dx) + ",+" + std::to_string(c.dy));
        ft::index = 0;
        rec::log.clear();
        clear_to_color(screen, makecol(0, 0, 0));
        ft::clickbutton(ft::offsetx + c.dx, ft::offsety + c.dy);

        EXPECT_EQ(entries(), c.expected);
        std::vector<std::string> feedback;
        for (int code : c.expected) {
            std::string n = std::to_string(code);
            feedback.insert(feedback.end(), {"play " + n + " 255 128 1000 0", "rest 500", "stop " + n});
            EXPECT_TRUE(lit(code)) << "colour " << code << " not lit";
        }
        EXPECT_EQ(rec::log, feedback);
        if (c.expected.empty()) {
            EXPECT_TRUE(blackscreen());
        }
    }
}

TEST_F(FrontEnd, TheAreasMoveWithTheBoard)
{
    loadassets();
    ft::offsetx = 20;
    ft::offsety = 30;
    ft::clickbutton(20 + 180, 30);
    ft::clickbutton(20 + 170, 30);
    ft::clickbutton(20, 30 + 164);
    EXPECT_TRUE(imageat(ft::greenh, 20 + 153, 30));
    ft::offsetx = 150;
    ft::offsety = 145;
    EXPECT_EQ(entries(), (std::vector<int>{2, 3}));
}

TEST_F(FrontEnd, LeftOrRightButtonPressesOnceAndTheMiddleButtonNever)
{
    const struct { int buttons; size_t expected; } cases[] = {{1, 1}, {2, 1}, {3, 1}, {4, 0}, {0, 0}};
    loadassets();
    for (auto c : cases) {
        SCOPED_TRACE(c.buttons);
        ft::index = 0;
        hold(press(1, c.buttons));
        ft::readinput();
        EXPECT_EQ(entries().size(), c.expected);
    }
}

TEST_F(FrontEnd, NoPressIsStoredPastTheTwentiethSlot)
{
    loadassets();
    for (int i = 0; i < 19; i++)
        ft::uinput[i] = 2;
    ft::index = 19;
    ft::clickbutton(ft::offsetx + 10, ft::offsety + 82); // seam row: red and blue
    EXPECT_EQ(ft::index, 20);
    EXPECT_EQ(ft::uinput[19], 1);
    // A full set of entries: the press still lights and sounds, and is dropped.
    rec::log.clear();
    ft::clickbutton(inside(4).x, inside(4).y);
    EXPECT_EQ(ft::index, 20);
    EXPECT_EQ(ft::uinput[19], 1);
    EXPECT_EQ(rec::log, (std::vector<std::string>{"play 4 255 128 1000 0", "rest 500", "stop 4"}));
    EXPECT_TRUE(lit(4));
}

TEST_F(FrontEnd, KeysActAsTheirPhaseAllows)
{
    loadassets();
    // Enter leaves instruction mode and clears the screen; a press in the
    // same pass lands on the black screen.
    ft::instructions();
    hold({ENTER, 1, inside(3)});
    ft::readinput();
    EXPECT_FALSE(ft::show);
    EXPECT_TRUE(lit(3));
    EXPECT_TRUE(blackrect(0, 0, 640, 140));
    EXPECT_EQ(entries(), std::vector<int>{3});

    // Enter outside instruction mode changes nothing.
    ft::play = false;
    ft::playgame();
    hold(keys(ENTER));
    ft::readinput();
    EXPECT_TRUE(unlit(1));
    EXPECT_FALSE(ft::show);

    // Escape marks the game over, and the rest of the pass still runs.
    hold({ESC, 1, inside(2)});
    ft::readinput();
    EXPECT_TRUE(ft::cgame->isOver());
    EXPECT_EQ(entries(), (std::vector<int>{3, 2}));
}

TEST_F(FrontEnd, RestartStartsAFreshGameAtTheInstructionImage)
{
    loadassets();
    ft::show = ft::play = false;
    ft::duration = 900;
    ft::cgame->nextround();
    game *old = ft::cgame;
    bool messageshown = false;
    rec::onrest = [&](unsigned) {
        if (rec::waited == 1000) {
            messageshown = textat("RESARTING THE GAME...", 250, 100) && blackrect(0, 0, 640, 100) &&
                           blackrect(0, 108, 640, 372);
        }
    };
    // A press in the same pass is made, then cleared by the restart.
    hold({R, 1, inside(1)});
    ft::readinput();
    EXPECT_TRUE(messageshown);
    EXPECT_TRUE(blackscreen());
    EXPECT_NE(ft::cgame, old);
    EXPECT_EQ(ft::cgame->getlength(), 3);
    EXPECT_FALSE(ft::cgame->isOver());
    EXPECT_TRUE(ft::show);
    EXPECT_TRUE(ft::play);
    EXPECT_EQ(ft::index, 0);
    for (int s : ft::uinput)
        EXPECT_EQ(s, 0);
    EXPECT_EQ(ft::duration, 900); // the pace is kept
    EXPECT_EQ(rec::only({"rest"}), (std::vector<std::string>{"rest 500", "rest 1000"}));
}

TEST_F(FrontEnd, EscapeWithRestartInOnePassPlaysOnInInstructionMode)
{
    bool checked = false;
    std::vector<held> script = {keys(ENTER), nothing(), keys(ESC | R), nothing()};
    run r = runmain(script, [&](int pass) {
        if (pass == 2) {
            EXPECT_FALSE(ft::cgame->isOver());
            EXPECT_TRUE(ft::show);
        }
        if (pass == 3) {
            checked = imageat(ft::bmp, 0, 0);
            EXPECT_FALSE(textat("Score: 0", 15, 450)) << "no score line in instruction mode";
        }
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.passes, 5); // the Escape that the runner holds after the script ends it
    EXPECT_TRUE(checked);
}

TEST_F(FrontEnd, ThePaceCarriesAcrossRestarts)
{
    // Four rounds cleared, a restart, and the next game is shown at 900 ms.
    std::vector<held> script = {keys(ENTER)};
    for (int length = 3; length <= 6; length++)
        playround(script, *ft::cgame, length);
    script.push_back(keys(R));
    script.push_back(keys(ENTER));
    script.push_back(nothing());
    runmain(script);
    std::vector<std::string> waits = rec::only({"rest"});
    std::vector<std::string> tail(waits.end() - 3, waits.end());
    EXPECT_EQ(tail, (std::vector<std::string>(3, "rest 900")));
    EXPECT_EQ(ft::duration, 900);
}

/* ------------------------------------------------------------------------ */
/* Entries made while the instruction image is up                           */
/* ------------------------------------------------------------------------ */

TEST_F(FrontEnd, EntriesInInstructionModeAreJudgedAgainstTheUnseenSequence)
{
    // Three right presses clear round one before any demonstration: the
    // first one after Enter shows four colours.
    std::vector<held> script = {press(1), press(2), press(3), keys(ENTER), nothing(), nothing()};
    bool litoverinstructions = false;
    runmain(script, [&](int pass) {
        if (pass == 0) // the press is visible over the image until the next pass
            litoverinstructions = lit(1) && imageat(ft::bmp, 0, 0) == false;
        if (pass == 4) {
            EXPECT_TRUE(textat("Score: 1", 15, 450));
        }
    });
    EXPECT_TRUE(litoverinstructions);
    std::vector<std::string> plays = rec::only({"play"});
    ASSERT_EQ(plays.size(), 3u + 4u);
    EXPECT_EQ(plays.back(), "play 4 255 128 1000 0");
    EXPECT_EQ(ft::duration, 975);

    // Three presses that don't match end the game over the instruction image.
    SetUp();
    script = {press(4), press(4), press(4)};
    bool lossshown = false;
    rec::onrest = [&](unsigned) {
        if (rec::waited > 500) // the loss's wait; the presses wait 500
            lossshown = messageline("Oops!! That's wrong!", 240) && textat("GAME OVER", 270, 115, true) &&
                        !blackrect(0, 0, 640, 90);
    };
    run r = runmain(script);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.passes, 3);
    EXPECT_TRUE(lossshown);
}

TEST_F(FrontEnd, ASeamPressPastTheLengthLeavesTheRoundOpen)
{
    // Two right entries, then a seam press adds two more: four entries for a
    // round of three is never judged, however many passes follow.
    loadassets();
    ft::show = ft::play = false;
    ft::cgame->sequence[2] = 1;
    ft::uinput[0] = sequence[0];
    ft::uinput[1] = sequence[1];
    ft::index = 2;
    ft::clickbutton(ft::offsetx + 10, ft::offsety + 82);
    for (int pass = 0; pass < 5; pass++)
        ft::checkgame();
    EXPECT_EQ(ft::index, 4);
    EXPECT_EQ(ft::cgame->getlength(), 3);
    EXPECT_FALSE(ft::cgame->isOver());
    EXPECT_EQ(rec::only({"rest"}).size(), 2u); // the two presses' feedback only
}

/* ------------------------------------------------------------------------ */
/* What the platform hears                                                  */
/* ------------------------------------------------------------------------ */

// The reports that change what stands on the screen, as a page keeps them:
// a text again at its place is no news; blanks erase their line.
std::vector<std::string> news()
{
    std::vector<std::string> out;
    std::map<int, std::string> lines; // y -> the report standing there
    for (const std::string &w : rec::words) {
        size_t at = w.rfind(" @");
        if (at == std::string::npos) {
            if (w.rfind("clear", 0) == 0)
                lines.clear();
            out.push_back(w);
            continue;
        }
        int y = std::stoi(w.substr(w.find(',', at) + 1));
        if (w.find_first_not_of(' ') == at + 1) {
            lines.erase(y);
            out.push_back("erase" + w.substr(at));
        } else if (lines[y] != w) {
            lines[y] = w;
            out.push_back(w);
        }
    }
    return out;
}

TEST_F(FrontEnd, ThePlatformHearsEachTextAsDrawnAndEachClickArea)
{
    rec::hearing = true;
    // A round cleared, then a round lost by its first entry.
    std::vector<held> script = {keys(ENTER)};
    playround(script, *ft::cgame, 3);
    script.push_back(nothing());
    script.push_back(press(sequence[0] % 4 + 1));
    for (int i = 1; i < 4; i++)
        script.push_back(press(sequence[i]));
    run r = runmain(script);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(news(), (std::vector<std::string>{
                          "area 1 150 145 303 227", "area 2 330 145 456 227",
                          "area 3 150 227 303 309", "area 4 330 227 456 309",
                          "clear",
                          "Score: 0 @15,450", "Now its your turn! @230,100",
                          "erase @220,100", "That's correct! @240,100", "erase @220,100",
                          "Score: 1 @15,450", "Now its your turn! @230,100",
                          "erase @220,100", "Oops!! That's wrong! @240,100", "GAME OVER @270,115",
                      }));

    // The texts that stand on a cleared screen.
    SetUp();
    ft::show = ft::play = false;
    ft::restart();
    EXPECT_EQ(rec::words, (std::vector<std::string>{"clear", "RESARTING THE GAME... @250,100", "clear"}));
    SetUp();
    ft::show = ft::play = false;
    while (ft::cgame->getlength() < 20)
        ft::cgame->nextround();
    std::copy(sequence, sequence + 20, ft::uinput);
    ft::index = 20;
    ft::checkgame();
    EXPECT_EQ(rec::words, (std::vector<std::string>{"clear", "CONGRATULATIONS!! YOU WON!! @250,100"}));
}

TEST_F(FrontEnd, ThePlatformHearsEachColourByNameAsItIsDrawnLit)
{
    rec::hearing = true;
    // A round cleared, then a round lost by a wrong first entry.
    std::vector<held> script = {keys(ENTER)};
    playround(script, *ft::cgame, 3);
    script.push_back(nothing());
    script.push_back(press(2));
    for (int i = 1; i < 4; i++)
        script.push_back(press(sequence[i]));
    EXPECT_EQ(runmain(script).status, 0);
    EXPECT_EQ(rec::lights, (std::vector<std::string>{
                               "colour 1 red sounds/one.wav", "colour 2 green sounds/two.wav",
                               "colour 3 blue sounds/three.wav", "colour 4 yellow sounds/four.wav",
                               "lit red", "lit green", "lit blue", // shown
                               "lit red", "lit green", "lit blue", // entered
                               "lit red", "lit green", "lit blue", "lit yellow",
                               "lit green", "lit green", "lit blue", "lit yellow",
                           }));

    // A colour shown twice in a row is told twice.
    SetUp();
    rec::hearing = true;
    loadassets();
    ft::show = false;
    ft::cgame->sequence[1] = ft::cgame->sequence[0];
    ft::playgame();
    EXPECT_EQ(rec::lights, (std::vector<std::string>{"lit red", "lit red", "lit blue"}));
}

} // namespace
