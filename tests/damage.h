// The damaged-asset table: the kinds of damage a picture or tone file is
// tried with, each with the one line the game must say about it. The
// robustness suite plays the game with every row on every file of its kind;
// the fuzz targets' seed corpus is the generated files with every row
// applied. Needs the library started (smallpcx draws with it). Included once
// by each executable that uses it.
#ifndef FOURTONES_DAMAGE_H
#define FOURTONES_DAMAGE_H

#include <allegro.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>

namespace {

using bytes = std::string;

// A whole file's bytes; empty if it can't be read.
bytes readfile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Write bytes as a whole file, replacing it.
void writefile(const std::string &path, const bytes &data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), data.size());
}

// Little-endian numbers in a file's bytes.
void put16(bytes &b, size_t at, unsigned v)
{
    b[at] = char(v & 0xff);
    b[at + 1] = char(v >> 8 & 0xff);
}

unsigned get16(const bytes &b, size_t at) { return (unsigned char)b[at] | (unsigned char)b[at + 1] << 8; }

void put32(bytes &b, size_t at, unsigned long v)
{
    put16(b, at, v & 0xffff);
    put16(b, at + 2, v >> 16 & 0xffff);
}

// A whole, valid 2x2 PNG image.
const unsigned char png[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xfd, 0xd4, 0x9a, 0x73, 0x00, 0x00, 0x00, 0x12, 0x49,
    0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0xf8, 0xcf, 0x00, 0x04, 0xff, 0x41, 0xe8, 0xff, 0xff, 0xff, 0x00, 0x1f, 0xee,
    0x05, 0xfb, 0x97, 0xae, 0x1c, 0x51, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
};

// n bytes of noise, the same for the same seed.
bytes randombytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    bytes b(n, '\0');
    for (char &c : b)
        c = char(gen() & 0xff);
    return b;
}

// The 16-bit mono sound of a WAV file as the game's tools write it (a
// 44-byte header), rewritten with another sample size or channel count.
bytes rewav(const bytes &good, int bits, int channels)
{
    size_t frames = (good.size() - 44) / 2;
    bytes out = good.substr(0, 44);
    put16(out, 22, channels);
    put32(out, 28, 44100ul * channels * bits / 8);
    put16(out, 32, channels * bits / 8);
    put16(out, 34, bits);
    for (size_t i = 0; i < frames; i++) {
        int s = int16_t((unsigned char)good[44 + 2 * i] | (unsigned char)good[45 + 2 * i] << 8);
        for (int c = 0; c < channels; c++) {
            if (bits == 8) {
                out += char((s >> 8) + 128);
            } else {
                out += good[44 + 2 * i];
                out += good[45 + 2 * i];
            }
        }
    }
    put32(out, 40, out.size() - 44);
    put32(out, 4, out.size() - 8);
    return out;
}

// A 40x30 image of the library's own making, as a PCX file's bytes.
bytes smallpcx()
{
    BITMAP *small = create_bitmap_ex(24, 40, 30);
    clear_to_color(small, makecol_depth(24, 200, 10, 10));
    PALETTE p;
    get_palette(p);
    char name[] = "/tmp/fourtones-small-XXXXXX";
    int fd = mkstemp(name);
    close(fd);
    save_pcx(name, small, p);
    destroy_bitmap(small);
    bytes b = readfile(name);
    unlink(name);
    return b;
}

// A 32768x16384 picture that the file holds whole, in runs of one colour:
// 2^29 pixels, which at 4 bytes a pixel overflow the library's int for a
// picture's size. Built on the good file's header, with a black palette.
bytes hugepcx(const bytes &good)
{
    bytes b = good.substr(0, 128);
    put16(b, 4, 0), put16(b, 6, 0), put16(b, 8, 32767), put16(b, 10, 16383), put16(b, 66, 32768);
    b[65] = 1;
    bytes line;
    for (int left = 32768; left > 0; left -= 63)
        line += {char(0xC0 | std::min(left, 63)), 0};
    b.reserve(128 + line.size() * 16384 + 769);
    for (int y = 0; y < 16384; y++)
        b += line;
    return b + char(12) + bytes(768, '\0');
}

