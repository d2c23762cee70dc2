// Checks the generated images and tones as the game gets them: loaded by Allegro.
// Usage: test_assets RUN_DIR [gtest flags]; RUN_DIR holds images/ and sounds/.

#include <allegro.h>
#include <gtest/gtest.h>

#include "gamefiles.h"
#include "instructions.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <complex>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string rundir;

struct imagefile {
    const char *path;
    int w, h;
};
const imagefile imagefiles[] = {
    {gamefiles::instructions, 640, 480}, {gamefiles::red, 153, 82},
    {gamefiles::redh, 153, 82},          {gamefiles::green, 153, 82},
    {gamefiles::greenh, 153, 82},        {gamefiles::blue, 153, 82},
    {gamefiles::blueh, 153, 82},         {gamefiles::yellow, 153, 82},
    {gamefiles::yellowh, 153, 82},
};
const char *const soundfiles[] = {gamefiles::one, gamefiles::two, gamefiles::three,
                                  gamefiles::four};

struct buttonfile {
    const char *rest, *lit;
};
const buttonfile buttonfiles[] = {
    {gamefiles::red, gamefiles::redh},
    {gamefiles::green, gamefiles::greenh},
    {gamefiles::blue, gamefiles::blueh},
    {gamefiles::yellow, gamefiles::yellowh},
};

// Where the game draws over the instruction screen: its messages, and the lower left.
struct box {
    int x0, y0, x1, y1; // inclusive
};
const box keepclear[] = {{220, 96, 560, 112}, {0, 440, 319, 479}};

// ---- images -----------------------------------------------------------------

using bitmapptr = std::unique_ptr<BITMAP, decltype(&destroy_bitmap)>;

// Like the game's `pal`: every load fills it, and it is then the palette in
// force, through which an 8-bit image's pixels are read.
PALETTE pal;

bitmapptr loadimage(const std::string &rel, int depth = 32)
{
    set_color_depth(depth);
    bitmapptr b(load_bitmap((rundir + "/" + rel).c_str(), pal), &destroy_bitmap);
    select_palette(pal);
    return b;
}

// All nine images as the game has them at a screen depth: loaded in its order,
// so that at 8 bits they are all seen through the palette of the last one.
std::map<std::string, bitmapptr> loadlikethegame(int depth)
{
    std::map<std::string, bitmapptr> all;
    for (const imagefile &f : imagefiles)
        all.emplace(f.path, loadimage(f.path, depth));
    return all;
}

// Screen depths at which the images must look the same: truecolour, and an
// 8-bit desktop, where one palette serves them all.
constexpr int lookdepths[] = {32, 8};

struct colourf {
    double r, g, b;
};

colourf pixel(BITMAP *b, int x, int y)
{
    const int d = bitmap_color_depth(b), c = getpixel(b, x, y);
    return {double(getr_depth(d, c)), double(getg_depth(d, c)), double(getb_depth(d, c))};
}

double luma(colourf c)
{
    return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}

double meanluma(BITMAP *b)
{
    double sum = 0;
    for (int y = 0; y < b->h; ++y)
        for (int x = 0; x < b->w; ++x)
            sum += luma(pixel(b, x, y));
    return sum / (b->w * b->h);
}

colourf meancolour(BITMAP *b)
{
    colourf m{0, 0, 0};
    for (int y = 0; y < b->h; ++y)
        for (int x = 0; x < b->w; ++x) {
            const colourf c = pixel(b, x, y);
            m.r += c.r, m.g += c.g, m.b += c.b;
        }
    const double n = b->w * b->h;
    return {m.r / n, m.g / n, m.b / n};
}

double distance(colourf a, colourf b)
{
    return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) +
                     (a.b - b.b) * (a.b - b.b));
}

// The symbol as a colour-blind player sees it: pixels in the middle of the
// button whose brightness stands out from the face around them.
constexpr int midx0 = 20, midx1 = 132, midy0 = 12, midy1 = 69;

std::vector<bool> symbolmask(BITMAP *b)
{
    std::vector<double> l;
    for (int y = midy0; y <= midy1; ++y)
        for (int x = midx0; x <= midx1; ++x)
            l.push_back(luma(pixel(b, x, y)));
    std::vector<double> sorted = l;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double face = sorted[sorted.size() / 2];
    std::vector<bool> mask(l.size());
    for (size_t i = 0; i < l.size(); ++i)
        mask[i] = std::fabs(l[i] - face) > 24;
    return mask;
}

size_t count(const std::vector<bool> &m)
{
    return std::count(m.begin(), m.end(), true);
}

size_t countboth(const std::vector<bool> &a, const std::vector<bool> &b)
{
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] && b[i];
    return n;
}

// ---- sounds -------------------------------------------------------------------

