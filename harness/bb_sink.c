/*
 * A sound card of the tests' own, as an ALSA plugin (type "timedsink"): it
 * plays what it is given at its rate against the monotonic clock, as a card's
 * pointer would, and records every frame with the moment it is played.
 *
 * ALSA's null device takes whatever it is given at once, so a program behind
 * it runs as fast as it writes and its buffer never matters. This one makes a
 * program wait for room exactly as a card does: its descriptor (a timer set
 * for the moment the next period falls free) wakes a poller only once a
 * period is free, never before, so the program's buffer, period, underruns
 * and wake-ups are those it would have with hardware, and a program that
 * spins or runs ahead shows as one.
 *
 *   pcm_type.timedsink { lib "/path/to/bb_sink.so" }
 *   pcm.card { type timedsink; file "/path/capture"; log "/path/sink.log" }
 *   pcm.card { type timedsink; file "..."; log "..."; stall_at 1.5; stall_ms 60 }
 *   pcm.card { type timedsink; file "..."; log "..."; block 512 }
 *   pcm.card { type timedsink; file "..."; log "..."; block 512; graph 1 }
 *
 * file: records as bb_reader.py writes them (monotonic time of the record's
 *       last frame as a double, byte count as an unsigned 32-bit number, the
 *       bytes), the first holding a WAV header, then the frames as played.
 * log:  one line per event: "params RATE CHANNELS PERIOD BUFFER" when the
 *       program sets its buffer (frames), "start T", and "xrun T" when the
 *       card ran out of frames to play (an underrun: a gap the player hears).
 * stall_at, stall_ms: once, at the first write this many seconds after the
 *       card first started, hold the writer that long, as a machine that
 *       wakes the program's thread late does (the card plays on meanwhile).
 * block: frames the card takes at once, at every block's time from its start,
 *       and then plays over the next block's time, as a sound server's
 *       graph takes a whole quantum each cycle; 0 (none): frame by frame.
 * graph: with a block, takes it on a cycle of the card's own that runs from
 *       its opening, not from the stream's start, as a server's graph does:
 *       a new stream's first take comes up to a block after its first write.
 *       From that take on the card calls its buffer free as soon as it is
 *       written, up to a buffer more held on its own side, as PulseAudio's
 *       plugin hands every write on to its server. Logs "take T QUEUED" at
 *       each take: the frames it held queued as it took them.
 * Only interleaved signed 16-bit samples; put a plug in front.
 */
#include <errno.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

typedef struct {
    snd_pcm_ioplug_t io;
    FILE *out, *log;
    double started;             /* monotonic seconds at start; < 0 when stopped */
    uint64_t written, played;   /* frames since start */
    unsigned char *pending;     /* frames written, not yet played */
    size_t pending_bytes, pending_cap;
    double stall_at, stall_ms;  /* one stall of the writer; stall_ms 0: none */
    uint64_t block;             /* frames taken at once; 0: frame by frame */
    int graph;                  /* blocks on the card's own cycle, buffer freed at once */
    double opened;              /* monotonic seconds at opening: the cycle's origin */
    int64_t first_cycle;        /* the cycle the stream started in */
} sink_t;

/* A program may open the card more than once (a driver that grows its
 * buffer opens it anew): the recording is the process's, one header and
 * then every opening's frames, and so is the stall, timed from the first
 * start of any of them and held once. */
static double first_start;
static int stalled, recording, header_done;

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

static size_t frame_bytes(sink_t *s)
{
    return 2 * s->io.channels;
}

static void record(sink_t *s, double t, const void *data, uint32_t n)
{
    fwrite(&t, sizeof t, 1, s->out);
    fwrite(&n, sizeof n, 1, s->out);
    fwrite(data, 1, n, s->out);
    fflush(s->out);
}

static void put32(unsigned char *p, uint32_t v)
{
    p[0] = v, p[1] = v >> 8, p[2] = v >> 16, p[3] = v >> 24;
}

