// Nothing crashes, leaks or hangs: the game's own main in-process (see
// recorder.h) with damaged asset files, inputs held for many passes and a
// long session across restarts. Run also in the sanitizer build, where any
// out-of-bounds write or leak stops the test.
#include "recorder.h"
#include "damage.h"
#include "gamefiles.h"

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <new>
#include <random>
#include <sstream>

// Under AddressSanitizer the C library's malloc statistics see nothing; its
// own count of allocated bytes is used there instead.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace {

size_t allocatedbytes()
{
    if (__sanitizer_get_current_allocated_bytes)
        return __sanitizer_get_current_allocated_bytes();
    return mallinfo2().uordblks;
}

// The one object whose release is watched, and whether it was released.
const void *watched = nullptr;
bool watchedreleased = false;

// Both forms of delete end here.
void release(void *p)
{
    if (p && p == watched) {
        watchedreleased = true;
        watched = nullptr; // the address may be handed out again
    }
    std::free(p);
}

} // namespace

// Every C++ allocation of the test executable, the game's included, goes
// through here, so the release of one game object can be seen. (Valgrind
// takes these for malloc and free: run it with --show-mismatched-frees=no.)
void *operator new(size_t n)
{
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept
{
    release(p);
}

void operator delete(void *p, size_t) noexcept { release(p); }

namespace {

const char *const assetfiles[13] = {
    gamefiles::instructions, gamefiles::red,    gamefiles::redh,  gamefiles::green,   gamefiles::greenh,
    gamefiles::blue,         gamefiles::blueh,  gamefiles::yellow, gamefiles::yellowh, gamefiles::one,
    gamefiles::two,          gamefiles::three,  gamefiles::four,
};

// The handle a file is loaded into.
void *handleof(const std::string &file)
{
    if (file == gamefiles::instructions)
        return ft::bmp;
    for (const ft::colour &c : ft::colours) {
        if (file == c.normalfile)
            return *c.normal;
        if (file == c.litfile)
            return *c.lit;
        if (file == c.tonefile)
            return *c.tone;
    }
    return nullptr;
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty())
            out.push_back(l);
    return out;
}

// A game folder in /tmp holding copies of the thirteen files of the working
// directory, removed again with everything in it.
struct gamefolder {
    std::string path;

    gamefolder()
    {
        char dir[] = "/tmp/fourtones-robust-XXXXXX";
        if (mkdtemp(dir))
            path = dir;
        mkdir((path + "/images").c_str(), 0755);
        mkdir((path + "/sounds").c_str(), 0755);
        for (const char *file : assetfiles)
            writefile(path + "/" + file, readfile(file));
    }

    ~gamefolder()
    {
        for (const char *file : assetfiles)
            unlink((path + "/" + file).c_str());
        rmdir((path + "/images").c_str());
        rmdir((path + "/sounds").c_str());
        rmdir(path.c_str());
    }
};

/* ------------------------------------------------------------------------ */
/* Driving whole passes by what the screen and the game show                */
/* ------------------------------------------------------------------------ */

// Run the game's own main, choosing what is held during each next pass from
// the state at the end of the one before; `next(k)` is asked after pass k.
run drive(std::function<held(int)> next, held first = keys(ENTER))
{
    run r;
    int start = -1;
    hold(first);
    rec::onvsync = [&](int pass) {
        if (start < 0)
            start = pass;
        int k = pass - start;
        r.passes = k + 1;
        hold(k > 5000 ? keys(ESC) : next(k));
    };
    r.status = fourtones_main();
    rec::onvsync = nullptr;
    hold(nothing());
    return r;
}

class Robust : public FrontEnd {
protected:
    void SetUp() override
    {
        FrontEnd::SetUp();
        // Every wait of every pass: none may be beyond the game's longest.
        rec::onrest = [this](unsigned) { waits.push_back(rec::waited); };
    }

    void TearDown() override
    {
        for (unsigned ms : waits)
            EXPECT_LE(ms, 2000u) << "a wait of " << ms << " ms";
        FrontEnd::TearDown();
    }

    size_t count(const std::string &event)
    {
        return std::count(rec::log.begin(), rec::log.end(), event);
    }

    std::vector<unsigned> waits;
};

/* ------------------------------------------------------------------------ */
/* Damaged assets                                                           */
/* ------------------------------------------------------------------------ */

TEST_F(Robust, EachDamagedAssetIsNamedOnceAndTheGamePlaysOnWithoutIt)
{
    gamefolder folder;
    const std::string &tmp = folder.path;
    ASSERT_FALSE(tmp.empty());

    // Enter, the first round right, the second one demonstrated, Escape.
    std::vector<held> script = {keys(ENTER)};
    playround(script, *ft::cgame, 3);
    script.push_back(nothing());
    std::vector<unsigned> goodwaits = {1000, 1000, 1000, 500, 500, 500, 1000, 975, 975, 975, 975};

    int cases = 0;
    for (size_t f = 0; f < 13; f++) {
        std::string file = assetfiles[f];
        bool image = file.compare(file.size() - 4, 4, ".pcx") == 0;
        bytes good = readfile(tmp + "/" + file);
        for (const damage &d : damages) {
            if (!(image ? d.image : d.tone))
                continue;
            SCOPED_TRACE(file + ": " + d.what);
            cases++;
            ASSERT_EQ(chdir(rundir.c_str()), 0);
            SetUp();
            ASSERT_EQ(chdir(tmp.c_str()), 0);
            bytes bad = good;
            if (d.apply(bad, f + 1))
                writefile(file, bad);
            else
                unlink(file.c_str());

            // Every asset is loaded in the first pass and released at the end.
            void *handle = nullptr;
            testing::internal::CaptureStderr();
            run r = runmain(script, [&](int pass) {
                if (pass == 0)
                    handle = handleof(file);
            });
            std::string err = testing::internal::GetCapturedStderr();
            std::vector<std::string> said = lines(err);
            std::vector<std::string> plays = rec::only({"play"});
            writefile(file, good);

            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.passes, (int)script.size() + 1);
            EXPECT_EQ(waits, goodwaits) << "the play did not go on as with every file whole";
            EXPECT_EQ(ft::duration, 975);
            if (d.expected) {
                EXPECT_EQ(handle, nullptr) << "a handle was kept for a file that can't be used";
                // The folder, the file with what is wrong with it, what to do.
                ASSERT_EQ(said.size(), 3u) << err;
                EXPECT_EQ(said[0], "fourtones: can't use these of the game's files in " + tmp +
                                       ", and goes on without them:");
                std::string named = d.expected == std::string("not there") ? "  not there: " + file
                                                                           : "  " + file + d.expected;
                EXPECT_EQ(said[1].rfind(named, 0), 0u) << said[1];
                EXPECT_EQ(said[2].rfind("fourtones: start it in the folder that holds images/ and sounds/", 0), 0u);
            } else {
                EXPECT_NE(handle, nullptr);
                EXPECT_TRUE(said.empty()) << err;
            }
            // A tone that can't be used is never played; the others are.
            if (!image) {
                std::string code = std::to_string(file == gamefiles::one     ? 1
                                                  : file == gamefiles::two   ? 2
                                                  : file == gamefiles::three ? 3
                                                                             : 4);
                size_t played = std::count(plays.begin(), plays.end(), "play " + code + " 255 128 1000 0");
                EXPECT_EQ(played == 0, d.expected != nullptr) << played << " plays";
            }
            waits.clear();
        }
    }
    // Every row was tried on every file of its kind.
    int expected = 0;
    for (const damage &d : damages)
        expected += 9 * d.image + 4 * d.tone;
    EXPECT_EQ(cases, expected);
}

