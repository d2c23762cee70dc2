/*
 *    The web port's mouse driver. The page's pointer events (mouse, pen
 *    and touch alike) come with a position on the canvas as displayed,
 *    which is scaled here to the screen's pixels; they are queued and reach
 *    mouse_x, mouse_y and mouse_b when the program next wakes from a wait.
 */

#include "allegro.h"
#include "allegro/internal/aintern.h"
#include "allegro/platform/aintweb.h"
#include "wevents.h"

#include <emscripten.h>


static int web_mouse_init(void);
static void web_mouse_exit(void);
static void web_mouse_position(int x, int y);
static void web_mouse_set_range(int x1, int y1, int x2, int y2);

static int range_x1, range_y1, range_x2 = 639, range_y2 = 479;


MOUSE_DRIVER mouse_web =
{
   MOUSE_WEB,
   empty_string,
   empty_string,
   "Web page pointer",
   web_mouse_init,
   web_mouse_exit,
   NULL,  /* poll */
   NULL,  /* timer_poll */
   web_mouse_position,
   web_mouse_set_range,
   NULL,  /* set_speed */
   NULL,  /* get_mickeys */
   NULL,  /* analyse_data */
   NULL,  /* enable_hardware_cursor */
   NULL   /* select_system_cursor */
};



/* _web_pointer_from_page:
 *  Called by the page for each pointer event: (px, py) on a canvas shown
 *  css_w by css_h page pixels, and the buttons held (1 left, 2 right,
 *  4 middle, as the library numbers them).
 */
EMSCRIPTEN_KEEPALIVE void _web_pointer_from_page(double px, double py, double css_w, double css_h, int held)
{
   int w = gfx_driver ? gfx_driver->w : 640;
   int h = gfx_driver ? gfx_driver->h : 480;
   int x, y;

   _web_canvas_to_screen(px, py, css_w, css_h, w, h, &x, &y);
   _web_queue_pointer(x, y, held & 7);
}



/* _web_handle_pointer:
 *  Hands a queued pointer event to the library.
 */
void _web_handle_pointer(int x, int y, int held)
{
   if (!mouse_driver)
      return;
   _mouse_x = MID(range_x1, x, range_x2);
   _mouse_y = MID(range_y1, y, range_y2);
   _mouse_b = held;
   _handle_mouse_input();
}



/* web_mouse_init:
 *  Three buttons, as the page reports them.
 */
static int web_mouse_init(void)
{
   return 3;
}



/* web_mouse_exit:
 *  Nothing to undo.
 */
static void web_mouse_exit(void)
{
}



/* web_mouse_position:
 *  A page cannot move the pointer; the library's idea of it moves.
 */
static void web_mouse_position(int x, int y)
{
   _mouse_x = MID(range_x1, x, range_x2);
   _mouse_y = MID(range_y1, y, range_y2);
}



/* web_mouse_set_range:
 *  Keeps the reported position inside a rectangle.
 */
static void web_mouse_set_range(int x1, int y1, int x2, int y2)
{
   range_x1 = x1;
   range_y1 = y1;
   range_x2 = x2;
   range_y2 = y2;
}
