/*
 *    The web port's input queue: keyboard and pointer events as the page
 *    delivers them, held until the program next wakes from a wait.
 *
 *    A browser can deliver a press and its release in one sleep of the
 *    program (a tap, a quick click or key stroke), and a game that reads
 *    the state once a pass would never see that press. So a release is
 *    never handed over in the same catch-up as its press: it waits for the
 *    next one. Plain C, no library calls, so it is tested on its own.
 */

#ifndef WEVENTS_H
#define WEVENTS_H

#ifdef __cplusplus
extern "C" {
#endif

#define WEB_EVENT_KEY_DOWN  1
#define WEB_EVENT_KEY_UP    2
#define WEB_EVENT_POINTER   3

typedef struct WEB_EVENT
{
   int type;
   int scancode, ascii;    /* keys: the library's scancode and character */
   int x, y, buttons;      /* pointer: screen position and buttons held */
} WEB_EVENT;

/* Queue a key press or release. */
void _web_queue_key(int down, int scancode, int ascii);

/* Queue the pointer's position and buttons. */
void _web_queue_pointer(int x, int y, int held);

/* Hand the queued events to apply, in order, up to the first release of
 * a key or button pressed in this same call; that one and those after it
 * stay queued for the next call. */
void _web_flush_events(void (*apply)(const WEB_EVENT *event));

/* Drop every queued event. */
void _web_clear_events(void);

/* A point on the canvas as displayed (css_w by css_h page pixels), in the
 * screen's pixels (screen_w by screen_h), kept on the screen. */
void _web_canvas_to_screen(double px, double py, double css_w, double css_h,
                           int screen_w, int screen_h, int *x, int *y);

#ifdef __cplusplus
}
#endif

#endif
