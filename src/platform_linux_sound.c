/*
 *    Four Tones' own sound output on Linux: a digital sound driver on the
 *    library's mixer, in the library's driver style.
 *
 *    The library's ALSA driver mixes from its background thread's 10 ms
 *    tick, one period ahead, so a tone is heard some 40 to 60 ms after its
 *    light. This driver's thread waits on the device instead and mixes a
 *    period the moment the device has room for one, in a buffer of four
 *    short periods that grows once for the rest of the run if it ever runs
 *    dry. Voices, volumes and pans stay the library's mixer's own.
 *
 *    Devices that keep no time (ALSA's null and file plugins) take a
 *    period at once, whatever the time; there the thread paces itself by
 *    the clock, so a recording keeps the game's timeline. While nothing has
 *    sounded for a while the stream is stopped and the thread sleeps until
 *    a voice starts, so an idle game costs nothing here.
 */

#include "platform_linux_sound.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <allegro/platform/aintunix.h>

#include <alsa/asoundlib.h>

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

#define DIGI_FOURTONES AL_ID('F', 'T', 'A', 'L')

/* Frames the mixer mixes at a time; a device period is a whole number of
 * these where the device allows, else the staging buffer keeps the rest. */
#define STEP 128
#define CHANNELS 2

/* The buffer: frames a period before and after the first underrun, and the
 * periods. Four of 128 frames (11.6 ms at 44.1 kHz) put a tone some 10 ms
 * behind its call on a quiet machine; four of 512 (the buffer the game
 * asked of the library's driver) never ran dry with a core kept busy. */
static const snd_pcm_uframes_t period_sizes[] = {128, 512};
#define PERIODS 4

/* Silence this long (ms) stops the stream until a voice starts again. */
#define IDLE_MS 300

/* Back-off after the device or its server went away, ms: doubles each time. */
#define BACKOFF_FIRST_MS 50
#define BACKOFF_MAX_MS 2000
#define IDLE_RETRY_NS (3600 * 1000000000LL)

static int ft_detect(int input);
static int ft_init(int input, int voices);
static void ft_exit(int input);
static int ft_buffer_size(void);
static void ft_start_voice(int voice);

static DIGI_DRIVER digi_fourtones = {
    DIGI_FOURTONES,
    empty_string,
    empty_string,
    "ALSA, Four Tones' own",
    0,             /* voices */
    0,             /* basevoice */
    MIXER_MAX_SFX, /* max_voices */
    MIXER_DEF_SFX, /* def_voices */

    ft_detect,
    ft_init,
    ft_exit,
    NULL, /* set_mixer_volume: the card's own mixer is the desktop's */
    NULL, /* get_mixer_volume */

    NULL, /* lock_voice */
    NULL, /* unlock_voice */
    ft_buffer_size,
    _mixer_init_voice,
    _mixer_release_voice,
    ft_start_voice,
    _mixer_stop_voice,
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

    0,    /* rec_cap_bits */
    0,    /* rec_cap_stereo */
    NULL, /* rec_cap_rate */
    NULL, /* rec_cap_parm */
    NULL, /* rec_source */
    NULL, /* rec_start */
    NULL, /* rec_stop */
    NULL, /* rec_read */
};

static char device[256] = "default";
static unsigned int rate;
static snd_pcm_t *pcm;
static snd_pcm_uframes_t period; /* frames a period, as the device granted */
static unsigned int size_index;  /* into period_sizes */
static int clocked;              /* the device keeps no time: pace by the clock */
static int timeless_writes;      /* writes in a row the device took at once */
static struct timespec due;      /* when a clocked device takes the next period */
static short *stage;             /* mixed frames not yet written */
static snd_pcm_uframes_t staged;
static int backoff_ms;
/* A device that frees its buffer a block at a time (a sound server's graph
 * takes a whole quantum each cycle): the block, when it was last freed, how
 * many blocks in a row came that size and one block's time apart, and the
 * time between the last two (a server's plugin may free fewer frames a
 * cycle than the graph takes). */
static snd_pcm_sframes_t block;
static struct timespec block_at;
static int blocks_regular;
static long long cycle_ns;
/* Frames written since the stream (re)started, and since when the device
 * has been taking them (once it has: took). */
static snd_pcm_uframes_t fed, buffered; /* buffered: the buffer granted */
static struct timespec taking_from;
static int took;
static int rate_held; /* the last write was held to the rate */

static pthread_t thread;
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t wake; /* on the monotonic clock, made by ft_init */
static int quit, kicked;    /* under lock */
static int cond_made;