TEST_F(Robust, AnImageOfAnotherSizeIsDrawnAtItsOwnSize)
{
    gamefolder folder;
    writefile(folder.path + "/images/green.pcx", smallpcx());
    ASSERT_EQ(chdir(folder.path.c_str()), 0);

    bool drawn = false;
    runmain({keys(ENTER), nothing()}, [&](int pass) {
        if (pass == 1)
            drawn = ft::green && ft::green->w == 40 && ft::green->h == 30 && unlit(2) && unlit(1) &&
                    !samecolour(screen, cellx(2) + 40, celly(2), ft::green, 0, 0);
    });
    EXPECT_TRUE(drawn);
}

/* ------------------------------------------------------------------------ */
/* Held inputs                                                              */
/* ------------------------------------------------------------------------ */

TEST_F(Robust, AButtonHeldForFortyPassesPressesOnceAPassAndClearsRoundsByTheRules)
{
    for (int &c : ft::cgame->sequence)
        c = 1;
    std::vector<held> script = {keys(ENTER)};
    script.insert(script.end(), 40, press(1));
    int unjudged = 0;
    std::vector<int> lengths;
    runmain(script, [&](int pass) {
        // A full set of entries is judged in the pass that completes it.
        unjudged += ft::index >= ft::cgame->getlength();
        if (pass == 40) {
            lengths = {ft::cgame->getlength(), ft::index, ft::duration};
            EXPECT_FALSE(ft::cgame->isOver());
        }
    });
    // Round L takes L passes, its demonstration and its first entry in one:
    // 3 + 4 + 5 + 6 + 7 + 8 = 33 passes clear six rounds, 7 entries follow.
    EXPECT_EQ(lengths, (std::vector<int>{9, 7, 850}));
    EXPECT_EQ(count("play 1 255 128 1000 0"), 40u + (3 + 4 + 5 + 6 + 7 + 8 + 9));
    EXPECT_EQ(std::count(waits.begin(), waits.end(), 500u), 40);
    EXPECT_EQ(unjudged, 0);
}

