/*
 *    The web port's graphics driver: the screen is a 32-bit memory bitmap,
 *    copied to the page's canvas whenever the program waits and only when
 *    it changed. vsync() waits for the browser's next animation frame. The
 *    pointer is the browser's own, shown over the canvas.
 */

#include "allegro.h"
#include "allegro/internal/aintern.h"
#include "allegro/platform/aintweb.h"

#include <stdint.h>
#include <string.h>


static BITMAP *web_gfx_init(int w, int h, int v_w, int v_h, int color_depth);
static void web_gfx_exit(BITMAP *bmp);
static void web_vsync(void);
static int web_set_mouse_sprite(BITMAP *sprite, int xfocus, int yfocus);
static int web_show_mouse(BITMAP *bmp, int x, int y);
static void web_hide_mouse(void);
static void web_move_mouse(int x, int y);
static void present(void);

static uint32_t *pixels;   /* the screen bitmap's memory */
static uint32_t *shown;    /* the canvas's pixels as last sent, RGBA bytes */
static int pixel_count;


GFX_DRIVER gfx_web =
{
   GFX_WEB,
   empty_string,
   empty_string,
   "Web page canvas",
   web_gfx_init,
   web_gfx_exit,
   NULL,  /* scroll */
   web_vsync,
   NULL,  /* set_palette: 32 bits only */
   NULL,  /* request_scroll */
   NULL,  /* poll_scroll */
   NULL,  /* enable_triple_buffer */
   NULL,  /* create_video_bitmap */
   NULL,  /* destroy_video_bitmap */
   NULL,  /* show_video_bitmap */
   NULL,  /* request_video_bitmap */
   NULL,  /* create_system_bitmap */
   NULL,  /* destroy_system_bitmap */
   web_set_mouse_sprite,
   web_show_mouse,
   web_hide_mouse,
   web_move_mouse,
   NULL,  /* drawing_mode */
   NULL,  /* save_video_state */
   NULL,  /* restore_video_state */
   NULL,  /* set_blender_mode */
   NULL,  /* fetch_mode_list */
   0, 0,  /* physical size, set at init */
   TRUE,  /* linear */
   0,     /* bank_size */
   0,     /* bank_gran */
   0,     /* vid_mem */
   0,     /* vid_phys_base */
   TRUE   /* windowed: the canvas sits in a page */
};



/* web_gfx_init:
 *  Makes the screen bitmap and sizes the canvas to it.
 */
static BITMAP *web_gfx_init(int w, int h, int v_w, int v_h, int color_depth)
{
   BITMAP *bmp;

   if (color_depth != 32) {
      ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, get_config_text("The web page shows 32-bit colour only"));
      return NULL;
   }
   if ((v_w != 0 && v_w != w) || (v_h != 0 && v_h != h)) {
      ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, get_config_text("The web page has no virtual screen"));
      return NULL;
   }
   if (w <= 0 || h <= 0) {
      w = 640;
      h = 480;
   }
   switch (_web_js_open_canvas(w, h)) {
      case 0:
         ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE,
                  get_config_text("The page has no canvas with the id \"canvas\" to draw on"));
         return NULL;
      case -1:
         ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE,
                  get_config_text("The browser gives the page no 2D canvas to draw on; try another browser"));
         return NULL;
   }

   pixel_count = w * h;
   pixels = _AL_MALLOC_ATOMIC(pixel_count * sizeof(uint32_t));
   shown = _AL_MALLOC_ATOMIC(pixel_count * sizeof(uint32_t));
   if (!pixels || !shown) {
      web_gfx_exit(NULL);
      ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, get_config_text("Not enough memory"));
      return NULL;
   }
   memset(pixels, 0, pixel_count * sizeof(uint32_t));
   memset(shown, 0, pixel_count * sizeof(uint32_t));

   bmp = NULL;
   if (_web_add_wait_hook(WEB_BEFORE_SLEEP, present) == 0)
      bmp = _make_bitmap(w, h, (uintptr_t)pixels, &gfx_web, 32, w * sizeof(uint32_t));
   if (!bmp) {
      web_gfx_exit(NULL);
      ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, get_config_text("Not enough memory"));
      return NULL;
   }
   gfx_web.w = w;
   gfx_web.h = h;
   return bmp;
}



/* web_gfx_exit:
 *  Frees the screen's memory; the canvas keeps the last picture.
 */
static void web_gfx_exit(BITMAP *bmp)
{
   (void)bmp;
   _web_remove_wait_hook(present);
   _AL_FREE(pixels);
   _AL_FREE(shown);
   pixels = shown = NULL;
   pixel_count = 0;
}



/* present:
 *  Before each wait: converts the screen to the canvas's RGBA bytes and
 *  sends them if any pixel changed since the last time.
 */
static void present(void)
{
   int changed = FALSE;
   int i;

   for (i = 0; i < pixel_count; i++) {
      uint32_t p = pixels[i];
      uint32_t rgba = 0xFF000000u
                    | ((p >> _rgb_r_shift_32) & 0xFF)
                    | (((p >> _rgb_g_shift_32) & 0xFF) << 8)
                    | (((p >> _rgb_b_shift_32) & 0xFF) << 16);
      if (shown[i] != rgba) {
         shown[i] = rgba;
         changed = TRUE;
      }
   }
   if (changed)
      _web_js_show(shown);
}



/* web_vsync:
 *  Waits for the browser's next animation frame.
 */
static void web_vsync(void)
{
   _web_wait(0, TRUE);
}



/* web_set_mouse_sprite:
 *  Any sprite is taken; the browser's arrow stands for it.
 */
static int web_set_mouse_sprite(BITMAP *sprite, int xfocus, int yfocus)
{
   (void)sprite;
   (void)xfocus;
   (void)yfocus;
   return 0;
}



/* web_show_mouse:
 *  Shows the browser's pointer over the canvas.
 */
static int web_show_mouse(BITMAP *bmp, int x, int y)
{
   (void)bmp;
   (void)x;
   (void)y;
   _web_js_show_cursor(TRUE);
   return 0;
}



/* web_hide_mouse:
 *  Hides the browser's pointer over the canvas.
 */
static void web_hide_mouse(void)
{
   _web_js_show_cursor(FALSE);
}



/* web_move_mouse:
 *  The browser draws its pointer where the pointer is; nothing to move.
 */
static void web_move_mouse(int x, int y)
{
   (void)x;
   (void)y;
}