static void add_ns(struct timespec *t, long long ns)
{
    long long n = t->tv_nsec + ns;
    t->tv_sec += n / 1000000000;
    t->tv_nsec = n % 1000000000;
    if (t->tv_nsec < 0)
        t->tv_nsec += 1000000000, t->tv_sec--;
}

static long long since_ns(const struct timespec *a, const struct timespec *b)
{
    return (b->tv_sec - a->tv_sec) * 1000000000LL + (b->tv_nsec - a->tv_nsec);
}

static long long frames_ns(snd_pcm_sframes_t frames)
{
    return frames * 1000000000LL / rate;
}

/* Whether the driver is being shut down. */
static int stopping(void)
{
    int stop;
    pthread_mutex_lock(&lock);
    stop = quit;
    pthread_mutex_unlock(&lock);
    return stop;
}

/* Sleeps up to ns, or until a voice starts (if wake_on_kick) or the driver
 * is shut down; returns nonzero when shut down. */
static int nap(long long ns, int wake_on_kick)
{
    struct timespec until;
    int stop;
    clock_gettime(CLOCK_MONOTONIC, &until);
    add_ns(&until, ns);
    pthread_mutex_lock(&lock);
    while (!quit && !(wake_on_kick && kicked) &&
           pthread_cond_timedwait(&wake, &lock, &until) != ETIMEDOUT)
        ;
    stop = quit;
    pthread_mutex_unlock(&lock);
    return stop;
}

/* Opens the device with the buffer of size_index: interleaved signed 16-bit
 * stereo at the library's rate; 0 or an ALSA error. */