// A chunk of a RIFF file: its name, the length its header gives, and what
// it holds.
bytes chunk(const char *name, unsigned long length, const bytes &body = bytes())
{
    bytes b = bytes(name, 4) + bytes(4, '\0') + body;
    put32(b, 4, length);
    return b;
}

// A WAV file made field by field: PCM in the given channels, bits and rate,
// a data chunk whose header gives length with sound behind it, then after.
bytes wavfile(int channels, int bits, unsigned long rate, unsigned long length, const bytes &sound,
              const bytes &after = bytes())
{
    bytes format(16, '\0');
    put16(format, 0, 1);
    put16(format, 2, channels);
    put32(format, 4, rate);
    put32(format, 8, rate * channels * bits / 8);
    put16(format, 12, channels * bits / 8);
    put16(format, 14, bits);
    bytes b = "RIFF" + bytes(4, '\0') + "WAVE" + chunk("fmt ", 16, format) + chunk("data", length, sound) + after;
    put32(b, 4, b.size() - 8);
    return b;
}

// A file of its own in place of the good one.
std::function<bool(bytes &, size_t)> becomes(const bytes &file)
{
    return [file](bytes &b, size_t) {
        b = file;
        return true;
    };
}

// How a file is damaged; `apply` turns the good file's bytes into the bad
// ones, or gives nothing to leave no file at all.
struct damage {
    const char *what;
    bool image, tone;            // which kind of file it is tried on
    std::function<bool(bytes &, size_t seed)> apply;
    const char *expected;        // what the message says of the file; nullptr: the file is fine
};

