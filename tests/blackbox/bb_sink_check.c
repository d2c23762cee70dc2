/*
 * Checks that the tests' own card (bb_sink.c) wakes a poller as a card does:
 * only once a period is free. A card whose descriptor is always ready would
 * hide a driver that spins on it, and one that wakes late or never would
 * hide a driver that runs ahead of it. A card set to take blocks must free
 * its buffer a block at a time, or a driver's handling of a sound server's
 * quantum goes untried.
 *
 *   bb_sink_check PLUGIN.so DIR
 *
 * Plays one second in each of the cases below, into a card whose files go
 * under DIR, as a driver does: poll the card's descriptors, write a period
 * when they say there is room. Prints what it counted; exits 1 on a fault.
 */
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <alsa/asoundlib.h>

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

/* Frames a period and periods, as a driver might ask, and the card's block
 * (0: it takes frame by frame; else a whole block at a time, as a sound
 * server's graph takes its quantum). */
static const struct {
    unsigned period, periods, block;
} cases[] = {{128, 4, 0}, {512, 4, 0}, {1024, 2, 0}, {128, 4, 512}};

static int play(const char *plugin, const char *dir, unsigned want_period, unsigned want_periods,
                unsigned block)
{
    char text[2048];
    snprintf(
        text, sizeof text,
        "pcm_type.timedsink { lib \"%s\" }\n"
        "pcm.card { type timedsink; file \"%s/check.capture\"; log \"%s/check.log\"; block %u }\n",
        plugin, dir, dir, block);
    snd_config_t *top;
    snd_input_t *in;
    snd_pcm_t *pcm;
    if (snd_config_top(&top) < 0 || snd_input_buffer_open(&in, text, strlen(text)) < 0 ||
        snd_config_load(top, in) < 0)
        return fprintf(stderr, "can't read the card's configuration\n"), 1;
    snd_input_close(in);
    int err = snd_pcm_open_lconf(&pcm, "card", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK, top);
    if (err < 0)
        return fprintf(stderr, "can't open the card (%s): %s\n", plugin, snd_strerror(err)), 1;
    snd_pcm_hw_params_t *hw;
    snd_pcm_hw_params_alloca(&hw);
    snd_pcm_uframes_t period = want_period, size;
    unsigned periods = want_periods, rate = 44100;
    if (snd_pcm_hw_params_any(pcm, hw) < 0 ||
        snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE) < 0 ||
        snd_pcm_hw_params_set_channels(pcm, hw, 2) < 0 ||
        snd_pcm_hw_params_set_rate(pcm, hw, rate, 0) < 0 ||
        snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, NULL) < 0 ||
        snd_pcm_hw_params_set_periods_near(pcm, hw, &periods, NULL) < 0 ||
        snd_pcm_hw_params(pcm, hw) < 0) {
        snd_pcm_close(pcm);
        return fprintf(stderr, "the card refused %u x %u frames\n", want_periods, want_period), 1;
    }
    snd_pcm_hw_params_get_buffer_size(hw, &size);
    short *frames = calloc(period, 4);
    struct pollfd fds[4];
    int n = snd_pcm_poll_descriptors(pcm, fds, 4);
    /* Fill the buffer: the card starts, and no room is left. */
    while (snd_pcm_avail_update(pcm) >= (snd_pcm_sframes_t)period)
        snd_pcm_writei(pcm, frames, period);
    snd_pcm_start(pcm);
    double t0 = now(), last = t0, shortest = 1e9;
    long wakes = 0, idle_wakes = 0, early = 0, written = 0;
    while (now() - t0 < 1.0) {
        if (poll(fds, n, 1000) <= 0)
            break;
        unsigned short revents;
        snd_pcm_poll_descriptors_revents(pcm, fds, n, &revents);
        snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
        wakes++;
        if (!(revents & POLLOUT)) {
            idle_wakes++;
            continue;
        }
        if (avail < (snd_pcm_sframes_t)period)
            early++;
        double t = now();
        if (t - last < shortest)
            shortest = t - last;
        last = t;
        while (snd_pcm_avail_update(pcm) >= (snd_pcm_sframes_t)period &&
               snd_pcm_writei(pcm, frames, period) > 0)
            written++;
        if (snd_pcm_state(pcm) == SND_PCM_STATE_XRUN)
            snd_pcm_prepare(pcm);
    }
    double took = now() - t0;
    snd_pcm_close(pcm);
    snd_config_delete(top);
    free(frames);
    /* As many periods as the card played in that time, give or take the
     * buffer it started with; each wake a free period. */
    long played = (long)(took * rate / period);
    printf(
        "%u x %lu frames, block %u: %.2f s, %ld periods played, %ld written, %ld wakes (%ld with no room, %ld said writable "
        "without a free period), shortest gap between writable wakes %.2f ms\n",
        periods, (unsigned long)period, block, took, played, written, wakes, idle_wakes, early,
        1000 * shortest);
    int bad = 0;
    if (wakes > 2 * played + 4) {
        printf(
            "  fault: the card woke its poller %ld times for %ld periods: its descriptor is ready when no period is free\n",
            wakes, played);
        bad = 1;
    }
    if (early) {
        printf("  fault: the card said writable %ld times with less than a period free\n", early);
        bad = 1;
    }
    /* A card that takes blocks frees its buffer once a block, never between. */
    long blocks = block ? (long)(took * rate / block) : 0;
    if (block && wakes - idle_wakes > blocks + 2) {
        printf(
            "  fault: %ld writable wakes for %ld blocks taken: the card does not take a block at a time\n",
            wakes - idle_wakes, blocks);
        bad = 1;
    }
    if (written < played - (long)(size / period) - 2) {
        printf(
            "  fault: %ld periods written for %ld played: the card did not wake its poller for each free period\n",
            written, played);
        bad = 1;
    }
    return bad;
}

int main(int argc, char **argv)
{
    if (argc != 3)
        return fprintf(stderr, "usage: bb_sink_check PLUGIN.so DIR\n"), 2;
    int bad = 0;
    for (size_t i = 0; i < sizeof cases / sizeof *cases; i++)
        bad |= play(argv[1], argv[2], cases[i].period, cases[i].periods, cases[i].block);
    return bad;
}