using sampleptr = std::unique_ptr<SAMPLE, decltype(&destroy_sample)>;

sampleptr loadtone(const std::string &rel)
{
    return sampleptr(load_sample((rundir + "/" + rel).c_str()), &destroy_sample);
}

// Signed values; the library keeps 16-bit sample data unsigned.
std::vector<int> signedpcm(const SAMPLE *s)
{
    std::vector<int> v(s->len);
    const auto *d = static_cast<const uint16_t *>(s->data);
    for (unsigned long i = 0; i < s->len; ++i)
        v[i] = int(d[i]) - 32768;
    return v;
}

int peak(const std::vector<int> &v, size_t from, size_t to)
{
    int p = 0;
    for (size_t i = from; i < std::min(to, v.size()); ++i)
        p = std::max(p, std::abs(v[i]));
    return p;
}

// A generated 16-bit tone as signed samples; no samples if it can't be had.
struct tonedata {
    std::vector<int> pcm;
    int rate = 0;
    size_t ms = 0; // samples a millisecond
    int top = 0;   // its peak
};

tonedata tone16(const char *f)
{
    tonedata t;
    sampleptr s = loadtone(f);
    if (!s || s->bits != 16)
        return t;
    t.pcm = signedpcm(s.get());
    t.rate = s->freq;
    t.ms = s->freq / 1000;
    t.top = peak(t.pcm, 0, t.pcm.size());
    return t;
}

double dominanthz(const std::vector<int> &v, int rate)
{
    const size_t n = 16384;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n && i < v.size(); ++i)
        a[i] = v[i] * (0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1)));
    for (size_t i = 1, j = 0; i < n; ++i) { // iterative radix-2 FFT
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * M_PI / len);
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1;
            for (size_t k = 0; k < len / 2; ++k, wk *= w) {
                const auto u = a[i + k], t = a[i + k + len / 2] * wk;
                a[i + k] = u + t, a[i + k + len / 2] = u - t;
            }
        }
    }
    size_t best = 1;
    for (size_t k = 1; k < n / 2; ++k)
        if (std::abs(a[k]) > std::abs(a[best]))
            best = k;
    return double(best) * rate / n;
}

// ---- tests ----------------------------------------------------------------------

TEST(Images, LoadAtTheirSizeAtEveryScreenDepth)
{
    for (int depth : {8, 15, 16, 24, 32})
        for (const imagefile &f : imagefiles) {
            SCOPED_TRACE(std::string(f.path) + " at depth " + std::to_string(depth));
            bitmapptr b = loadimage(f.path, depth);
            ASSERT_TRUE(b) << "cannot load " << rundir << "/" << f.path;
            EXPECT_EQ(b->w, f.w);
            EXPECT_EQ(b->h, f.h);
            EXPECT_EQ(bitmap_color_depth(b.get()), depth);
        }
}

// The game loads every image into its one `pal`, so at an 8-bit desktop all
// nine are shown through whichever palette came last: they must all carry the
// same one, in which the game's own white text on black is exact.
TEST(Images, AllCarryOneSharedPalette)
{
    std::vector<unsigned char> first;
    for (const imagefile &f : imagefiles) {
        SCOPED_TRACE(f.path);
        PACKFILE *pf = pack_fopen((rundir + "/" + f.path).c_str(), F_READ);
        ASSERT_TRUE(pf);
        std::vector<unsigned char> bytes;
        for (int c; (c = pack_getc(pf)) != EOF;)
            bytes.push_back(static_cast<unsigned char>(c));
        pack_fclose(pf);
        ASSERT_GT(bytes.size(), 128u + 769u);
        EXPECT_EQ(bytes[3], 8) << "bits per pixel and plane";
        EXPECT_EQ(bytes[65], 1) << "planes: not a 256-colour image";
        ASSERT_EQ(bytes[bytes.size() - 769], 12) << "no 256-colour palette at the end";
        const std::vector<unsigned char> palette(bytes.end() - 768, bytes.end());
        if (first.empty())
            first = palette;
        EXPECT_TRUE(palette == first) << "palette differs from " << imagefiles[0].path << "'s";
    }
    loadlikethegame(8);
    for (int v : {0, 255}) {
        const int c = makecol8(v, v, v);
        EXPECT_EQ(getr8(c), v);
        EXPECT_EQ(getg8(c), v);
        EXPECT_EQ(getb8(c), v);
    }
}

