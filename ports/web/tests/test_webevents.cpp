// The web port's input queue and pointer scaling, without a browser: a
// press and its release that arrive in one sleep of the program must reach
// the library in two catch-ups, in order, and nothing may be lost.
#include "wevents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> applied; // what one catch-up handed over

// Records an event as text: "K+18" key press, "K-18" release, "P1@3,4" pointer.
void record(const WEB_EVENT *e)
{
    if (e->type == WEB_EVENT_POINTER)
        applied.push_back("P" + std::to_string(e->buttons) + "@" + std::to_string(e->x) + "," +
                          std::to_string(e->y));
    else
        applied.push_back(std::string(e->type == WEB_EVENT_KEY_DOWN ? "K+" : "K-") +
                          std::to_string(e->scancode));
}

// One catch-up: what it handed over.
std::vector<std::string> catchup()
{
    applied.clear();
    _web_flush_events(record);
    return applied;
}

using steps = std::vector<std::vector<std::string>>;

class WebEvents : public ::testing::Test {
protected:
    void SetUp() override { _web_clear_events(); }
};

TEST_F(WebEvents, PressAndReleaseInOneSleepReachTwoCatchUps)
{
    // A key stroke and a click whose releases came before the program woke.
    _web_queue_key(1, 67, 13);
    _web_queue_pointer(10, 20, 1);
    _web_queue_key(0, 67, 0);
    _web_queue_pointer(10, 20, 0);
    EXPECT_EQ((steps{catchup(), catchup(), catchup()}),
              (steps{{"K+67", "P1@10,20"}, {"K-67", "P0@10,20"}, {}}));
}

TEST_F(WebEvents, HeldBackReleaseKeepsWhatFollowsInOrder)
{
    // A key stroke, then a click: the click waits behind the key's release.
    _web_queue_key(1, 67, 13);
    _web_queue_key(0, 67, 0);
    _web_queue_pointer(10, 20, 1);
    _web_queue_pointer(10, 20, 0);
    EXPECT_EQ((steps{catchup(), catchup(), catchup(), catchup()}),
              (steps{{"K+67"}, {"K-67", "P1@10,20"}, {"P0@10,20"}, {}}));
}

TEST_F(WebEvents, ReleaseOfAnEarlierPressPassesAtOnce)
{
    _web_queue_key(1, 18, 'r');
    _web_queue_pointer(5, 5, 2);
    EXPECT_EQ(catchup(), (std::vector<std::string>{"K+18", "P2@5,5"}));
    _web_queue_key(0, 18, 0);
    _web_queue_pointer(5, 5, 0);
    EXPECT_EQ(catchup(), (std::vector<std::string>{"K-18", "P0@5,5"}));
}

TEST_F(WebEvents, DoubleTapInOneSleepIsTwoPresses)
{
    // Two taps: each press is held over one catch-up; the order is kept.
    for (int i = 0; i < 2; i++) {
        _web_queue_pointer(1, 1, 1);
        _web_queue_pointer(1, 1, 0);
    }
    EXPECT_EQ((steps{catchup(), catchup(), catchup(), catchup()}),
              (steps{{"P1@1,1"}, {"P0@1,1", "P1@1,1"}, {"P0@1,1"}, {}}));
}

TEST_F(WebEvents, SecondButtonWhileFirstHeld)
{
    // Right pressed while left is down, then both let go, all in one sleep:
    // the release of left (pressed before) is held back with that of right.
    _web_queue_pointer(0, 0, 1);
    EXPECT_EQ(catchup(), (std::vector<std::string>{"P1@0,0"}));
    _web_queue_pointer(0, 0, 3);
    _web_queue_pointer(0, 0, 0);
    EXPECT_EQ((steps{catchup(), catchup()}), (steps{{"P3@0,0"}, {"P0@0,0"}}));
}

TEST_F(WebEvents, MovesCoalesceButKeepTheLastPosition)
{
    for (int x = 0; x < 1000; x++)
        _web_queue_pointer(x % 640, 7, 0);
    EXPECT_EQ(catchup(), (std::vector<std::string>{"P0@359,7"}));
}

TEST_F(WebEvents, FullQueueLosesNothing)
{
    // 200 key strokes in one sleep overflow the queue; every press and every
    // release still reaches the library, in order.
    std::vector<std::string> all;
    _web_flush_events(record); // tells the queue where an overflow goes
    applied.clear();
    for (int i = 0; i < 200; i++) {
        _web_queue_key(1, 30, '3');
        _web_queue_key(0, 30, 0);
    }
    all = applied;
    for (int i = 0; i < 500; i++) {
        std::vector<std::string> got = catchup();
        all.insert(all.end(), got.begin(), got.end());
    }
    ASSERT_EQ(all.size(), 400u);
    for (size_t i = 0; i < all.size(); i++)
        EXPECT_EQ(all[i], i % 2 ? "K-30" : "K+30") << i;
}

TEST(CanvasToScreen, ScalesAndClamps)
{
    struct { double px, py, w, h; int x, y; } cases[] = {
        {0, 0, 640, 480, 0, 0},                // shown at its own size
        {639.9, 479.9, 640, 480, 639, 479},
        {641, 300, 1280, 960, 320, 150},       // shown twice as large
        {1279.5, 959.5, 1280, 960, 639, 479},
        {160, 120, 320, 240, 320, 240},        // shown smaller, on a phone
        {-3, -0.5, 640, 480, 0, 0},            // a captured pointer off the canvas
        {700, 500, 640, 480, 639, 479},
        {10, 10, 0, 0, 0, 0},                  // a canvas not laid out yet
    };
    for (const auto &c : cases) {
        int x = -1, y = -1;
        _web_canvas_to_screen(c.px, c.py, c.w, c.h, 640, 480, &x, &y);
        EXPECT_EQ(x, c.x) << c.px << "," << c.py << " on " << c.w << "x" << c.h;
        EXPECT_EQ(y, c.y) << c.px << "," << c.py << " on " << c.w << "x" << c.h;
    }
}

} // namespace
