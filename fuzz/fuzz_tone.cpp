// Fuzz target: the bytes of one tone file through the game's own path, the
// check and then the library's decoder over the checked bytes, then the
// tone freed as the game frees it. Bytes that pass the check must decode to
// a tone of at least one sample at a positive rate whose sound is bytes of
// the file, read before any read ran past the end, with no allocation out
// of proportion to the tone.
#include "assets.h"
#include "watch.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Once, before the first input.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzwatch::startlibrary();
    return 0;
}

namespace {

// The tone's sound as the file holds it: the decoder keeps 16-bit samples
// unsigned, the file has them signed, little-endian.
std::vector<unsigned char> asinfile(const SAMPLE *tone)
{
    size_t values = (size_t)tone->len * (tone->stereo ? 2 : 1);
    std::vector<unsigned char> out;
    if (tone->bits == 8) {
        const unsigned char *p = (const unsigned char *)tone->data;
        out.assign(p, p + values);
        return out;
    }
    const unsigned short *p = (const unsigned short *)tone->data;
    for (size_t i = 0; i < values; i++) {
        unsigned v = p[i] ^ 0x8000;
        out.push_back(v & 0xff);
        out.push_back(v >> 8);
    }
    return out;
}

} // namespace

// One input: the bytes of a tone file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<unsigned char> bytes(data, data + size);
    const char *why = nullptr;
    fourtones::decoderead read;
    fuzzwatch::start();
    SAMPLE *tone = fourtones::tonefrombytes(bytes, &why, &read);
    size_t allocated = fuzzwatch::allocated();
    if (!tone) {
        if (read.checked)
            fuzzwatch::finding("the decoder failed on bytes that passed the check");
        return 0;
    }
    if (tone->len < 1 || tone->freq <= 0 || (tone->bits != 8 && tone->bits != 16))
        fuzzwatch::finding("the tone came as %lu samples of %d bits at %d Hz", tone->len, tone->bits, tone->freq);
    std::vector<unsigned char> sound = asinfile(tone);
    const void *at = memmem(data, size, sound.data(), sound.size());
    if (!at)
        fuzzwatch::finding("the tone's %zu bytes of sound are not bytes of the file", sound.size());
    size_t end = (const uint8_t *)at - data + sound.size();
    if (read.ranout != fourtones::decoderead::none && read.ranout < end)
        fuzzwatch::finding("the decoder read past the end of the file, from byte %zu of %zu", read.ranout, size);
    if (allocated > 2 * sound.size() + 65536)
        fuzzwatch::finding("decoding a tone of %zu bytes allocated %zu bytes", sound.size(), allocated);
    destroy_sample(tone);
    return 0;
}