static void header(sink_t *s, double t)
{
    unsigned char h[44] = "RIFF\xff\xff\xff\xffWAVEfmt \x10\0\0\0\x01\0";
    unsigned ch = s->io.channels, rate = s->io.rate;
    h[22] = ch, h[23] = 0;
    put32(h + 24, rate);
    put32(h + 28, rate * ch * 2);
    h[32] = ch * 2, h[33] = 0, h[34] = 16, h[35] = 0;
    memcpy(h + 36, "data\xff\xff\xff\xff", 8);
    record(s, t, h, sizeof h);
    header_done = 1;
}

/* Frames the card has taken by `frames` frames' time from its start. */
static uint64_t taken(sink_t *s, uint64_t frames)
{
    return s->block ? frames / s->block * s->block : frames;
}

/* The graph's cycles from the card's opening up to time t. */
static int64_t cycles(sink_t *s, double t)
{
    return (int64_t)((t - s->opened) * s->io.rate / s->block);
}

/* The time the graph has taken `frames` of the stream: the cycle after the
 * stream's start takes the first block. */
static double graph_time(sink_t *s, uint64_t frames)
{
    int64_t n = (int64_t)((frames + s->block - 1) / s->block);
    return s->opened + (double)(s->first_cycle + n) * s->block / s->io.rate;
}

/* The frames the card has called free since start: in graph mode, from the
 * first take on, all but what its own side cannot hold. */
static uint64_t freed(sink_t *s)
{
    if (!s->graph || !s->played)
        return s->played;
    uint64_t held = s->played + s->io.buffer_size;
    return s->written < held ? s->written : held;
}

/* Sets the descriptor to wake a poller when the next period is free: at once
 * if one is (or the card ran dry), never while stopped with the buffer full. */
static void arm(sink_t *s)
{
    struct itimerspec when;
    memset(&when, 0, sizeof when);
    snd_pcm_uframes_t need = s->io.period_size, size = s->io.buffer_size;
    uint64_t queued = s->written - freed(s);
    if (s->started < 0 && queued + need > size) {
        timerfd_settime(s->io.poll_fd, 0, &when, NULL);
        return;
    }
    double at = 0;
    if (s->started >= 0 && queued + need > size && s->graph) {
        /* Played by then: the first block, or all but two buffers. */
        uint64_t by = s->played ? s->written + need - 2 * size : 1;
        at = graph_time(s, by);
    } else if (s->started >= 0 && queued + need > size) {
        uint64_t by = s->written + need - size;
        if (s->block)
            by = (by + s->block - 1) / s->block * s->block;
        at = s->started + (double)by / s->io.rate;
    }
    if (at <= now()) {
        when.it_value.tv_nsec = 1;  /* now */
        timerfd_settime(s->io.poll_fd, 0, &when, NULL);
        return;
    }
    when.it_value.tv_sec = (time_t)at;
    when.it_value.tv_nsec = (long)((at - (double)(time_t)at) * 1e9);
    timerfd_settime(s->io.poll_fd, TFD_TIMER_ABSTIME, &when, NULL);
}

/* Hands over the frames the card has played by now; returns the frames
 * played since start, or -EPIPE when it ran dry. */
static snd_pcm_sframes_t advance(sink_t *s)
{
    if (s->started < 0)
        return s->played;
    double t = now();
    uint64_t due = taken(s, (uint64_t)((t - s->started) * s->io.rate));
    if (s->graph)
        due = (uint64_t)(cycles(s, t) - s->first_cycle) * s->block;
    for (uint64_t at = s->played; s->graph && at < due; at += s->block)
        fprintf(s->log, "take %.6f %llu\n", graph_time(s, at + 1),
                (unsigned long long)(s->written > at ? s->written - at : 0));
    int dry = due > s->written;
    if (dry)
        due = s->written;
    if (due > s->played) {
        size_t n = (due - s->played) * frame_bytes(s);
        /* A block is played over the block's time after it was taken. */
        double end = s->graph ? graph_time(s, due) : s->started + (double)due / s->io.rate;
        record(s, end + (double)s->block / s->io.rate, s->pending, n);
        memmove(s->pending, s->pending + n, s->pending_bytes - n);
        s->pending_bytes -= n;
        s->played = due;
    }
    if (dry) {
        fprintf(s->log, "xrun %.6f\n", t);
        fflush(s->log);
        s->started = -1;
        return -EPIPE;
    }
    return s->played;
}