TEST_F(Robust, APressHeldOnTheSeamFillsTheTwentySlotsAndNoMore)
{
    // Two entries a pass on the seam row: a round of three is skipped over,
    // never judged, and the slots fill up.
    held seam = {0, 1, {ft::offsetx + 10, ft::offsety + 82}};
    std::vector<held> script = {keys(ENTER)};
    script.insert(script.end(), 40, seam);
    std::vector<int> maxindex;
    bool litatlast = false;
    runmain(script, [&](int pass) {
        maxindex.push_back(ft::index);
        if (pass == 40)
            litatlast = lit(1) && lit(3);
    });
    EXPECT_EQ(*std::max_element(maxindex.begin(), maxindex.end()), 20);
    EXPECT_EQ(maxindex[10], 20);
    std::vector<int> expected;
    for (int i = 0; i < 10; i++)
        expected.insert(expected.end(), {1, 3});
    EXPECT_EQ(entries(), expected);
    // Every press still lights and sounds: 80 of them, and the one
    // demonstration; no verdict was ever given.
    EXPECT_EQ(std::count(waits.begin(), waits.end(), 500u), 80);
    EXPECT_EQ(std::count(waits.begin(), waits.end(), 1000u), 3);
    EXPECT_EQ(count("play 3 255 128 1000 0"), 40u + 1);
    EXPECT_TRUE(litatlast);
}

TEST_F(Robust, RHeldForFivePassesReplacesTheGameFiveTimesAndReleasesEachOne)
{
    std::vector<held> script = {keys(ENTER), press(1), nothing()};
    script.insert(script.end(), 5, keys(R));
    game *last = ft::cgame;
    int replaced = 0, released = 0, inmode = 0;
    runmain(script, [&](int pass) {
        if (ft::cgame != last) {
            replaced++;
            released += watchedreleased;
            EXPECT_TRUE(watchedreleased) << "the game replaced in pass " << pass << " was not released";
        }
        last = ft::cgame;
        watched = last;
        watchedreleased = false;
        inmode += ft::show && ft::index == 0 && ft::play && ft::cgame->getlength() == 3;
    });
    watched = nullptr;
    EXPECT_EQ(replaced, 5);
    EXPECT_EQ(released, 5);
    EXPECT_EQ(inmode, 5 + 1); // each R pass, and the Escape one after
    // The press's feedback, the demonstration and five restart messages.
    EXPECT_EQ(waits, (std::vector<unsigned>{1000, 1000, 1000, 500, 1000, 1000, 1000, 1000, 1000}));
}

