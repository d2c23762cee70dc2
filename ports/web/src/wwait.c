/*
 *    The web port's one wait: the only place the program gives the
 *    browser control. It sleeps through the page (Asyncify) and runs the
 *    hooks the drivers gave it, before the sleep and after it; it knows
 *    nothing else of them.
 */

#include "allegro.h"
#include "allegro/internal/aintern.h"
#include "allegro/platform/aintweb.h"

#include <string.h>

/* Room for the screen, the timers and the input, and a few more. */
#define MAX_HOOKS  8


typedef struct WAIT_HOOK
{
   int when;
   void (*proc)(void);
} WAIT_HOOK;

static WAIT_HOOK hooks[MAX_HOOKS];
static int hook_count;



/* _web_add_wait_hook:
 *  Runs proc at every wait, before the sleep or after it.
 */
int _web_add_wait_hook(int when, void (*proc)(void))
{
   int i;

   for (i = 0; i < hook_count; i++)
      if (hooks[i].proc == proc)
         return 0;
   if (hook_count == MAX_HOOKS)
      return -1;
   hooks[hook_count].when = when;
   hooks[hook_count].proc = proc;
   hook_count++;
   return 0;
}



/* _web_remove_wait_hook:
 *  Stops running proc at the waits.
 */
void _web_remove_wait_hook(void (*proc)(void))
{
   int i;

   for (i = 0; i < hook_count; i++) {
      if (hooks[i].proc == proc) {
         hook_count--;
         memmove(hooks + i, hooks + i + 1, sizeof(hooks[0]) * (hook_count - i));
         return;
      }
   }
}



/* run_hooks:
 *  Runs the hooks of one kind, in the order they were added.
 */
static void run_hooks(int when)
{
   int i;

   for (i = 0; i < hook_count; i++)
      if (hooks[i].when == when)
         hooks[i].proc();
}



/* _web_wait:
 *  A frame wait sleeps until the next animation frame; a timed wait sleeps
 *  whole milliseconds and waits out the fraction left (a timer may fire a
 *  little early by the page's clock), so its length is the one asked; a
 *  wait of 0 still lets the browser run. The page's side holds every sleep
 *  while the page is hidden, and its clock leaves that time out.
 */
void _web_wait(unsigned int ms, int frame)
{
   double until = _web_js_now() + ms;
   double left;

   run_hooks(WEB_BEFORE_SLEEP);
   if (frame)
      _web_js_wait_frame();
   else if (ms == 0)
      _web_js_sleep(0);
   else {
      while ((left = until - _web_js_now()) >= 1.0)
         _web_js_sleep((unsigned int)left);
      while (_web_js_now() < until)
         ;
   }
   run_hooks(WEB_AFTER_SLEEP);
}
