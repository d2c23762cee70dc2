/*
 *    The web port's system driver. It hands the input that came while the
 *    program slept to the keyboard and mouse drivers after every wait.
 */

#include "allegro.h"
#include "allegro/internal/aintern.h"
#include "allegro/platform/aintweb.h"
#include "wevents.h"

#include <emscripten.h>
#include <string.h>


static int web_sys_init(void);
static void web_sys_exit(void);
static void web_get_executable_name(char *output, int size);
static void web_set_window_title(AL_CONST char *name);
static int web_set_close_button_callback(void (*proc)(void));
static void web_message(AL_CONST char *msg);
static int web_desktop_color_depth(void);
static int web_get_desktop_resolution(int *width, int *height);
static void web_get_gfx_safe_mode(int *driver, struct GFX_MODE *mode);
static void web_yield_timeslice(void);
static void input_catch_up(void);


SYSTEM_DRIVER system_web =
{
   SYSTEM_WEB,
   empty_string,
   empty_string,
   "Web page",
   web_sys_init,
   web_sys_exit,
   web_get_executable_name,
   NULL,  /* find_resource */
   web_set_window_title,
   web_set_close_button_callback,
   web_message,
   NULL,  /* assert */
   NULL,  /* save_console_state */
   NULL,  /* restore_console_state */
   NULL,  /* create_bitmap */
   NULL,  /* created_bitmap */
   NULL,  /* create_sub_bitmap */
   NULL,  /* created_sub_bitmap */
   NULL,  /* destroy_bitmap */
   NULL,  /* read_hardware_palette */
   NULL,  /* set_palette_range */
   NULL,  /* get_vtable */
   NULL,  /* set_display_switch_mode */
   NULL,  /* display_switch_lock */
   web_desktop_color_depth,
   web_get_desktop_resolution,
   web_get_gfx_safe_mode,
   web_yield_timeslice,
   NULL,  /* create_mutex: one thread, nothing to lock */
   NULL,  /* destroy_mutex */
   NULL,  /* lock_mutex */
   NULL,  /* unlock_mutex */
   NULL,  /* gfx_drivers */
   NULL,  /* digi_drivers */
   NULL,  /* midi_drivers */
   NULL,  /* keyboard_drivers */
   NULL,  /* mouse_drivers */
   NULL,  /* joystick_drivers */
   NULL   /* timer_drivers */
};



/* web_sys_init:
 *  Starts the system driver; the page is always there.
 */
static int web_sys_init(void)
{
   os_type = OSTYPE_UNKNOWN;
   os_multitasking = TRUE;
   return _web_add_wait_hook(WEB_AFTER_SLEEP, input_catch_up);
}



/* web_sys_exit:
 *  Shuts the system driver down; the page stays, deaf to the program's keys.
 */
static void web_sys_exit(void)
{
   _web_remove_wait_hook(input_catch_up);
   _web_js_stop_listening();
   _web_clear_events();
}



/* web_get_executable_name:
 *  The program's files sit at the top of the page's file system.
 */
static void web_get_executable_name(char *output, int size)
{
   do_uconvert("/game", U_ASCII, output, U_CURRENT, size);
}



/* web_set_window_title:
 *  The page's title is the window's.
 */
static void web_set_window_title(AL_CONST char *name)
{
   char title[256];
   do_uconvert(name, U_CURRENT, title, U_UTF8, sizeof(title));
   _web_js_set_title(title);
}



/* web_set_close_button_callback:
 *  A page has no close button of its own; closing the tab ends everything
 *  at once. Accepted, so a program that installs one runs on.
 */
static int web_set_close_button_callback(void (*proc)(void))
{
   (void)proc;
   return 0;
}



/* web_message:
 *  Shows a message in the page's message area.
 */
static void web_message(AL_CONST char *msg)
{
   char text[4096];
   do_uconvert(msg, U_CURRENT, text, U_UTF8, sizeof(text));
   _web_js_message(text);
}



/* web_desktop_color_depth:
 *  A canvas holds 32-bit pixels.
 */
static int web_desktop_color_depth(void)
{
   return 32;
}



/* web_get_desktop_resolution:
 *  The page's viewport, in page pixels.
 */
static int web_get_desktop_resolution(int *width, int *height)
{
   *width = EM_ASM_INT({ return window.innerWidth; });
   *height = EM_ASM_INT({ return window.innerHeight; });
   return 0;
}



/* web_get_gfx_safe_mode:
 *  The mode that always works: 640x480 at 32 bits.
 */
static void web_get_gfx_safe_mode(int *driver, struct GFX_MODE *mode)
{
   *driver = GFX_WEB;
   mode->width = 640;
   mode->height = 480;
   mode->bpp = 32;
}



/* web_yield_timeslice:
 *  Lets the browser run its events.
 */
static void web_yield_timeslice(void)
{
   _web_wait(0, FALSE);
}



/* apply_event:
 *  Hands one queued event to the driver it belongs to.
 */
static void apply_event(const WEB_EVENT *event)
{
   if (event->type == WEB_EVENT_POINTER)
      _web_handle_pointer(event->x, event->y, event->buttons);
   else
      _web_handle_key(event->type == WEB_EVENT_KEY_DOWN, event->scancode, event->ascii);
}



/* input_catch_up:
 *  Hands over the input that came while the program slept.
 */
static void input_catch_up(void)
{
   _web_flush_events(apply_event);
}