TEST_F(Robust, EnterHeldThroughADemonstrationChangesNothing)
{
    std::vector<held> script(6, keys(ENTER));
    int boards = 0, prompts = 0;
    runmain(script, [&](int pass) {
        if (pass >= 1)
            boards += unlit(1) && unlit(2) && unlit(3) && unlit(4);
        if (pass >= 2)
            prompts += textat("Now its your turn!", 230, 100);
    });
    EXPECT_EQ(boards, 6);  // passes 1 to 5, and the Escape pass
    EXPECT_EQ(prompts, 5);
    EXPECT_EQ(waits, (std::vector<unsigned>{1000, 1000, 1000}));
    EXPECT_EQ(rec::only({"play"}).size(), 3u);
}

/* ------------------------------------------------------------------------ */
/* A long session                                                           */
/* ------------------------------------------------------------------------ */

TEST_F(Robust, FortyFiveRoundsAcrossRestartsBringThePaceToZeroAndKeepMemoryFlat)
{
    const int rounds = 45, pergame = 5;
    int cleared = 0, ingame = 0, length = 3;
    game *current = ft::cgame;
    bool demo = false;
    std::vector<int> afterclear;       // the pace after each verdict
    std::vector<std::string> wrongpace;
    std::vector<size_t> memory;        // allocated bytes at each restart
    // Room for everything kept here, so that only the game's memory can grow.
    afterclear.reserve(2 * rounds);
    memory.reserve(2 * rounds);
    wrongpace.reserve(1000);
    std::vector<unsigned> toolong;     // waits past the longest the game has
    toolong.reserve(1000);

    run r = drive([&](int) {
        // What this pass did.
        if (demo) {
            unsigned pace = std::max(0, 1000 - 25 * cleared);
            for (size_t i = 0; i < (size_t)length && i < waits.size(); i++)
                if (waits[i] != pace)
                    wrongpace.push_back(std::to_string(waits[i]) + " after " + std::to_string(cleared));
        }
        if (ft::cgame != current) {
            current = ft::cgame;
            ingame = 0;
            memory.push_back(allocatedbytes());
        } else if (ft::cgame->getlength() == length + 1) {
            cleared++;
            ingame++;
            afterclear.push_back(ft::duration);
        }
        length = ft::cgame->getlength();
        for (unsigned ms : waits)
            if (ms > 2000)
                toolong.push_back(ms);
        rec::log.clear();
        waits.clear();

        // What the next pass holds.
        demo = !ft::show && ft::play;
        if (cleared == rounds)
            return keys(ESC);
        if (ft::show)
            return keys(ENTER);
        if (ft::play)
            return nothing();
        if (ingame == pergame)
            return keys(R);
        return press(ft::cgame->sequence[ft::index]);
    });

    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(cleared, rounds);
    ASSERT_EQ(afterclear.size(), (size_t)rounds);
    for (int k = 0; k < rounds; k++)
        EXPECT_EQ(afterclear[k], std::max(0, 1000 - 25 * (k + 1))) << "verdict " << k + 1;
    EXPECT_TRUE(wrongpace.empty()) << wrongpace.front();
    EXPECT_TRUE(toolong.empty()) << "a wait of " << toolong.front() << " ms";
    EXPECT_EQ(ft::duration, 0);
    ASSERT_EQ(memory.size(), (size_t)(rounds / pergame - 1));
    for (size_t k = 2; k < memory.size(); k++)
        EXPECT_EQ(memory[k], memory[1]) << "allocated bytes grew by restart " << k + 1;
}

} // namespace
