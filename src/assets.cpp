/*
 *    Four Tones: reading and checking the picture and tone files.
 *
 *    Each asset is read whole into memory and its structure walked the way
 *    the library's decoder will walk it; only bytes that pass are decoded,
 *    through a packfile over that memory. Left to itself the decoder pads a
 *    cut-off picture with white and allocates whatever a garbage size field
 *    asks for.
 */

#include "assets.h"
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace fourtones {

namespace {

// The checked bytes of an asset file, read by the library as a packfile;
// ranout is where the first read that wanted more than was left began.
struct bytereader {
    const unsigned char *data;
    size_t size, at, ranout;
};

template <typename asset>
asset *frombytes(const std::vector<unsigned char> &bytes, const char *(*problem)(const std::vector<unsigned char> &),
                 asset *(*decode)(PACKFILE *, void *), void *with, const char **why, decoderead *read);
bool readwhole(const char *file, std::vector<unsigned char> &bytes);
unsigned le16(const unsigned char *p);
unsigned long le32(const unsigned char *p);
const char *aftersound(const std::vector<unsigned char> &b, size_t at);
void missingasset(const char *file);
void badasset(const char *file, const char *problem);

// Read an asset file whole and hand its bytes to from, which checks and
// decodes them; a file that can't be used is named once.
template <typename asset, typename decoder>
asset *loadfile(const char *file, decoder from)
{
    std::vector<unsigned char> bytes;
    const char *why = NULL;
    asset *loaded = readwhole(file, bytes) ? from(bytes, &why) : NULL;
    if (why)
        badasset(file, why);
    return loaded;
}

} // namespace

/* ------------------------------------------------------------------------ */
/* Loading                                                                  */
/* ------------------------------------------------------------------------ */

BITMAP *loadimage(const char *file, RGB *pal)
{
    return loadfile<BITMAP>(file, [pal](const std::vector<unsigned char> &bytes, const char **why) {
        return imagefrombytes(bytes, pal, why);
    });
}

SAMPLE *loadtone(const char *file)
{
    return loadfile<SAMPLE>(file, [](const std::vector<unsigned char> &bytes, const char **why) {
        return tonefrombytes(bytes, why);
    });
}

BITMAP *imagefrombytes(const std::vector<unsigned char> &bytes, RGB *pal, const char **why, decoderead *read)
{
    return frombytes<BITMAP>(
        bytes, pcxproblem, [](PACKFILE *f, void *p) { return load_pcx_pf(f, (RGB *)p); }, pal, why, read);
}

SAMPLE *tonefrombytes(const std::vector<unsigned char> &bytes, const char **why, decoderead *read)
{
    return frombytes<SAMPLE>(
        bytes, wavproblem, [](PACKFILE *f, void *) { return load_wav_pf(f); }, NULL, why, read);
}

/* ------------------------------------------------------------------------ */
/* Checking                                                                 */
/* ------------------------------------------------------------------------ */

// What would make the library misread a PCX file, or NULL. Its decoder
// takes the header on trust, so the run-length data is walked here as the
// decoder reads it: a line is perplane bytes per plane, and a run never
// spills into the next line.
const char *pcxproblem(const std::vector<unsigned char> &b)
{
    const char *cutoff = "it is cut off, or its header gives a bigger picture than the file holds";
    if (b.empty())
        return "it is empty";
    if (b[0] != 10)
        return "it is not a PCX image";
    if (b.size() < 128)
        return cutoff;
    const unsigned char *h = b.data();
    int w = le16(h + 8) - le16(h + 4) + 1;
    int lines = le16(h + 10) - le16(h + 6) + 1;
    int planes = h[65], perplane = le16(h + 66);
    if (h[2] != 1 || h[3] != 8 || (planes != 1 && planes != 3))
        return "it is a kind of PCX the game can't read (only run-length encoded, 8 bits a plane, 1 or 3 planes)";
    if (w < 1 || lines < 1 || perplane < w)
        return "its header gives an impossible size";
    // The library reckons a picture's bytes in an int, at 4 a pixel on a
    // true-colour screen; past that it fails, or wraps and writes past.
    if ((long)w * lines > INT_MAX / 4)
        return "its header gives a bigger picture than the game can load";

    size_t at = 128;
    for (int y = 0; y < lines; y++)
        for (long x = 0; x < (long)perplane * planes;) {
            if (at >= b.size())
                return cutoff;
            int c = b[at++];
            if (c >= 0xC0) {
                x += c & 0x3F;
                if (at++ >= b.size())
                    return cutoff;
            } else {
                x++;
            }
        }

    // A 256-colour picture ends in its palette: the decoder takes the first
    // byte 12 behind the picture for its mark and reads 768 bytes after it,
    // whether the file holds them or not.
    if (planes == 1) {
        while (at < b.size() && b[at] != 12)
            at++;
        if (b.size() - at < 769)
            return "its palette is missing or cut off";
    }
    return NULL;
}

// What would make the library refuse or misread a WAV file, or NULL. Its
// decoder allocates whatever length the header gives before it finds the
// file shorter, so the chunks are followed here up to the sound data, as
// the decoder follows them, and on past it, as the decoder reads on.
const char *wavproblem(const std::vector<unsigned char> &b)
{
    if (b.empty())
        return "it is empty";
    if (b.size() < 12 || memcmp(b.data(), "RIFF", 4) || memcmp(b.data() + 8, "WAVE", 4))
        return "it is not a WAV file";

    unsigned framebytes = 0; // of one sample in every channel; 0 until the format
    size_t at = 12;
    while (b.size() - at >= 8) {
        const unsigned char *chunk = b.data() + at;
        unsigned long size = le32(chunk + 4);
        at += 8;
        if (!memcmp(chunk, "fmt ", 4)) {
            if (size < 16 || b.size() - at < 16)
                break;
            const unsigned char *f = b.data() + at;
            int tag = le16(f), channels = le16(f + 2), bits = le16(f + 14);
            // The decoder keeps the rate in an int, so past 2^31 it is negative.
            unsigned long rate = le32(f + 4);
            if (tag != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate == 0 ||
                rate > INT_MAX)
                return "its sound is not 8- or 16-bit PCM in one or two channels at a rate above 0";
            framebytes = channels * bits / 8;
        } else if (!memcmp(chunk, "data", 4)) {
            if (!framebytes)
                return "its sound comes before its format";
            if (size < framebytes)
                return "it holds no sound";
            if (size > b.size() - at)
                return "it is cut off, or its header gives more sound than the file holds";
            // The decoder rounds a part sample up: it reads past the sound
            // or leaves the last byte unset.
            if (size % framebytes)
                return "its sound ends part way through a sample";
            return aftersound(b, at + size);
        }
        // The decoder skips a chunk's length exactly, without a pad byte.
        if (size > b.size() - at)
            break;
        at += size;
    }
    return "it is cut off before its sound";
}

namespace {

// What would make the library misread the chunks after a WAV file's sound,
// from at, or NULL. The decoder reads on to the end of the file and takes a
// format or sound there as it took the first, leaking the first sound; a
// length past 2^31 is negative to it and skips nothing.
const char *aftersound(const std::vector<unsigned char> &b, size_t at)
{
    while (b.size() - at >= 4) {
        const unsigned char *chunk = b.data() + at;
        if (!memcmp(chunk, "fmt ", 4) || !memcmp(chunk, "data", 4))
            return "a second sound or format follows its sound";
        at += 4;
        if (b.size() - at < 4)
            break;
        long length = (int32_t)le32(b.data() + at);
        at += 4;
        if (length > 0)
            at += std::min((size_t)length, b.size() - at);
    }
    return NULL;
}

unsigned le16(const unsigned char *p)
{
    return p[0] | p[1] << 8;
}

unsigned long le32(const unsigned char *p)
{
    return le16(p) | (unsigned long)le16(p + 2) << 16;
}

/* ------------------------------------------------------------------------ */
/* Reading                                                                  */
/* ------------------------------------------------------------------------ */

// A packfile over bytes in memory, so the library decodes what was checked.
int byteclose(void *)
{
    return 0;
}

// Note a read from at that wants more bytes than are left.
void ranout(bytereader *in)
{
    in->ranout = std::min(in->ranout, in->at);
}

int bytegetc(void *r)
{
    bytereader *in = (bytereader *)r;
    if (in->at < in->size)
        return in->data[in->at++];
    ranout(in);
    return EOF;
}

int byteungetc(int c, void *r)
{
    bytereader *in = (bytereader *)r;
    if (in->at == 0)
        return EOF;
    in->at--;
    return c;
}

long byteread(void *to, long n, void *r)
{
    bytereader *in = (bytereader *)r;
    size_t count = std::min((size_t)std::max(n, 0L), in->size - in->at);
    if (count < (size_t)std::max(n, 0L))
        ranout(in);
    memcpy(to, in->data + in->at, count);
    in->at += count;
    return (long)count;
}

int byteputc(int, void *)
{
    return EOF;
}

long bytewrite(const void *, long, void *)
{
    return 0;
}

int byteseek(void *r, int offset)
{
    bytereader *in = (bytereader *)r;
    if (offset < 0 || (size_t)offset > in->size - in->at) {
        ranout(in);
        return -1;
    }
    in->at += offset;
    return 0;
}

int byteeof(void *r)
{
    bytereader *in = (bytereader *)r;
    return in->at >= in->size;
}

int byteerror(void *)
{
    return 0;
}

const PACKFILE_VTABLE bytevtable = {byteclose, bytegetc,  byteungetc, byteread, byteputc,
                                    bytewrite, byteseek, byteeof,    byteerror};

// Check an asset's bytes and decode them; NULL, with the reason in *why,
// if they can't be used.
template <typename asset>
asset *frombytes(const std::vector<unsigned char> &bytes, const char *(*problem)(const std::vector<unsigned char> &),
                 asset *(*decode)(PACKFILE *, void *), void *with, const char **why, decoderead *read)
{
    if (read)
        *read = {false, decoderead::none};
    if ((*why = problem(bytes)))
        return NULL;
    bytereader reader = {bytes.data(), bytes.size(), 0, decoderead::none};
    PACKFILE *f = pack_fopen_vtable(&bytevtable, &reader);
    asset *loaded = f ? decode(f, with) : NULL;
    if (f)
        pack_fclose(f);
    if (read)
        *read = {true, reader.ranout};
    if (!loaded)
        *why = "the library could not read it";
    return loaded;
}

// Read a whole asset file into memory, or name why it can't be read.
bool readwhole(const char *file, std::vector<unsigned char> &bytes)
{
    betweensteps();
    errno = 0;
    PACKFILE *f = pack_fopen(file, F_READ);
    if (!f) {
        if (errno == ENOENT)
            missingasset(file);
        else
            badasset(file, errno ? strerror(errno) : "it could not be opened");
        return false;
    }
    unsigned char chunk[65536];
    long got;
    while ((got = pack_fread(chunk, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    bool failed = pack_ferror(f);
    pack_fclose(f);
    if (failed)
        badasset(file, "it could not be read");
    return !failed;
}

/* ------------------------------------------------------------------------ */
/* Messages                                                                 */
/* ------------------------------------------------------------------------ */

// The files tried since start-up that could not be used: those not there,
// and those there but unusable, each with why. Told once, all together.
std::string missing;
std::string unusable;

void missingasset(const char *file)
{
    missing += (missing.empty() ? "  not there: " : ", ") + std::string(file);
}

void badasset(const char *file, const char *problem)
{
    unusable += std::string("  ") + file + ": " + problem + "\n";
}

} // namespace

void shownotedassets()
{
    if (missing.empty() && unusable.empty())
        return;
    showassetproblems((missing.empty() ? "" : missing + "\n") + unusable);
    missing.clear();
    unusable.clear();
}

} // namespace fourtones
