/*
 * Preloaded into the game and the baseline alike (LD_PRELOAD), it notes when
 * the program starts and stops a tone, so the benchmark can tell the pace the
 * game asks for from the pace the library's mixer delivers. One line per call,
 * "play SECONDS" or "stop SECONDS" (CLOCK_MONOTONIC), appended to the file
 * named by BENCH_PROBE. Both programs load it, so its own few pages cancel out
 * in the memory comparison.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static FILE *out;

/* Opened on load in every process of the session (append: only the program
 * that plays tones writes). */
__attribute__((constructor)) static void open_log(void)
{
    const char *path = getenv("BENCH_PROBE");
    if (path && (out = fopen(path, "a")))
        setvbuf(out, NULL, _IOLBF, 0);
}

static void note(const char *what)
{
    struct timespec t;
    if (!out)
        return;
    clock_gettime(CLOCK_MONOTONIC, &t);
    fprintf(out, "%s %.6f\n", what, t.tv_sec + t.tv_nsec * 1e-9);
}

int play_sample(const void *spl, int vol, int pan, int freq, int loop)
{
    static int (*real)(const void *, int, int, int, int);
    if (!real)
        *(void **)&real = dlsym(RTLD_NEXT, "play_sample");
    note("play");
    return real(spl, vol, pan, freq, loop);
}

void stop_sample(const void *spl)
{
    static void (*real)(const void *);
    if (!real)
        *(void **)&real = dlsym(RTLD_NEXT, "stop_sample");
    note("stop");
    real(spl);
}