// With the palette shared, an 8-bit screen shows every pixel in the very colour
// the image has at 32 bits; with one palette each, most images come out garbled.
TEST(Images, EightBitDesktopShowsTheTruecolourPicture)
{
    const auto full = loadlikethegame(32), eight = loadlikethegame(8);
    for (const imagefile &f : imagefiles) {
        SCOPED_TRACE(f.path);
        BITMAP *a = full.at(f.path).get(), *b = eight.at(f.path).get();
        ASSERT_TRUE(a && b);
        double worst = 0;
        for (int y = 0; y < a->h; ++y)
            for (int x = 0; x < a->w; ++x) {
                const colourf p = pixel(a, x, y), q = pixel(b, x, y);
                worst = std::max(
                    {worst, std::fabs(p.r - q.r), std::fabs(p.g - q.g), std::fabs(p.b - q.b)});
            }
        EXPECT_EQ(worst, 0) << "levels apart in one channel";
    }
}

TEST(Buttons, LitImageIsClearlyBrighter)
{
    for (int depth : lookdepths) {
        const auto all = loadlikethegame(depth);
        for (const buttonfile &btn : buttonfiles) {
            SCOPED_TRACE(std::string(btn.lit) + " at depth " + std::to_string(depth));
            BITMAP *rest = all.at(btn.rest).get(), *lit = all.at(btn.lit).get();
            ASSERT_TRUE(rest && lit);
            EXPECT_GE(meanluma(lit), 1.3 * meanluma(rest));
        }
    }
}

TEST(Buttons, SymbolShowsWhetherLitOrNot)
{
    for (const buttonfile &btn : buttonfiles) {
        SCOPED_TRACE(btn.rest);
        bitmapptr rest = loadimage(btn.rest), lit = loadimage(btn.lit);
        ASSERT_TRUE(rest && lit);
        const auto r = symbolmask(rest.get()), l = symbolmask(lit.get());
        EXPECT_GT(count(r), r.size() / 20) << "no symbol on the resting button";
        EXPECT_LT(count(r), r.size() / 2);
        EXPECT_GE(countboth(r, l), 0.9 * count(r))
            << "the lit button lacks the resting button's symbol";
    }
}

TEST(Buttons, EachDiffersFromTheOthersInColourAndSymbol)
{
    for (int depth : lookdepths) {
        const auto all = loadlikethegame(depth);
        std::vector<BITMAP *> rest, lit;
        for (const buttonfile &btn : buttonfiles) {
            rest.push_back(all.at(btn.rest).get());
            lit.push_back(all.at(btn.lit).get());
            ASSERT_TRUE(rest.back() && lit.back()) << btn.rest;
        }
        for (size_t i = 0; i < rest.size(); ++i)
            for (size_t j = i + 1; j < rest.size(); ++j) {
                SCOPED_TRACE(std::string(buttonfiles[i].rest) + " and " + buttonfiles[j].rest +
                             " at depth " + std::to_string(depth));
                EXPECT_GT(distance(meancolour(rest[i]), meancolour(rest[j])), 40);
                EXPECT_GT(distance(meancolour(lit[i]), meancolour(lit[j])), 40);
                for (auto *set : {&rest, &lit}) {
                    const auto a = symbolmask((*set)[i]), b = symbolmask((*set)[j]);
                    const size_t both = countboth(a, b), either = count(a) + count(b) - both;
                    // One symbol drawn on both buttons differs by under 0.05; circle against
                    // diamond by about 0.16.
                    EXPECT_GT(double(either - both) / either, 0.1) << "symbols look alike";
                }
            }
    }
}

// Each text row of the picture, read back in the 8x8 font at its style's size: the
// letters' pixels in the style's colour (the title's in light tints), the drop shadow
// and the space between the letters dark. A line drawn elsewhere, clipped, at another
// size or with other words fails.
TEST(Instructions, TextRowsSayWhatTheAssetMakerSays)
{
    bitmapptr b = loadimage("images/instructions.pcx");
    ASSERT_TRUE(b);
    for (const textline &line : instructionlines) {
        SCOPED_TRACE(line.text);
        const stylelook look = lookof(line.style);
        const int cols = text_length(font, line.text), rows = text_height(font);
        const int x0 = line.x == centre ? (b->w - cols * look.scale) / 2 : line.x;
        BITMAP *letters = create_bitmap(cols, rows);
        clear_to_color(letters, 0);
        textout_ex(letters, font, line.text, 0, 0, makecol(255, 255, 255), 0);
        auto inked = [&](int i, int j) {
            return i >= 0 && j >= 0 && i < cols * look.scale && j < rows * look.scale &&
                   getpixel(letters, i / look.scale, j / look.scale) != 0;
        };
        const colourf want = {double(look.colour.r), double(look.colour.g), double(look.colour.b)};
        int wrong = 0, firstx = -1, firsty = -1;
        for (int j = 0; j < rows * look.scale + look.shadow; ++j)
            for (int i = 0; i < cols * look.scale + look.shadow; ++i) {
                const colourf p = pixel(b.get(), x0 + i, line.y + j);
                bool right;
                if (inked(i, j))
                    right = line.style == textstyle::title ? luma(p) > 120 : distance(p, want) < 12;
                else
                    right = luma(p) < 60; // the shadow, or the background between letters
                if (!right && wrong++ == 0)
                    firstx = x0 + i, firsty = line.y + j;
            }
        destroy_bitmap(letters);
        EXPECT_EQ(wrong, 0) << "pixels off the text, the first at " << firstx << "," << firsty;
    }
    // The picture tells truly when a game is lost: only once the whole sequence is in.
    std::string body;
    for (const textline &line : instructionlines)
        body += std::string(line.text) + " ";
    EXPECT_NE(body.find("Enter the whole sequence; if any colour was wrong, the game ends."),
              std::string::npos);
}

