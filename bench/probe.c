/*
 * Preloaded into the game and the baseline alike (LD_PRELOAD), it notes what
 * the benchmark cannot see from outside, one line per event (CLOCK_MONOTONIC
 * seconds), in the file named by BENCH_PROBE:
 *
 *   play T / stop T   the program starts or stops a tone (play_sample,
 *                     stop_sample): the pace the game asks for;
 *   pass T            vsync returns: one pass of the frame loop ends;
 *   tick T            the library's background thread flushes the window to
 *                     the X server (XSync): its screen-update tick;
 *   mix T FRAMES      the library hands a mixed period to ALSA
 *                     (snd_pcm_writei): the step in which sound is mixed;
 *   buffer T PERIOD PERIODS RATE
 *                     the buffer ALSA granted the library (snd_pcm_hw_params):
 *                     frames a period, periods, frames a second;
 *   prepare T         the program (re)starts its stream (snd_pcm_prepare):
 *                     the library's driver once at start, then once after
 *                     each underrun; the game's own also after each silence;
 *   xrun T            ALSA told the program its stream ran dry (-EPIPE from
 *                     snd_pcm_writei or snd_pcm_avail_update): an underrun.
 *
 * Both programs load it, so its own cost cancels out in the CPU and memory
 * comparisons. The file is fully buffered and written out at exit.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <alsa/asoundlib.h>

static FILE *out;
static pid_t main_thread;

/* Opened on load in every process of the session (append: only the program
 * under test writes). */
__attribute__((constructor)) static void open_log(void)
{
    const char *path = getenv("BENCH_PROBE");
    main_thread = getpid();
    if (path)
        out = fopen(path, "a");
}

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

static void note(const char *what)
{
    if (out)
        fprintf(out, "%s %.6f\n", what, now());
}

/* The real function behind a wrapped one, looked up on first use. ALSA is
 * loaded by the library's sound module into a scope of its own, where
 * RTLD_NEXT does not look, so it is also sought in `lib` when named. */
static void *lookup(const char *name, const char *lib)
{
    void *f = dlsym(RTLD_NEXT, name), *h;
    if (!f && lib && (h = dlopen(lib, RTLD_LAZY | RTLD_NOLOAD)))
        f = dlsym(h, name);
    return f;
}

#define REAL_IN(name, lib) \
    static __typeof__(name) *real; \
    if (!real) \
        *(void **)&real = lookup(#name, lib)
#define REAL(name) REAL_IN(name, NULL)

int play_sample(const void *spl, int vol, int pan, int freq, int loop)
{
    REAL(play_sample);
    note("play");
    return real(spl, vol, pan, freq, loop);
}

void stop_sample(const void *spl)
{
    REAL(stop_sample);
    note("stop");
    real(spl);
}

void vsync(void)
{
    REAL(vsync);
    real();
    note("pass");
}

/* The main thread syncs in vsync; the background thread's syncs are the tick. */
int XSync(void *display, int discard)
{
    REAL(XSync);
    int r = real(display, discard);
    if (out && (pid_t)syscall(SYS_gettid) != main_thread)
        note("tick");
    return r;
}

snd_pcm_sframes_t snd_pcm_writei(snd_pcm_t *pcm, const void *buf, snd_pcm_uframes_t frames)
{
    REAL_IN(snd_pcm_writei, "libasound.so.2");
    long r = real(pcm, buf, frames);
    if (out && r > 0)
        fprintf(out, "mix %.6f %ld\n", now(), r);
    if (out && r == -EPIPE)
        note("xrun");
    return r;
}

/* The buffer as granted, read from the parameters the library set. */
static void note_buffer(void *params)
{
    static __typeof__(snd_pcm_hw_params_get_period_size) *period;
    static __typeof__(snd_pcm_hw_params_get_periods) *periods;
    static __typeof__(snd_pcm_hw_params_get_rate) *rate;
    snd_pcm_uframes_t size;
    unsigned int n, r;
    if (!period) {
        *(void **)&period = lookup("snd_pcm_hw_params_get_period_size", "libasound.so.2");
        *(void **)&periods = lookup("snd_pcm_hw_params_get_periods", "libasound.so.2");
        *(void **)&rate = lookup("snd_pcm_hw_params_get_rate", "libasound.so.2");
    }
    if (out && period && periods && rate && period(params, &size, NULL) == 0 &&
        periods(params, &n, NULL) == 0 && rate(params, &r, NULL) == 0)
        fprintf(out, "buffer %.6f %lu %u %u\n", now(), (unsigned long)size, n, r);
}

/* ALSA's plugins call these on the devices behind them too; only the
 * outermost call, the library's own, is noted. */
static __thread int depth;

int snd_pcm_hw_params(snd_pcm_t *pcm, snd_pcm_hw_params_t *params)
{
    REAL_IN(snd_pcm_hw_params, "libasound.so.2");
    depth++;
    int r = real(pcm, params);
    if (--depth == 0 && r == 0)
        note_buffer(params);
    return r;
}

snd_pcm_sframes_t snd_pcm_avail_update(snd_pcm_t *pcm)
{
    REAL_IN(snd_pcm_avail_update, "libasound.so.2");
    depth++;
    snd_pcm_sframes_t r = real(pcm);
    if (--depth == 0 && out && r == -EPIPE)
        note("xrun");
    return r;
}

int snd_pcm_prepare(snd_pcm_t *pcm)
{
    REAL_IN(snd_pcm_prepare, "libasound.so.2");
    if (depth == 0)
        note("prepare");
    depth++;
    int r = real(pcm);
    depth--;
    return r;
}