static int sink_start(snd_pcm_ioplug_t *io)
{
    sink_t *s = io->private_data;
    s->started = now();
    if (s->graph)
        s->first_cycle = cycles(s, s->started);
    if (!first_start)
        first_start = s->started;
    if (!header_done)
        header(s, s->started);
    fprintf(s->log, "start %.6f\n", s->started);
    fflush(s->log);
    arm(s);
    return 0;
}

static int sink_stop(snd_pcm_ioplug_t *io)
{
    sink_t *s = io->private_data;
    advance(s);
    s->started = -1;
    arm(s);
    return 0;
}

static snd_pcm_sframes_t sink_pointer(snd_pcm_ioplug_t *io)
{
    sink_t *s = io->private_data;
    snd_pcm_sframes_t p = advance(s);
    if (p >= 0)
        p = (snd_pcm_sframes_t)freed(s);
    /* A block may free the whole buffer at once: the count since the start,
     * which ALSA takes up to its boundary, tells that from nothing freed. */
    if (p < 0 || s->block)
        return p;
    return (snd_pcm_sframes_t)(p % io->buffer_size);
}

static snd_pcm_sframes_t sink_transfer(snd_pcm_ioplug_t *io, const snd_pcm_channel_area_t *areas,
                                       snd_pcm_uframes_t offset, snd_pcm_uframes_t size)
{
    sink_t *s = io->private_data;
    size_t n = size * frame_bytes(s);
    /* Takes due before this write are counted without it. */
    if (s->graph)
        advance(s);
    if (s->stall_ms > 0 && !stalled && first_start && now() - first_start >= s->stall_at) {
        long ns = (long)(s->stall_ms * 1e6);
        struct timespec hold = {ns / 1000000000, ns % 1000000000};
        fprintf(s->log, "stall %.6f %.0f\n", now(), s->stall_ms);
        fflush(s->log);
        stalled = 1;
        nanosleep(&hold, NULL);
    }
    const unsigned char *src = (const unsigned char *)areas->addr + (areas->first + areas->step * offset) / 8;
    if (s->pending_bytes + n > s->pending_cap) {
        size_t cap = 2 * (s->pending_bytes + n);
        unsigned char *p = realloc(s->pending, cap);
        if (!p)
            return -ENOMEM;
        s->pending = p, s->pending_cap = cap;
    }
    memcpy(s->pending + s->pending_bytes, src, n);
    s->pending_bytes += n;
    s->written += size;
    arm(s);
    return size;
}

static int sink_prepare(snd_pcm_ioplug_t *io)
{
    sink_t *s = io->private_data;
    s->started = -1;
    s->written = s->played = 0;
    s->pending_bytes = 0;
    arm(s);
    return 0;
}

static int sink_hw_params(snd_pcm_ioplug_t *io, snd_pcm_hw_params_t *params)
{
    sink_t *s = io->private_data;
    (void)params;
    fprintf(s->log, "params %u %u %lu %lu\n", io->rate, io->channels, (unsigned long)io->period_size,
            (unsigned long)io->buffer_size);
    fflush(s->log);
    return 0;
}

/* Writable once a period is free, as a card's interrupt would tell. */
static int sink_poll_revents(snd_pcm_ioplug_t *io, struct pollfd *pfd, unsigned int nfds,
                             unsigned short *revents)
{
    sink_t *s = io->private_data;
    uint64_t ticks;
    (void)pfd, (void)nfds;
    if (read(io->poll_fd, &ticks, sizeof ticks) < 0 && errno != EAGAIN)
        return -errno;
    snd_pcm_sframes_t avail = snd_pcm_avail_update(io->pcm);
    *revents = 0;
    if (avail < 0 || io->state == SND_PCM_STATE_XRUN)
        *revents = POLLOUT | POLLERR;
    else if ((snd_pcm_uframes_t)avail >= io->period_size)
        *revents = POLLOUT;
    /* Woken and served: keep the descriptor ready while it is, else set it
     * for the next free period. */
    arm(s);
    return 0;
}