TEST(Instructions, LightTextOnDarkAwayFromTheGamesAreas)
{
    bitmapptr b = loadimage("images/instructions.pcx");
    ASSERT_TRUE(b);
    EXPECT_LT(meanluma(b.get()), 60) << "background not dark";
    size_t light = 0;
    for (int y = 0; y < b->h; ++y)
        for (int x = 0; x < b->w; ++x)
            light += luma(pixel(b.get(), x, y)) > 200;
    EXPECT_GT(light, size_t(b->w * b->h / 50)) << "hardly any light text";
    for (const box &a : keepclear)
        for (int y = a.y0; y <= a.y1; ++y)
            for (int x = a.x0; x <= a.x1; ++x)
                ASSERT_LT(luma(pixel(b.get(), x, y)), 100)
                    << "something drawn at " << x << "," << y;
}

TEST(Tones, SixteenBitMonoLongerThanASecondNotClipped)
{
    for (const char *f : soundfiles) {
        SCOPED_TRACE(f);
        sampleptr s = loadtone(f);
        ASSERT_TRUE(s) << "cannot load " << rundir << "/" << f;
        EXPECT_EQ(s->bits, 16);
        EXPECT_FALSE(s->stereo);
        EXPECT_GT(double(s->len) / s->freq, 1.0);
        if (s->bits != 16)
            continue;
        const int p = peak(signedpcm(s.get()), 0, s->len);
        EXPECT_GT(p, 0.5 * 32767);
        EXPECT_LT(p, 0.95 * 32767);
    }
}

TEST(Tones, DistinctNotes)
{
    std::vector<double> hz;
    for (const char *f : soundfiles) {
        const tonedata t = tone16(f);
        ASSERT_FALSE(t.pcm.empty()) << f;
        hz.push_back(dominanthz(t.pcm, t.rate));
        EXPECT_GT(hz.back(), 200) << f;
        EXPECT_LT(hz.back(), 2000) << f;
    }
    for (size_t i = 0; i < hz.size(); ++i)
        for (size_t j = i + 1; j < hz.size(); ++j)
            EXPECT_GT(std::max(hz[i], hz[j]) / std::min(hz[i], hz[j]), 1.04) // nearly a semitone
                << soundfiles[i] << " " << hz[i] << " Hz, " << soundfiles[j] << " " << hz[j]
                << " Hz";
}

TEST(Tones, NoClickAtEitherEnd)
{
    for (const char *f : soundfiles) {
        SCOPED_TRACE(f);
        const tonedata t = tone16(f);
        ASSERT_FALSE(t.pcm.empty());
        const auto &v = t.pcm;
        const size_t ms = t.ms;
        const int top = t.top;
        EXPECT_LE(std::abs(v.front()), 100);
        EXPECT_LT(peak(v, 0, ms), 0.25 * top) << "starts at once";
        EXPECT_LE(std::abs(v.back()), 8);
        EXPECT_LT(peak(v, v.size() - 10 * ms, v.size()), 0.01 * top) << "stops abruptly";
    }
}

// A press lets its tone ring 500 ms before cutting it: by then the tone must be
// soft enough that the cut makes no click, yet still there to be heard.
TEST(Tones, QuietButSoundingWhenAPressCutsIt)
{
    for (const char *f : soundfiles) {
        SCOPED_TRACE(f);
        const tonedata t = tone16(f);
        ASSERT_FALSE(t.pcm.empty());
        const double at500 = peak(t.pcm, 495 * t.ms, 505 * t.ms);
        EXPECT_GT(at500, 300);
        const double db = 20 * std::log10(at500 / t.top);
        EXPECT_LT(db, -26);
        EXPECT_GT(db, -40);
    }
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s RUN_DIR [gtest flags]\n", argv[0]);
        return 2;
    }
    rundir = argv[1];
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "cannot start Allegro: %s\n", allegro_error);
        return 1;
    }
    return RUN_ALL_TESTS();
}
