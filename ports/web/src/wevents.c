/*
 *    The web port's input queue, and the mapping of canvas coordinates to
 *    screen pixels. See wevents.h for why releases wait a catch-up.
 */

#include "wevents.h"

#include <math.h>
#include <string.h>

#define QUEUE_SIZE 256
#define KEY_SLOTS  128

static WEB_EVENT queue[QUEUE_SIZE];
static int queued;
static int buttons;        /* the pointer buttons last handed over */

static void (*overflow_apply)(const WEB_EVENT *event);



/* hand_over:
 *  Gives one event to the library, keeping track of the buttons it holds.
 */
static void hand_over(void (*apply)(const WEB_EVENT *event), const WEB_EVENT *event)
{
   if (event->type == WEB_EVENT_POINTER)
      buttons = event->buttons;
   apply(event);
}



/* push:
 *  Appends an event; a full queue hands its oldest on at once rather than
 *  lose it, so no release is ever dropped.
 */
static void push(const WEB_EVENT *event)
{
   if (queued == QUEUE_SIZE) {
      if (overflow_apply)
         hand_over(overflow_apply, &queue[0]);
      memmove(queue, queue + 1, sizeof(queue[0]) * (QUEUE_SIZE - 1));
      queued--;
   }
   queue[queued++] = *event;
}



/* _web_queue_key:
 *  Queues a key press or release.
 */
void _web_queue_key(int down, int scancode, int ascii)
{
   WEB_EVENT event = {down ? WEB_EVENT_KEY_DOWN : WEB_EVENT_KEY_UP, scancode, ascii, 0, 0, 0};
   push(&event);
}



/* _web_queue_pointer:
 *  Queues a pointer event. One with the same buttons as the event queued
 *  just before it only moves that one, so a fast pointer does not fill
 *  the queue.
 */
void _web_queue_pointer(int x, int y, int held)
{
   WEB_EVENT event = {WEB_EVENT_POINTER, 0, 0, x, y, held};
   if (queued > 0 && queue[queued - 1].type == WEB_EVENT_POINTER &&
       queue[queued - 1].buttons == held) {
      queue[queued - 1] = event;
      return;
   }
   push(&event);
}



/* _web_flush_events:
 *  Applies queued events up to the first release of something pressed in
 *  this same call.
 */
void _web_flush_events(void (*apply)(const WEB_EVENT *event))
{
   unsigned char pressed[KEY_SLOTS]; /* keys pressed in this call */
   int pressed_buttons = 0;          /* buttons pressed in this call */
   int i;

   memset(pressed, 0, sizeof(pressed));
   overflow_apply = apply;

   for (i = 0; i < queued; i++) {
      const WEB_EVENT *e = &queue[i];
      int slot = e->scancode & (KEY_SLOTS - 1);

      if (e->type == WEB_EVENT_KEY_UP && pressed[slot])
         break;
      if (e->type == WEB_EVENT_POINTER && (pressed_buttons & ~e->buttons))
         break;

      if (e->type == WEB_EVENT_KEY_DOWN)
         pressed[slot] = 1;
      if (e->type == WEB_EVENT_POINTER)
         pressed_buttons |= e->buttons & ~buttons;
      hand_over(apply, e);
   }

   memmove(queue, queue + i, sizeof(queue[0]) * (queued - i));
   queued -= i;
}



/* _web_clear_events:
 *  Drops the queue.
 */
void _web_clear_events(void)
{
   queued = 0;
   buttons = 0;
}



/* _web_canvas_to_screen:
 *  Scales a point on the displayed canvas to the screen's pixels.
 */
void _web_canvas_to_screen(double px, double py, double css_w, double css_h,
                           int screen_w, int screen_h, int *x, int *y)
{
   int sx = css_w > 0 ? (int)floor(px * screen_w / css_w) : 0;
   int sy = css_h > 0 ? (int)floor(py * screen_h / css_h) : 0;

   *x = sx < 0 ? 0 : (sx >= screen_w ? screen_w - 1 : sx);
   *y = sy < 0 ? 0 : (sy >= screen_h ? screen_h - 1 : sy);
}
