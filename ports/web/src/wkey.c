/*
 *    The web port's keyboard driver. The page's key events carry the
 *    physical key's name (KeyboardEvent.code), which is mapped here to the
 *    library's scancode; they are queued and reach key[] when the program
 *    next wakes from a wait. The browser repeats held keys itself.
 */

#include "allegro.h"
#include "allegro/internal/aintern.h"
#include "allegro/platform/aintweb.h"
#include "wevents.h"

#include <emscripten.h>
#include <stdlib.h>
#include <string.h>


static int web_key_init(void);
static void web_key_exit(void);


KEYBOARD_DRIVER keyboard_web =
{
   KEYBOARD_WEB,
   empty_string,
   empty_string,
   "Web page keyboard",
   TRUE,  /* autorepeat: the browser repeats held keys */
   web_key_init,
   web_key_exit,
   NULL,  /* poll */
   NULL,  /* set_leds */
   NULL,  /* set_rate */
   NULL,  /* wait_for_input */
   NULL,  /* stop_waiting_for_input */
   NULL,  /* scancode_to_ascii */
   NULL   /* scancode_to_name */
};


/* The page's names of the keys that are not letters or digits. */
static const struct { const char *code; int scancode; } named_keys[] =
{
   { "Escape", KEY_ESC },          { "Enter", KEY_ENTER },         { "NumpadEnter", KEY_ENTER_PAD },
   { "Space", KEY_SPACE },         { "Backspace", KEY_BACKSPACE }, { "Tab", KEY_TAB },
   { "ArrowLeft", KEY_LEFT },      { "ArrowRight", KEY_RIGHT },    { "ArrowUp", KEY_UP },
   { "ArrowDown", KEY_DOWN },      { "Insert", KEY_INSERT },       { "Delete", KEY_DEL },
   { "Home", KEY_HOME },           { "End", KEY_END },             { "PageUp", KEY_PGUP },
   { "PageDown", KEY_PGDN },       { "ShiftLeft", KEY_LSHIFT },    { "ShiftRight", KEY_RSHIFT },
   { "ControlLeft", KEY_LCONTROL },{ "ControlRight", KEY_RCONTROL },{ "AltLeft", KEY_ALT },
   { "AltRight", KEY_ALTGR },      { "MetaLeft", KEY_LWIN },       { "MetaRight", KEY_RWIN },
   { "ContextMenu", KEY_MENU },    { "CapsLock", KEY_CAPSLOCK },   { "NumLock", KEY_NUMLOCK },
   { "ScrollLock", KEY_SCRLOCK },  { "Pause", KEY_PAUSE },         { "PrintScreen", KEY_PRTSCR },
   { "Minus", KEY_MINUS },         { "Equal", KEY_EQUALS },        { "BracketLeft", KEY_OPENBRACE },
   { "BracketRight", KEY_CLOSEBRACE }, { "Semicolon", KEY_SEMICOLON }, { "Quote", KEY_QUOTE },
   { "Backquote", KEY_TILDE },     { "Backslash", KEY_BACKSLASH }, { "IntlBackslash", KEY_BACKSLASH2 },
   { "Comma", KEY_COMMA },         { "Period", KEY_STOP },         { "Slash", KEY_SLASH },
   { "NumpadDivide", KEY_SLASH_PAD }, { "NumpadMultiply", KEY_ASTERISK }, { "NumpadSubtract", KEY_MINUS_PAD },
   { "NumpadAdd", KEY_PLUS_PAD },  { "NumpadDecimal", KEY_DEL_PAD }, { "NumpadEqual", KEY_EQUALS_PAD },
};



/* scancode_for:
 *  The library's scancode for a page key name, or 0.
 */
static int scancode_for(const char *code)
{
   size_t i;

   if (strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z' && !code[4])
      return KEY_A + code[3] - 'A';
   if (strncmp(code, "Digit", 5) == 0 && code[5] >= '0' && code[5] <= '9' && !code[6])
      return KEY_0 + code[5] - '0';
   if (strncmp(code, "Numpad", 6) == 0 && code[6] >= '0' && code[6] <= '9' && !code[7])
      return KEY_0_PAD + code[6] - '0';
   if (code[0] == 'F' && code[1] >= '1' && code[1] <= '9') {
      int n = atoi(code + 1);
      if (n >= 1 && n <= 12)
         return KEY_F1 + n - 1;
   }
   for (i = 0; i < sizeof(named_keys) / sizeof(named_keys[0]); i++)
      if (strcmp(code, named_keys[i].code) == 0)
         return named_keys[i].scancode;
   return 0;
}



/* _web_key_from_page:
 *  Called by the page for each key event; returns the scancode it was
 *  queued as, 0 for a key the library has no name for.
 */
EMSCRIPTEN_KEEPALIVE int _web_key_from_page(int down, const char *code, int ascii)
{
   int scancode = scancode_for(code);

   if (!scancode)
      return 0;
   if (!ascii) {
      if (scancode == KEY_ENTER || scancode == KEY_ENTER_PAD)
         ascii = '\r';
      else if (scancode == KEY_ESC)
         ascii = 27;
      else if (scancode == KEY_BACKSPACE)
         ascii = 8;
      else if (scancode == KEY_TAB)
         ascii = '\t';
   }
   _web_queue_key(down, scancode, ascii);
   return scancode;
}



/* _web_handle_key:
 *  Hands a queued key event to the library.
 */
void _web_handle_key(int down, int scancode, int ascii)
{
   if (!keyboard_driver)
      return;
   if (down)
      _handle_key_press(ascii, scancode);
   else
      _handle_key_release(scancode);
}



/* web_key_init:
 *  The page listens already; keys held before now are not known.
 */
static int web_key_init(void)
{
   return 0;
}



/* web_key_exit:
 *  Nothing to undo: the page stops listening when the program ends.
 */
static void web_key_exit(void)
{
}
