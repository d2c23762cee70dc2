// The round model on its own: a new game, matching, lengthening, ending.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "game.h"

// The clock the round model reads: the real one, or a set second. The
// executable's own time() wins over the C library's for the game's call.
time_t clock_now = -1;

extern "C" time_t time(time_t *out) noexcept
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    time_t t = clock_now >= 0 ? clock_now : now.tv_sec;
    if (out)
        *out = t;
    return t;
}

namespace {

// A player's entries, made as a copy of the sequence for a case to spoil.
struct entries {
    int slot[20];
    explicit entries(const game &g) { std::memcpy(slot, g.sequence, sizeof slot); }
};

TEST(RoundModel, NewGameStartsAtThreeColoursNotOver)
{
    game g;
    EXPECT_EQ(g.getlength(), 3);
    EXPECT_EQ(g.score(), 0);
    EXPECT_FALSE(g.isOver());
    for (int c : g.sequence) {
        EXPECT_GE(c, 1);
        EXPECT_LE(c, 4);
    }
}

TEST(RoundModel, TheSequenceIsSeededFromTheClockInWholeSeconds)
{
    // Pairs of clock readings for two games in a row, and whether their
    // sequences must be equal.
    const struct { const char *what; time_t first, second; bool same; } cases[] = {
        {"the same second",            1000000000, 1000000000, true},
        {"the next second",            1000000000, 1000000001, false},
        {"a day apart",                1000000000, 1000086400, false},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        clock_now = c.first;
        game a;
        clock_now = c.second;
        game b;
        clock_now = -1;
        EXPECT_EQ(std::equal(a.sequence, a.sequence + 20, b.sequence), c.same);
    }
}

struct matchcase {
    const char *what;
    int length;          // colours in play
    int changeat;        // slot changed away from the sequence, -1 for none
    bool cleared;        // slots from `length` on set to 0
    bool expected;
};

TEST(RoundModel, MatchComparesOnlyTheColoursInPlay)
{
    const matchcase cases[] = {
        {"exact copy, 3 in play",               3, -1, false, true},
        {"copy, differs only behind the length", 3,  3, false, true},
        {"copy, zeros behind the length",        5, -1, true,  true},
        {"first entry wrong",                    3,  0, false, false},
        {"last entry in play wrong",             7,  6, false, false},
        {"all 20 in play, last wrong",          20, 19, false, false},
        {"all 20 in play, exact",               20, -1, false, true},
    };
    for (const matchcase &c : cases) {
        SCOPED_TRACE(c.what);
        game g;
        while (g.getlength() < c.length)
            g.nextround();
        entries e(g);
        if (c.cleared)
            std::fill(e.slot + c.length, e.slot + 20, 0);
        if (c.changeat >= 0)
            e.slot[c.changeat] = e.slot[c.changeat] % 4 + 1;
        EXPECT_EQ(g.match(e.slot), c.expected);
    }
}

TEST(RoundModel, ClearedEntriesNeverMatch)
{
    game g;
    int zeros[20] = {0};
    EXPECT_FALSE(g.match(zeros));
}

TEST(RoundModel, MatchStopsAtTheFirstDifference)
{
    // Only one readable int: reading a second one would be caught by
    // AddressSanitizer in the sanitizer build, and gives the wrong answer
    // here if the first entry were skipped.
    game g;
    int *one = new int[1];
    one[0] = g.sequence[0] % 4 + 1;
    EXPECT_FALSE(g.match(one));
    delete[] one;
}

TEST(RoundModel, NextRoundLengthensWithoutChangingTheSequence)
{
    game g;
    int before[20];
    std::memcpy(before, g.sequence, sizeof before);
    for (int n = 4; n <= 20; n++) {
        g.nextround();
        EXPECT_EQ(g.getlength(), n);
        EXPECT_EQ(g.score(), n - 3);
    }
    EXPECT_TRUE(std::equal(before, before + 20, g.sequence));
}

TEST(RoundModel, OverStaysOver)
{
    game g;
    g.setOver();
    EXPECT_TRUE(g.isOver());
    g.nextround();
    g.setOver();
    EXPECT_TRUE(g.isOver());
    EXPECT_EQ(g.getlength(), 4); // lengthening still works on an ended game
}

} // namespace
