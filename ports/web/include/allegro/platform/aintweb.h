/*
 *    Internal header of the web port: how its drivers meet.
 *
 *    The program runs on the browser's one thread. It gives the browser
 *    control only when it waits (vsync(), rest()); every wait goes through
 *    _web_wait, which shows the screen, sleeps through Asyncify, and on
 *    waking runs the timers and hands the input that came meanwhile to the
 *    library.
 */

#ifndef AINTWEB_H
#define AINTWEB_H

/* Show the screen, yield to the browser for ms milliseconds (or until its
 * next animation frame when frame is set), then catch up on time and input. */
AL_FUNC(void, _web_wait, (unsigned int ms, int frame));

/* Copy the screen bitmap to the canvas if it changed (wgfx.c). */
AL_FUNC(void, _web_present, (void));

/* Run the timer interrupts due since the last call (wtimer.c). */
AL_FUNC(void, _web_timer_catch_up, (void));

/* Hand the queued keyboard and pointer events to the library (wsystem.c),
 * one at a time to the keyboard (wkey.c) and mouse (wmouse.c) drivers. */
AL_FUNC(void, _web_input_catch_up, (void));
AL_FUNC(void, _web_handle_key, (int down, int scancode, int ascii));
AL_FUNC(void, _web_handle_pointer, (int x, int y, int held));

/* The page's side, in library_allegro_web.js. */
AL_FUNC(int, _web_js_open_canvas, (int w, int h));
AL_FUNC(void, _web_js_show, (const void *rgba));
AL_FUNC(void, _web_js_wait_frame, (void));
AL_FUNC(void, _web_js_message, (const char *text));
AL_FUNC(void, _web_js_set_title, (const char *title));
AL_FUNC(void, _web_js_show_cursor, (int shown));
AL_FUNC(void, _web_js_stop_listening, (void));
AL_FUNC(int, _web_js_audio_open, (int frames));
AL_FUNC(void, _web_js_audio_close, (void));

#endif
