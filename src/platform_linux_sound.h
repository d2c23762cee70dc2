/*
 *    Four Tones' own sound output on Linux (platform_linux_sound.c).
 */
#ifndef FOURTONES_PLATFORM_LINUX_SOUND_H
#define FOURTONES_PLATFORM_LINUX_SOUND_H

#ifdef __cplusplus
extern "C" {
#endif

/* Puts the game's own driver first among those install_sound tries, once
 * per start of the library; call after allegro_init. False where the
 * library has no Unix system to register it with. */
int fourtones_register_sound(void);

#ifdef __cplusplus
}
#endif

#endif
