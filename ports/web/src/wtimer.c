/*
 *    The web port's timer driver. There is no second thread to run timer
 *    interrupts on, so they run when the program wakes from a wait, for
 *    all the time that passed while the page was shown; rest() sleeps
 *    through the browser.
 */

#include "allegro.h"
#include "allegro/internal/aintern.h"
#include "allegro/platform/aintweb.h"

/* Longest stretch caught up at once: the clock leaves out the time the page
 * was hidden, but a page the browser starves (a busy machine, a debugger)
 * can still lag, and nothing is gained by running every interrupt missed. */
#define MAX_CATCH_UP_MS  1000.0


static int web_timer_init(void);
static void web_timer_exit(void);
static void web_rest(unsigned int ms, void (*callback)(void));
static void catch_up(void);

static double last_run;   /* when the interrupts last ran, in ms of shown time */


TIMER_DRIVER timer_web =
{
   TIMER_WEB,
   empty_string,
   empty_string,
   "Web page timer",
   web_timer_init,
   web_timer_exit,
   NULL,  /* install_int: the library keeps the list */
   NULL,  /* remove_int */
   NULL,  /* install_param_int */
   NULL,  /* remove_param_int */
   NULL,  /* can_simulate_retrace */
   NULL,  /* simulate_retrace */
   web_rest
};



/* web_timer_init:
 *  Starts counting from now.
 */
static int web_timer_init(void)
{
   last_run = _web_js_now();
   return _web_add_wait_hook(WEB_AFTER_SLEEP, catch_up);
}



/* web_timer_exit:
 *  Nothing runs on its own; the waits stop running the interrupts.
 */
static void web_timer_exit(void)
{
   _web_remove_wait_hook(catch_up);
}



/* web_rest:
 *  Sleeps ms milliseconds, or calls callback until they have passed.
 */
static void web_rest(unsigned int ms, void (*callback)(void))
{
   double until = _web_js_now() + ms;

   if (!callback) {
      _web_wait(ms, FALSE);
      return;
   }
   while (_web_js_now() < until) {
      callback();
      _web_wait(1, FALSE);
   }
}



/* catch_up:
 *  After each wait: runs the interrupts due since the last call, keeping
 *  the fraction of a tick that is left for the next.
 */
static void catch_up(void)
{
   double now = _web_js_now();
   long ticks;

   if (now - last_run > MAX_CATCH_UP_MS)
      last_run = now - MAX_CATCH_UP_MS;
   ticks = (long)((now - last_run) * TIMERS_PER_SECOND / 1000.0);
   if (ticks <= 0)
      return;
   last_run += ticks * 1000.0 / TIMERS_PER_SECOND;
   _handle_timer_tick(ticks);
}
