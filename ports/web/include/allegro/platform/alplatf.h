/*
 *    The library's platform selection for the web build. The library's own
 *    CMake writes this file from alplatf.h.cmake for the platforms it knows;
 *    the web port ships it ready-made.
 */

#define ALLEGRO_WEB

/* The portable C core only: no assembler, the C blitters. */
#define ALLEGRO_NO_ASM
#define ALLEGRO_USE_C
