/*
 *    Configuration defines for the web port (a browser page, through
 *    emscripten), read by allegro/internal/alconfig.h.
 *
 *    The program's main() is renamed, as on the library's other ports with
 *    a start-up of their own: the port's main (src/wmain.c) calls it and
 *    ends the program with its status, so the page learns when it is over
 *    even though main returns to the browser many times in between.
 */

#ifndef ALWEBCFG_H
#define ALWEBCFG_H

#ifndef SCAN_DEPEND
   #include <fcntl.h>
   #include <unistd.h>
#endif

#ifndef ALLEGRO_NO_MAGIC_MAIN
   #define ALLEGRO_MAGIC_MAIN
   #define main _mangled_main
   #undef END_OF_MAIN
   /* A wasm call must match the callee's type exactly, so the program's
    * main is called with the arguments it was declared with. */
   #ifdef __cplusplus
      static inline int _web_invoke_main(int (*m)(void), int, char **) { return m(); }
      static inline int _web_invoke_main(int (*m)(int, char **), int c, char **v) { return m(c, v); }
      #define END_OF_MAIN()                                                 \
         extern "C" int _web_call_main(int argc, char **argv)               \
         { return _web_invoke_main(_mangled_main, argc, argv); }
   #else
      #define END_OF_MAIN()                                                 \
         int _web_call_main(int argc, char **argv)                          \
         {                                                                  \
            return _Generic(&_mangled_main,                                 \
               int (*)(void): ((int (*)(void))(void *)_mangled_main)(),     \
               default: ((int (*)(int, char **))(void *)_mangled_main)(argc, argv)); \
         }
   #endif
#endif

/* What emscripten's C library offers. */
#define ALLEGRO_HAVE_DIRENT_H   1
#define ALLEGRO_HAVE_INTTYPES_H 1
#define ALLEGRO_HAVE_STDINT_H   1
#define ALLEGRO_HAVE_SYS_TIME_H 1
#define ALLEGRO_HAVE_SYS_STAT_H 1

/* ...and what it lacks, which the library supplies. */
#define ALLEGRO_NO_STRICMP
#define ALLEGRO_NO_STRLWR
#define ALLEGRO_NO_STRUPR

/* Describe this platform. */
#define ALLEGRO_PLATFORM_STR  "Web"
#define ALLEGRO_USE_CONSTRUCTOR
#define ALLEGRO_LITTLE_ENDIAN

#ifndef ALLEGRO_NO_ASM
   #define ALLEGRO_NO_ASM
#endif

/* Arrange for other headers to be included later on. */
#define ALLEGRO_EXTRA_HEADER     "allegro/platform/alweb.h"

#endif
