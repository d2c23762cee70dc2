/*
 *    The web port's digital sound driver: the library's own mixer, asked
 *    for a block of 16-bit stereo at the audio context's rate each time
 *    the page's Web Audio node wants one. Browsers keep a page's sound
 *    suspended until the player presses a key or taps; the page side
 *    resumes it then, and holds it still while the page is hidden
 *    (library_allegro_web_audio.js).
 */

#include "allegro.h"
#include "allegro/internal/aintern.h"
#include "allegro/platform/aintweb.h"

#include <emscripten.h>

/* Frames per block: 5.8 ms at 44.1 kHz. A tone starts in the first block
 * mixed after its call; the audio node keeps a few queued ahead. */
#define FRAMES  256


static int web_digi_detect(int input);
static int web_digi_init(int input, int voices);
static void web_digi_exit(int input);
static int web_digi_buffer_size(void);
static void web_voice_start(int voice);
static void web_voice_stop(int voice);
static short *mix(void);

static short mix_buffer[FRAMES * 2];
static int mixing;
static char description[256] = EMPTY_STRING;


DIGI_DRIVER digi_web =
{
   DIGI_WEB,
   empty_string,
   empty_string,
   "Web Audio",
   0,
   0,
   MIXER_MAX_SFX,
   MIXER_DEF_SFX,

   web_digi_detect,
   web_digi_init,
   web_digi_exit,
   NULL,
   NULL,

   NULL,
   NULL,
   web_digi_buffer_size,
   _mixer_init_voice,
   _mixer_release_voice,
   web_voice_start,
   web_voice_stop,
   _mixer_loop_voice,

   _mixer_get_position,
   _mixer_set_position,

   _mixer_get_volume,
   _mixer_set_volume,
   _mixer_ramp_volume,
   _mixer_stop_volume_ramp,

   _mixer_get_frequency,
   _mixer_set_frequency,
   _mixer_sweep_frequency,
   _mixer_stop_frequency_sweep,

   _mixer_get_pan,
   _mixer_set_pan,
   _mixer_sweep_pan,
   _mixer_stop_pan_sweep,

   _mixer_set_echo,
   _mixer_set_tremolo,
   _mixer_set_vibrato,
   0, 0,
   0,
   0,
   0,
   0,
   0,
   0
};



/* web_digi_detect:
 *  The browser has Web Audio; there is no recording.
 */
static int web_digi_detect(int input)
{
   if (input) {
      ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, get_config_text("Input is not supported"));
      return FALSE;
   }
   return EM_ASM_INT({ return (window.AudioContext || window.webkitAudioContext) ? 1 : 0; });
}



/* web_digi_init:
 *  Opens the page's audio output and starts the mixer at its rate.
 */
static int web_digi_init(int input, int voices)
{
   char tmp[64];
   int rate;

   if (input) {
      ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, get_config_text("Input is not supported"));
      return -1;
   }
   rate = _web_js_audio_open(FRAMES, mix);
   if (rate <= 0) {
      ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, get_config_text("The browser gave the page no audio output"));
      return -1;
   }

   _sound_bits = 16;
   _sound_stereo = TRUE;
   _sound_freq = rate;
   digi_web.voices = voices;
   if (_mixer_init(FRAMES * 2, _sound_freq, _sound_stereo, TRUE, &digi_web.voices) != 0) {
      _web_js_audio_close();
      ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, get_config_text("Error initialising mixer"));
      return -1;
   }
   uszprintf(description, sizeof(description), get_config_text("%d bits, %d bps, %s"),
             _sound_bits, _sound_freq, uconvert_ascii("stereo", tmp));
   digi_web.desc = description;
   mixing = TRUE;
   return 0;
}



/* web_digi_exit:
 *  Closes the audio output and stops the mixer.
 */
static void web_digi_exit(int input)
{
   if (input || !mixing)
      return;
   mixing = FALSE;
   _web_js_audio_close();
   _mixer_exit();
}



/* web_digi_buffer_size:
 *  Frames per block.
 */
static int web_digi_buffer_size(void)
{
   return FRAMES;
}



/* web_voice_start, web_voice_stop:
 *  The mixer's, and the page's audio node is told, so that the change is
 *  heard at once rather than behind the blocks it holds.
 */
static void web_voice_start(int voice)
{
   _mixer_start_voice(voice);
   _web_js_audio_changed();
}

static void web_voice_stop(int voice)
{
   _mixer_stop_voice(voice);
   _web_js_audio_changed();
}



/* mix:
 *  Called by the page's audio node for the next block: FRAMES frames of
 *  interleaved signed 16-bit stereo, or NULL while no mixer runs.
 */
static short *mix(void)
{
   if (!mixing)
      return NULL;
   _mix_some_samples((uintptr_t)mix_buffer, 0, TRUE);
   return mix_buffer;
}
