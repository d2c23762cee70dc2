// mkseeds ASSETDIR OUTDIR: the fuzz targets' seed corpus, written to
// OUTDIR/image/ and OUTDIR/tone/. It takes every picture and tone the asset
// generator wrote into ASSETDIR, a small cut-out of each (small inputs run
// fastest), and each of them with every row of the damaged-asset table of
// its kind applied (but those over a megabyte).
#include "damage.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A 16x8 piece from the middle of an 8-bit picture, with its palette, and
// the same piece at 24 bits; empty if the picture does not load.
std::vector<bytes> cutouts(const fs::path &file, const fs::path &scratch)
{
    PALETTE pal;
    set_color_depth(8);
    BITMAP *whole = load_pcx(file.c_str(), pal);
    if (!whole)
        return {};
    std::vector<bytes> out;
    for (int depth : {8, 24}) {
        BITMAP *piece = create_bitmap_ex(depth, 16, 8);
        select_palette(pal);
        blit(whole, piece, whole->w / 2 - 8, whole->h / 2 - 4, 0, 0, 16, 8);
        save_pcx(scratch.c_str(), piece, pal);
        destroy_bitmap(piece);
        out.push_back(readfile(scratch));
    }
    destroy_bitmap(whole);
    fs::remove(scratch);
    return out;
}

// The first 128 samples of a tone as the generator writes it (16-bit mono,
// a 44-byte header).
bytes shorttone(const bytes &whole)
{
    if (whole.size() < 44 + 256)
        return whole;
    bytes out = whole.substr(0, 44 + 256);
    put32(out, 40, 256);
    put32(out, 4, out.size() - 8);
    return out;
}

// Larger inputs slow every run of the fuzzer that mutates them.
const size_t largest = 1 << 20;

// Write a seed and each damaged form of it that is not too large.
void seeds(const bytes &good, bool image, const fs::path &dir, const std::string &name)
{
    writefile(dir / (name + (image ? ".pcx" : ".wav")), good);
    size_t row = 0;
    for (const damage &d : damages) {
        row++;
        bytes bad = good;
        if ((image ? d.image : d.tone) && d.apply(bad, row) && bad.size() <= largest)
            writefile(dir / (name + "-" + std::to_string(row) + (image ? ".pcx" : ".wav")), bad);
    }
}

} // namespace

// Write the corpus; 1 if the library or the asset files are not there.
int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s ASSETDIR OUTDIR\n", argv[0]);
        return 2;
    }
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        fprintf(stderr, "mkseeds: the library would not start: %s\n", allegro_error);
        return 1;
    }
    fs::path assets = argv[1], out = argv[2];
    fs::create_directories(out / "image");
    fs::create_directories(out / "tone");
    int files = 0;
    for (const char *kind : {"images", "sounds"})
        for (const fs::directory_entry &e : fs::directory_iterator(assets / kind)) {
            bool image = e.path().extension() == ".pcx";
            std::string name = e.path().stem();
            bytes good = readfile(e.path());
            fs::path dir = out / (image ? "image" : "tone");
            seeds(good, image, dir, name);
            if (image) {
                std::vector<bytes> pieces = cutouts(e.path(), dir / "scratch.pcx");
                for (size_t i = 0; i < pieces.size(); i++)
                    seeds(pieces[i], true, dir, name + (i ? "-piece24" : "-piece8"));
            } else {
                seeds(shorttone(good), false, dir, name + "-short");
            }
            files++;
        }
    if (files != 13) {
        fprintf(stderr, "mkseeds: found %d of the 13 asset files in %s\n", files, argv[1]);
        return 1;
    }
    return 0;
}