const damage damages[] = {
    {"missing", true, true, [](bytes &, size_t) { return false; }, "not there"},
    {"empty", true, true, [](bytes &b, size_t) { b.clear(); return true; }, ": it is empty"},
    {"cut off half way", true, false, [](bytes &b, size_t) { b.resize(b.size() / 2); return true; },
     ": it is cut off, or its header gives a bigger picture than the file holds"},
    {"cut off half way", false, true, [](bytes &b, size_t) { b.resize(b.size() / 2); return true; },
     ": it is cut off, or its header gives more sound than the file holds"},
    {"cut off by a few bytes", true, false, [](bytes &b, size_t) { b.resize(b.size() - 3); return true; },
     ": its palette is missing or cut off"},
    {"cut off by a few bytes", false, true, [](bytes &b, size_t) { b.resize(b.size() - 3); return true; },
     ": it is cut off, or its header gives more sound than the file holds"},
    {"cut off after the header", true, false, [](bytes &b, size_t) { b.resize(128); return true; },
     ": it is cut off, or its header gives a bigger picture than the file holds"},
    {"random bytes", true, false, [](bytes &b, size_t s) { b = randombytes(b.size(), s); return true; },
     ": it is not a PCX image"},
    {"random bytes", false, true, [](bytes &b, size_t s) { b = randombytes(b.size(), s); return true; },
     ": it is not a WAV file"},
    {"a PNG under the name", true, true, [](bytes &b, size_t) { b.assign((const char *)png, sizeof png); return true; },
     ": it is not a "},
    // A header of garbage sizes: 16000x16000 made the library allocate 1.7 GB
    // and fill it for seconds.
    {"a header of huge sizes", true, false,
     [](bytes &b, size_t) { put16(b, 8, 15999), put16(b, 10, 15999), put16(b, 66, 16000); return true; },
     ": it is cut off, or its header gives a bigger picture than the file holds"},
    {"a corner past the far corner", true, false,
     [](bytes &b, size_t) {
         put16(b, 4, get16(b, 8) + 10), put16(b, 6, get16(b, 10) + 10);
         return true;
     },
     ": its header gives an impossible size"},
    {"lines shorter than the picture", true, false, [](bytes &b, size_t) { put16(b, 66, 10); return true; },
     ": its header gives an impossible size"},
    {"a header that lies about the length", false, true,
     [](bytes &b, size_t) { put32(b, 40, 2 * b.size()); return true; },
     ": it is cut off, or its header gives more sound than the file holds"},
    {"a header that claims 2 GB", false, true, [](bytes &b, size_t) { put32(b, 40, 0x7ffffff0); return true; },
     ": it is cut off, or its header gives more sound than the file holds"},
    {"no sound in it", false, true, [](bytes &b, size_t) { put32(b, 40, 0); b.resize(44); return true; },
     ": it holds no sound"},
    {"float samples", false, true, [](bytes &b, size_t) { put16(b, 20, 3); return true; },
     ": its sound is not 8- or 16-bit PCM"},
    // The library loads this one, and the tone never moves when played.
    {"a rate of 0", false, true, [](bytes &b, size_t) { put32(b, 24, 0); return true; },
     ": its sound is not 8- or 16-bit PCM in one or two channels at a rate above 0"},
    // What the library plays as it is: no line.
    {"8-bit samples", false, true, [](bytes &b, size_t) { b = rewav(b, 8, 1); return true; }, nullptr},
    {"stereo", false, true, [](bytes &b, size_t) { b = rewav(b, 16, 2); return true; }, nullptr},
    {"a RIFF size that lies", false, true, [](bytes &b, size_t) { put32(b, 4, 12345678); return true; }, nullptr},
    {"another size of picture", true, false, [](bytes &b, size_t) { b = smallpcx(); return true; }, nullptr},
    // 17 MB that the library took for a picture of no bytes: it allocated
    // the 512 MB of the 8-bit one and failed; with twice the lines it wraps
    // to a small picture and writes past it.
    {"a picture too big for the library", true, false, [](bytes &b, size_t) { b = hugepcx(b); return true; },
     ": its header gives a bigger picture than the game can load"},
    // Found by fuzzing. Less than a sample made a tone of no samples; a
    // sound that ends inside a sample was read past its end, or left the
    // last byte of an 8-bit stereo one unset.
    {"a sound shorter than one sample", false, true, becomes(wavfile(2, 16, 22050, 1, bytes(1, '\0'))),
     ": it holds no sound"},
    {"a sound ending inside a sample", false, true, becomes(wavfile(2, 16, 22050, 7, bytes(7, '\0'))),
     ": its sound ends part way through a sample"},
    {"8-bit stereo sound of an odd length", false, true, becomes(wavfile(2, 8, 22050, 11, bytes(11, '\x80'))),
     ": its sound ends part way through a sample"},
    // The library takes a rate past 2^31 Hz for a negative one.
    {"a rate past 2 GHz", false, true, becomes(wavfile(2, 16, 0xffff5622ul, 8, bytes(8, '\0'))),
     ": its sound is not 8- or 16-bit PCM in one or two channels at a rate above 0"},
    // The library reads on after the sound: a second one replaced the first,
    // which leaked, or asked for more memory than there is.
    {"a second sound after the first", false, true,
     becomes(wavfile(1, 16, 22050, 2, bytes(2, '\0'), chunk("data", 2, bytes(2, '\0')))),
     ": a second sound or format follows its sound"},
    {"a second sound of a negative length", false, true,
     becomes(wavfile(2, 16, 22050, 100, bytes(100, '\0'), chunk("data", 0xfba5fba5ul))),
     ": a second sound or format follows its sound"},
    // Its length, 2^31, overflowed the int the library counts it down in.
    {"a format of a negative length after the sound", false, true,
     becomes(wavfile(1, 8, 22050, 128, bytes(128, '\x80'), chunk("fmt ", 0x80000000ul, bytes(16, '\1')))),
     ": a second sound or format follows its sound"},
};

} // namespace

#endif
