// Fuzz target: the bytes of one picture file through the game's own path,
// the check and then the library's decoder over the checked bytes, then
// the picture freed as the game frees it. Bytes that pass the check must
// decode to a picture in the screen's format (32 bits, or the depth
// FOURTONES_FUZZ_DEPTH gives) without a read past the end of the file or an
// allocation out of proportion to the picture.
#include "assets.h"
#include "watch.h"

#include <cstdint>
#include <vector>

// Once, before the first input.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzwatch::startlibrary();
    return 0;
}

// One input: the bytes of a picture file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<unsigned char> bytes(data, data + size);
    PALETTE pal;
    const char *why = nullptr;
    fourtones::decoderead read;
    fuzzwatch::start();
    BITMAP *image = fourtones::imagefrombytes(bytes, pal, &why, &read);
    size_t allocated = fuzzwatch::allocated();
    if (!image) {
        if (read.checked)
            fuzzwatch::finding("the decoder failed on bytes that passed the check");
        return 0;
    }
    if (read.ranout != fourtones::decoderead::none)
        fuzzwatch::finding("the decoder read past the end of the file, from byte %zu of %zu", read.ranout, size);
    if (bitmap_color_depth(image) != fuzzwatch::depth())
        fuzzwatch::finding("the picture came at %d bits, not the screen's %d", bitmap_color_depth(image),
                           fuzzwatch::depth());
    // The decoder makes the picture at the file's depth, then converts it.
    size_t picture = (size_t)image->w * image->h * 4 + image->h * sizeof(void *);
    if (allocated > 2 * picture + 65536)
        fuzzwatch::finding("decoding a %dx%d picture allocated %zu bytes", image->w, image->h, allocated);
    destroy_bitmap(image);
    return 0;
}