static int open_device(snd_pcm_t **out, unsigned int *got_rate, snd_pcm_uframes_t *got_period)
{
    snd_pcm_t *p;
    snd_pcm_hw_params_t *hw;
    snd_pcm_sw_params_t *sw;
    snd_pcm_uframes_t per = period_sizes[size_index], buf;
    unsigned int r = rate ? rate : (_sound_freq > 0 ? (unsigned int)_sound_freq : 44100),
                 periods = PERIODS;
    int err = snd_pcm_open(&p, device, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (err < 0)
        return err;
    snd_pcm_hw_params_alloca(&hw);
    snd_pcm_sw_params_alloca(&sw);
    if ((err = snd_pcm_hw_params_any(p, hw)) < 0 ||
        (err = snd_pcm_hw_params_set_access(p, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (err = snd_pcm_hw_params_set_format(p, hw, SND_PCM_FORMAT_S16)) < 0 ||
        (err = snd_pcm_hw_params_set_channels(p, hw, CHANNELS)) < 0 ||
        (err = snd_pcm_hw_params_set_rate_near(p, hw, &r, NULL)) < 0 ||
        (err = snd_pcm_hw_params_set_period_size_near(p, hw, &per, NULL)) < 0 ||
        (err = snd_pcm_hw_params_set_periods_near(p, hw, &periods, NULL)) < 0 ||
        (err = snd_pcm_hw_params(p, hw)) < 0 ||
        (err = snd_pcm_hw_params_get_period_size(hw, &per, NULL)) < 0 ||
        (err = snd_pcm_hw_params_get_buffer_size(hw, &buf)) < 0 ||
        (err = snd_pcm_sw_params_current(p, sw)) < 0 ||
        /* Play from the first period (the rest follows at once: a device
         * that keeps no time never fills); wake the thread for each free one. */
        (err = snd_pcm_sw_params_set_start_threshold(p, sw, per)) < 0 ||
        (err = snd_pcm_sw_params_set_avail_min(p, sw, per)) < 0 ||
        (err = snd_pcm_sw_params(p, sw)) < 0) {
        snd_pcm_close(p);
        return err;
    }
    *out = p;
    *got_rate = r;
    *got_period = per;
    return 0;
}

/* (Re)opens the device for the thread, with a staging buffer to match. */
static int reopen(void)
{
    snd_pcm_t *p;
    unsigned int r;
    snd_pcm_uframes_t per;
    short *s;
    int err;
    if (pcm) {
        snd_pcm_close(pcm);
        pcm = NULL;
    }
    if ((err = open_device(&p, &r, &per)) < 0)
        return err;
    s = _AL_REALLOC(stage, (per + STEP) * CHANNELS * sizeof *stage);
    if (!s) {
        snd_pcm_close(p);
        return -ENOMEM;
    }
    /* The mixer was made for the first rate; a later server may differ, and
     * then plays at the mixer's rate through ALSA's own conversion. */
    if (rate && r != rate) {
        snd_pcm_close(p);
        return -EINVAL;
    }
    pcm = p, rate = r, period = per, stage = s, staged = 0;
    if (snd_pcm_get_params(p, &buffered, &per) < 0)
        buffered = PERIODS * period;
    clocked = 0, timeless_writes = 0;
    block = 0, blocks_regular = 0;
    fed = 0;
    return 0;
}

/* Whether the mixer is playing any voice. */
static int sounding(void)
{
    int v;
    for (v = 0; v < digi_fourtones.voices; v++)
        if (_mixer_get_position(v) >= 0)
            return TRUE;
    return FALSE;
}

/* Notes frames freed at once by the device. Once it has freed blocks of
 * the same size one block's time apart, it takes each block whole at the
 * start of a cycle, and what is written just after a take waits a whole
 * cycle there: so the write is held back until one period before the next
 * take (a cycle, as the last two takes were apart, after the last), and a
 * tone started meanwhile still goes into it. Not while the writes are held
 * to the stream's rate: they then go out a period at a time as the device
 * plays, and a held burst would only keep a tone waiting for it. An underrun (a
 * late thread) grows the buffer, whose periods then are the blocks.
 * Returns nonzero when shut down meanwhile. */
static int hold_for_block(snd_pcm_sframes_t freed)
{
    struct timespec now, until;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (freed < 2 * (snd_pcm_sframes_t)period) {
        block = 0, blocks_regular = 0;
        return 0;
    }
    if (block && labs(freed - block) < (long)period &&
        llabs(since_ns(&block_at, &now) - frames_ns(block)) < frames_ns(period))
        blocks_regular++, cycle_ns = since_ns(&block_at, &now);
    else
        blocks_regular = 0;
    block = freed, block_at = now;
    if (blocks_regular < 2 || rate_held)
        return 0;
    until = block_at;
    add_ns(&until, cycle_ns - frames_ns(period));
    return since_ns(&now, &until) > 0 && nap(since_ns(&now, &until), FALSE);
}

/* Notes the device's first take of a stream's frames: a server's graph
 * takes them at its next cycle, some time after the first write, and time
 * counted from that write would let that much more be queued ahead of every
 * later tone. A device that frees a period or so has played it meanwhile. */
static void note_first_take(snd_pcm_sframes_t freed)
{
    took = TRUE;
    clock_gettime(CLOCK_MONOTONIC, &taking_from);
    if (freed < 2 * (snd_pcm_sframes_t)period)
        add_ns(&taking_from, -frames_ns(freed));
}

/* Waits until the device has room for a period: frames free, or an ALSA
 * error; or 0 when shut down meanwhile. Never spins: a device that says it
 * is ready without room is given the missing frames' time by the clock. */
static snd_pcm_sframes_t wait_for_room(void)
{
    struct pollfd fds[8];
    snd_pcm_sframes_t avail, before;
    unsigned short revents;
    int n, ready;
    if (clocked) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        /* Far behind (the machine stalled): start the count again from now. */
        if (since_ns(&due, &now) > frames_ns(PERIODS * period))
            due = now;
        if (since_ns(&now, &due) > 0 && nap(since_ns(&now, &due), FALSE))
            return 0;
        add_ns(&due, frames_ns(period));
        return period;
    }
    for (;;) {
        avail = snd_pcm_avail_update(pcm);
        if (avail < 0 || (snd_pcm_uframes_t)avail >= period)
            return avail;
        before = avail;
        n = snd_pcm_poll_descriptors(pcm, fds, 8);
        if (n <= 0)
            return n < 0 ? n : -EINVAL;
        /* Twice the missing frames' time at most: a device that never wakes
         * its poller is then still served by the clock. */
        ready = poll(fds, n, (int)(2 * frames_ns(period - avail) / 1000000) + 1);
        if (ready < 0 && errno != EINTR)
            return -errno;
        if (stopping())
            return 0;
        if (ready > 0) {
            if (snd_pcm_poll_descriptors_revents(pcm, fds, (unsigned)n, &revents) < 0)
                revents = 0;
            if (revents & POLLERR) {
                snd_pcm_state_t st = snd_pcm_state(pcm);
                return st == SND_PCM_STATE_XRUN        ? -EPIPE
                       : st == SND_PCM_STATE_SUSPENDED ? -ESTRPIPE
                                                       : -EIO;
            }
            avail = snd_pcm_avail_update(pcm);
            if (fed && !took && avail > before)
                note_first_take(avail - before);
            if (avail >= 0 && (snd_pcm_uframes_t)avail >= period) {
                if (hold_for_block(avail - before))
                    return 0;
                return snd_pcm_avail_update(pcm);
            }
            if (avail < 0)
                return avail;
            if (nap(frames_ns(period - avail), FALSE))
                return 0;
        }
    }
}

/* Holds the next period back while the stream holds more than its buffer
 * plus what it can have played since the device first took from it: a
 * sound server's plugin may call the whole buffer free again just after the
 * stream starts, and what is written then stays queued ahead of every
 * later tone for as long as the stream runs. A card never frees frames
 * faster than it plays them, so there this never waits. Returns nonzero
 * when shut down meanwhile. */
static int hold_to_rate(void)
{
    struct timespec now;
    long long ahead;
    if (!fed || clocked)
        return 0;
    clock_gettime(CLOCK_MONOTONIC, &now);
    ahead = frames_ns((snd_pcm_sframes_t)fed - (snd_pcm_sframes_t)buffered) -
            (took ? since_ns(&taking_from, &now) : 0);
    rate_held = ahead > 0;
    return ahead > 0 && nap(ahead, FALSE);
}

/* Mixes and writes one period; 0 or an ALSA error. */
static int play_period(void)
{
    snd_pcm_sframes_t done;
    snd_pcm_sframes_t delay;
    while (staged < period) {
        _mix_some_samples((uintptr_t)(stage + staged * CHANNELS), 0, TRUE);
        staged += STEP;
    }
    done = snd_pcm_writei(pcm, stage, period);
    if (done == -EAGAIN)
        return 0;
    if (done < 0)
        return (int)done;
    if (!fed)
        took = FALSE;
    fed += (snd_pcm_uframes_t)done;
    staged -= done;
    memmove(stage, stage + done * CHANNELS, staged * CHANNELS * sizeof *stage);
    /* A playing device that keeps time holds what it was given; one that
     * holds nothing right after a write plays as fast as it is fed. */
    if (snd_pcm_state(pcm) == SND_PCM_STATE_RUNNING && snd_pcm_delay(pcm, &delay) == 0) {
        timeless_writes = delay <= 0 ? timeless_writes + 1 : 0;
        if (!clocked && timeless_writes >= 3) {
            clocked = TRUE;
            clock_gettime(CLOCK_MONOTONIC, &due);
        } else if (clocked && delay > 0)
            clocked = FALSE;
    }
    return 0;
}

/* After an error from the device: an underrun grows the buffer for the rest
 * of the run; anything else is recovered or, if the device or its server
 * went away, retried after a pause that doubles each time. */
static void recover(int err)
{
    if (err == -EPIPE && size_index + 1 < sizeof period_sizes / sizeof *period_sizes) {
        size_index++;
        if (reopen() == 0)
            return;
    } else if (pcm && snd_pcm_recover(pcm, err, 1) == 0) {
        backoff_ms = 0;
        fed = 0;
        return;
    }
    if (pcm) {
        snd_pcm_close(pcm);
        pcm = NULL;
    }
    backoff_ms = backoff_ms ? backoff_ms * 2 : BACKOFF_FIRST_MS;
    if (backoff_ms > BACKOFF_MAX_MS)
        backoff_ms = BACKOFF_MAX_MS;
}

/* Asks for real-time scheduling, where the user is allowed it, so that a
 * busy machine does not wake the thread late; carries on quietly where not. */
static void ask_real_time(void)
{
    struct rlimit lim;
    struct sched_param sp;
    int lo = sched_get_priority_min(SCHED_FIFO);
    memset(&sp, 0, sizeof sp);
    sp.sched_priority = lo + 4;
    if (getrlimit(RLIMIT_RTPRIO, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur > 0 &&
        (rlim_t)sp.sched_priority > lim.rlim_cur)
        sp.sched_priority = (int)lim.rlim_cur;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
}

static void *play(void *unused)
{
    snd_pcm_sframes_t room;
    long long silent = 0;
    int err;
    (void)unused;
    ask_real_time();
    for (;;) {
        if (!pcm) {
            /* The device went away: try again after the pause, and while
             * nothing is to be played, only once a voice starts. */
            if (backoff_ms) {
                pthread_mutex_lock(&lock);
                kicked = FALSE;
                pthread_mutex_unlock(&lock);
                if (sounding() ? nap((long long)backoff_ms * 1000000, FALSE)
                               : nap(IDLE_RETRY_NS, TRUE))
                    break;
            }
            if ((err = reopen()) < 0) {
                recover(err);
                continue;
            }
            backoff_ms = 0;
        }
        /* Nothing sounding for a while: stop the stream and sleep until a
         * voice starts; it is then mixed into the first period at once. */
        if (silent >= (long long)rate * IDLE_MS / 1000) {
            snd_pcm_drop(pcm);
            pthread_mutex_lock(&lock);
            while (!quit && !kicked)
                pthread_cond_wait(&wake, &lock);
            pthread_mutex_unlock(&lock);
            if (stopping())
                break;
            silent = 0;
            fed = 0;
            snd_pcm_prepare(pcm);
            if (clocked)
                clock_gettime(CLOCK_MONOTONIC, &due);
        }
        pthread_mutex_lock(&lock);
        kicked = FALSE;
        pthread_mutex_unlock(&lock);
        room = wait_for_room();
        if (room == 0 && stopping())
            break;
        if (room > 0 && hold_to_rate())
            break;
        if (room > 0)
            room = play_period();
        if (room < 0) {
            recover((int)room);
            continue;
        }
        silent = sounding() ? 0 : silent + (long long)period;
    }
    return NULL;
}

/* The device the player named in the library's configuration, or ALSA's default. */
static void read_device(void)
{
    char tmp1[64], tmp2[64];
    const char *d = get_config_string(uconvert_ascii("sound", tmp1),
                                      uconvert_ascii("alsa_device", tmp2), "default");
    strncpy(device, d, sizeof device - 1);
    device[sizeof device - 1] = 0;
}

/* The device opens: as the library's own driver asks, and no more (setting
 * a buffer here would make some devices start what they stand for twice). */
static int ft_detect(int input)
{
    snd_pcm_t *p;
    if (input)
        return FALSE;
    read_device();
    if (snd_pcm_open(&p, device, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE,
                 get_config_text("Can not open card/pcm device"));
        return FALSE;
    }
    snd_pcm_close(p);
    return TRUE;
}

static int ft_init(int input, int voices)
{
    if (input) {
        ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, get_config_text("Input is not supported"));
        return -1;
    }
    read_device();
    rate = 0;
    size_index = 0;
    backoff_ms = 0;
    quit = kicked = FALSE;
    if (!cond_made) {
        pthread_condattr_t attr;
        pthread_condattr_init(&attr);
        pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        pthread_cond_init(&wake, &attr);
        pthread_condattr_destroy(&attr);
        cond_made = TRUE;
    }
    if (reopen() < 0) {
        ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE,
                 get_config_text("Can not open card/pcm device"));
        return -1;
    }
    digi_fourtones.voices = voices;
    if (_mixer_init(STEP * CHANNELS, (int)rate, TRUE, TRUE, &digi_fourtones.voices) != 0) {
        ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, get_config_text("Can not init software mixer"));
        goto fail;
    }
    if (pthread_create(&thread, NULL, play, NULL) != 0) {
        _mixer_exit();
        ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE,
                 get_config_text("Can not start the sound thread"));
        goto fail;
    }
    return 0;