static int sink_close(snd_pcm_ioplug_t *io)
{
    sink_t *s = io->private_data;
    advance(s);
    fclose(s->out);
    fclose(s->log);
    close(io->poll_fd);
    free(s->pending);
    free(s);
    return 0;
}

static const snd_pcm_ioplug_callback_t callbacks = {
    .start = sink_start,
    .stop = sink_stop,
    .pointer = sink_pointer,
    .transfer = sink_transfer,
    .close = sink_close,
    .hw_params = sink_hw_params,
    .prepare = sink_prepare,
    .poll_revents = sink_poll_revents,
};

SND_PCM_PLUGIN_DEFINE_FUNC(timedsink)
{
    const char *file = NULL, *logname = NULL;
    double stall_at = 0, stall_ms = 0;
    long block = 0, graph = 0;
    snd_config_iterator_t i, next;
    (void)root;
    snd_config_for_each(i, next, conf) {
        snd_config_t *n = snd_config_iterator_entry(i);
        const char *id;
        if (snd_config_get_id(n, &id) < 0)
            continue;
        if (!strcmp(id, "comment") || !strcmp(id, "type") || !strcmp(id, "hint"))
            continue;
        if (!strcmp(id, "file") && snd_config_get_string(n, &file) == 0)
            continue;
        if (!strcmp(id, "log") && snd_config_get_string(n, &logname) == 0)
            continue;
        if (!strcmp(id, "stall_at") && snd_config_get_ireal(n, &stall_at) == 0)
            continue;
        if (!strcmp(id, "stall_ms") && snd_config_get_ireal(n, &stall_ms) == 0)
            continue;
        if (!strcmp(id, "block") && snd_config_get_integer(n, &block) == 0 && block >= 0)
            continue;
        if (!strcmp(id, "graph") && snd_config_get_integer(n, &graph) == 0)
            continue;
        SNDERR("timedsink: unknown field %s", id);
        return -EINVAL;
    }
    if (!file || !logname || stream != SND_PCM_STREAM_PLAYBACK) {
        SNDERR("timedsink: plays only, and needs a file and a log");
        return -EINVAL;
    }
    sink_t *s = calloc(1, sizeof *s);
    if (!s)
        return -ENOMEM;
    s->started = -1;
    s->stall_at = stall_at, s->stall_ms = stall_ms;
    s->block = (uint64_t)block;
    s->graph = graph && block;
    s->opened = now();
    s->out = fopen(file, recording ? "ab" : "wb");
    recording = 1;
    s->log = fopen(logname, "a");
    int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (!s->out || !s->log || fd < 0) {
        SNDERR("timedsink: can't open %s or %s", file, logname);
        return -ENOENT;
    }
    s->io.version = SND_PCM_IOPLUG_VERSION;
    s->io.name = "timed sink";
    s->io.flags = SND_PCM_IOPLUG_FLAG_MONOTONIC | (block ? SND_PCM_IOPLUG_FLAG_BOUNDARY_WA : 0);
    s->io.poll_fd = fd;
    s->io.poll_events = POLLIN;
    s->io.callback = &callbacks;
    s->io.private_data = s;
    int err = snd_pcm_ioplug_create(&s->io, name, stream, mode);
    if (err < 0)
        return err;
    static const unsigned int access[] = {SND_PCM_ACCESS_RW_INTERLEAVED, SND_PCM_ACCESS_MMAP_INTERLEAVED};
    static const unsigned int format[] = {SND_PCM_FORMAT_S16_LE};
    if ((err = snd_pcm_ioplug_set_param_list(&s->io, SND_PCM_IOPLUG_HW_ACCESS, 2, access)) < 0 ||
        (err = snd_pcm_ioplug_set_param_list(&s->io, SND_PCM_IOPLUG_HW_FORMAT, 1, format)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&s->io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 2)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&s->io, SND_PCM_IOPLUG_HW_RATE, 8000, 96000)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&s->io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 1 << 20)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&s->io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 128, 1 << 22)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&s->io, SND_PCM_IOPLUG_HW_PERIODS, 2, 1024)) < 0) {
        snd_pcm_ioplug_delete(&s->io);
        return err;
    }
    *pcmp = s->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(timedsink);
