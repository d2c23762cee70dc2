/*
 *    Internal header of the web port: how its drivers meet.
 *
 *    The program runs on the browser's one thread. It gives the browser
 *    control only when it waits (vsync(), rest()); every wait goes through
 *    _web_wait (wwait.c). The drivers that need something done around each
 *    wait, the screen shown before it, the timers and the input caught up
 *    after it, hand the wait a hook when they start, so the wait knows none
 *    of them and none of them knows another.
 *
 *    The waits count the page's shown time only: while the page is hidden
 *    no wait ends, and the time it spent hidden never passes for the
 *    program.
 */

#ifndef AINTWEB_H
#define AINTWEB_H

/* The library's own platform selection sits in the port's alplatf.h, which
 * ports/web/CMakeLists.txt puts first on the include path. */
#if !defined ALLEGRO_WEB || !defined ALLEGRO_LIB_BUILD
   #error the web port is built as part of the library by ports/web/CMakeLists.txt
#endif

/* Yield to the browser for ms milliseconds of shown time, or until its next
 * animation frame when frame is set, running the hooks around the sleep. */
AL_FUNC(void, _web_wait, (unsigned int ms, int frame));

/* When a hook runs: before the program sleeps, or once it has woken. */
#define WEB_BEFORE_SLEEP   0
#define WEB_AFTER_SLEEP    1

/* Add a hook to every wait; hooks of one kind run in the order added, and a
 * hook added twice runs once. Returns 0, or -1 when there is no room. */
AL_FUNC(int, _web_add_wait_hook, (int when, AL_METHOD(void, proc, (void))));
AL_FUNC(void, _web_remove_wait_hook, (AL_METHOD(void, proc, (void))));

/* Hand a queued keyboard or pointer event to the library (wkey.c, wmouse.c). */
AL_FUNC(void, _web_handle_key, (int down, int scancode, int ascii));
AL_FUNC(void, _web_handle_pointer, (int x, int y, int held));

/* The page's side, in library_allegro_web.js and library_allegro_web_audio.js. */
AL_FUNC(int, _web_js_open_canvas, (int w, int h));
AL_FUNC(void, _web_js_show, (const void *rgba));
AL_FUNC(double, _web_js_now, (void));
AL_FUNC(void, _web_js_sleep, (unsigned int ms));
AL_FUNC(void, _web_js_wait_frame, (void));
AL_FUNC(void, _web_js_message, (const char *text));
AL_FUNC(void, _web_js_set_title, (const char *title));
AL_FUNC(void, _web_js_show_cursor, (int shown));
AL_FUNC(void, _web_js_stop_listening, (void));
AL_FUNC(int, _web_js_audio_open, (int frames, AL_METHOD(short *, mix, (void))));
AL_FUNC(void, _web_js_audio_changed, (void));
AL_FUNC(void, _web_js_audio_close, (void));

#endif