fail:
    snd_pcm_close(pcm);
    pcm = NULL;
    return -1;
}

static void ft_exit(int input)
{
    if (input)
        return;
    pthread_mutex_lock(&lock);
    quit = TRUE;
    pthread_cond_broadcast(&wake);
    pthread_mutex_unlock(&lock);
    pthread_join(thread, NULL);
    if (pcm) {
        snd_pcm_close(pcm);
        pcm = NULL;
    }
    _mixer_exit();
    _AL_FREE(stage);
    stage = NULL;
    staged = 0;
}

static int ft_buffer_size(void)
{
    return (int)period;
}

/* A voice starts: the mixer's own start, and the thread woken if it sleeps. */
static void ft_start_voice(int voice)
{
    _mixer_start_voice(voice);
    pthread_mutex_lock(&lock);
    kicked = TRUE;
    pthread_cond_broadcast(&wake);
    pthread_mutex_unlock(&lock);
}

int fourtones_register_sound(void)
{
    _DRIVER_INFO *d;
    /* No Unix system driver (a program without the library's system). */
    if (!_unix_digi_driver_list)
        return FALSE;
    for (d = _unix_digi_driver_list; d->driver; d++)
        if (d->id == DIGI_FOURTONES)
            return TRUE;
    _unix_register_digi_driver(DIGI_FOURTONES, &digi_fourtones, TRUE, TRUE);
    return TRUE;
}
