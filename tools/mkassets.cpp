// mkassets OUTDIR: draws the game's button images and instruction screen and
// synthesises its four tones, writing them into OUTDIR under the names of
// data/gamefiles.txt (images/*.pcx, sounds/*.wav). Everything a player sees or
// hears is set in the tables just below and in instructions.h.

#include <allegro.h>
#include <sndfile.h>

#include "gamefiles.h"
#include "instructions.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace {

enum class symbolshape { circle, triangle, square, diamond };

struct buttonlook {
    const char *image, *litimage, *sound; // the files, relative to the game folder
    rgb rest;           // resting shade: dark and muted
    rgb lit;            // lit shade: bright, near-saturated (a white glow is added)
    symbolshape symbol; // drawn in both images so the buttons differ without colour
    double notehz;
};

// One row per button, in board order: top-left, top-right, bottom-left, bottom-right.
// The notes form a C major chord, so any sequence sounds consonant.
const buttonlook buttonlooks[] = {
    {gamefiles::red, gamefiles::redh, gamefiles::one, {138, 30, 30}, {255, 72, 60},
     symbolshape::circle, 523.25}, // C5
    {gamefiles::green, gamefiles::greenh, gamefiles::two, {26, 108, 44}, {70, 240, 104},
     symbolshape::triangle, 659.25}, // E5
    {gamefiles::blue, gamefiles::blueh, gamefiles::three, {32, 54, 146}, {84, 156, 255},
     symbolshape::square, 783.99}, // G5
    {gamefiles::yellow, gamefiles::yellowh, gamefiles::four, {150, 124, 22}, {255, 232, 64},
     symbolshape::diamond, 1046.5}, // C6
};
constexpr int buttoncount = 4; // the board is 2x2
static_assert(sizeof buttonlooks / sizeof buttonlooks[0] == buttoncount,
              "one row per button on the board");

// ---- Button drawing ---------------------------------------------------------
constexpr int buttonw = 153, buttonh = 82;
constexpr int supersample = 4;    // buttons are drawn 4x larger and averaged down for smooth edges
constexpr double borderwidth = 2; // dark edge, so tiles that touch on the board read as separate
constexpr rgb bordercolour = {16, 16, 20};
constexpr double glowwidth = 9;   // of the white glow inside a lit button's border
constexpr double symbolarea = 1500; // pixels every symbol covers, about, whatever its shape
constexpr double symboledge = 2;  // dark rim round a lit (white) symbol so it shows on yellow too
constexpr double restsymbolshade = 0.45; // resting symbol: the resting shade darkened to this

// ---- Instruction screen -----------------------------------------------------
constexpr int screenw = 640, screenh = 480;
constexpr rgb backtop = {22, 26, 54}, backbottom = {6, 8, 20};

// A small picture of the board: the four buttons at half size, one of them lit.
constexpr int previewx = 448, previewy = 340;
constexpr int previewlit = 1;

struct box {
    int x0, y0, x1, y1; // inclusive
};
// The game prints its messages over the instruction screen here, and keeps the
// lower left for itself; nothing is drawn in these areas.
const box keepclear[] = {{220, 96, 560, 112}, {0, 440, 319, 479}};

// ---- Shared palette -------------------------------------------------------------
// At an 8-bit desktop the game shows every image through one palette, the one
// it loaded last, so all nine images are written with the same 256 colours,
// chosen here for all of them together.
constexpr int palettetolerance = 4; // most levels (of 255) a pixel's channel may move to fit in
// The game's own text and background: makecol must find them exactly at 8 bits.
constexpr rgb exactcolours[] = {{0, 0, 0}, {255, 255, 255}};

// ---- Tones --------------------------------------------------------------------
constexpr int tonerate = 22050;    // Hz; the highest overtone (4x C6) is far below half of it
constexpr double tonelength = 1.3; // s; longer than the longest time the game lets a tone ring
constexpr double attack = 0.005;   // s, raised-cosine rise: no click at the start
// dB below the start of the decay at 500 ms: soft, yet still there when a press cuts it.
constexpr double levelat500 = -33;
constexpr double fadeout = 0.2;   // s, raised-cosine fall to exactly zero at the end
constexpr double peaklevel = 0.7; // of full scale

struct harmonic {
    double multiple; // of the note's frequency
    double level;    // relative to the fundamental
    double decay;    // dies this many times faster than the fundamental
};
// A few soft overtones that fade first, like a struck bar.
const harmonic harmonics[] = {{1, 1.0, 1}, {2, 0.28, 2}, {3, 0.10, 3}, {4, 0.06, 4}};

// -------------------------------------------------------------------------------

int colour(rgb c)
{
    return makecol(c.r, c.g, c.b);
}

// t = 0 gives a, 1 gives b.
rgb mix(rgb a, rgb b, double t)
{
    auto m = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

rgb shade(rgb c, double k)
{
    auto s = [k](int x) { return std::clamp(static_cast<int>(std::lround(x * k)), 0, 255); };
    return {s(c.r), s(c.g), s(c.b)};
}

constexpr rgb white = {255, 255, 255};

// Averages each block of the source into one pixel of a new bitmap.
BITMAP *shrink(BITMAP *src, int w, int h)
{
    BITMAP *dst = create_bitmap(w, h);
    for (int y = 0; y < h; ++y) {
        const int sy0 = y * src->h / h, sy1 = std::max(sy0 + 1, (y + 1) * src->h / h);
        for (int x = 0; x < w; ++x) {
            const int sx0 = x * src->w / w, sx1 = std::max(sx0 + 1, (x + 1) * src->w / w);
            long r = 0, g = 0, b = 0, n = 0;
            for (int sy = sy0; sy < sy1; ++sy)
                for (int sx = sx0; sx < sx1; ++sx) {
                    const int c = getpixel(src, sx, sy);
                    r += getr(c), g += getg(c), b += getb(c), ++n;
                }
            putpixel(dst, x, y, makecol((r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n));
        }
    }
    return dst;
}

// Draws a symbol centred on (cx, cy), all in button pixels; grow widens every
// edge outwards by that much, which gives a rim of even width.
void drawsymbol(BITMAP *bmp, symbolshape s, double cx, double cy, double grow, int col)
{
    auto p = [](double v) { return static_cast<int>(std::lround(v * supersample)); };
    switch (s) {
    case symbolshape::circle: {
        const double r = std::sqrt(symbolarea / M_PI) + grow;
        circlefill(bmp, p(cx), p(cy), p(r), col);
        break;
    }
    case symbolshape::square: {
        // A square looks smaller than a circle of the same area, so it gets a little more.
        const double h = std::sqrt(1.2 * symbolarea) / 2 + grow;
        rectfill(bmp, p(cx - h), p(cy - h), p(cx + h) - 1, p(cy + h) - 1, col);
        break;
    }
    case symbolshape::diamond: {
        const double d = (std::sqrt(symbolarea) / 2 + grow) * std::sqrt(2.0);
        const int pts[] = {p(cx), p(cy - d), p(cx + d), p(cy), p(cx), p(cy + d), p(cx - d), p(cy)};
        polygon(bmp, 4, pts, col);
        break;
    }
    case symbolshape::triangle: {
        // Equilateral, pointing up; its bounding box (not its centroid) sits on the centre.
        const double r0 = std::sqrt(symbolarea / (3 * std::sqrt(3.0))); // inradius
        const double r = r0 + grow, gy = cy + r0 / 2;                   // gy: centroid
        const double half = r * std::sqrt(3.0);
        triangle(bmp, p(cx), p(gy - 2 * r), p(cx + half), p(gy + r), p(cx - half), p(gy + r), col);
        break;
    }
    }
}

BITMAP *drawbutton(const buttonlook &b, bool lit)
{
    const int bigw = buttonw * supersample, bigh = buttonh * supersample;
    const int edge = static_cast<int>(borderwidth * supersample);
    BITMAP *big = create_bitmap(bigw, bigh);
    const rgb face = lit ? b.lit : b.rest;
    clear_to_color(big, colour(face));

    if (lit) {
        // A glow: white at the border, fading into the lit shade.
        const int glow = static_cast<int>(glowwidth * supersample);
        for (int i = 0; i < glow; ++i) {
            const double t = static_cast<double>(i) / glow;
            rect(big, edge + i, edge + i, bigw - 1 - edge - i, bigh - 1 - edge - i,
                 colour(mix(white, face, std::sqrt(t))));
        }
    } else {
        // A quiet bevel: lighter top and left, darker bottom and right.
        const int bevel = 3 * supersample;
        for (int i = 0; i < bevel; ++i) {
            const int a = edge + i, bx = bigw - 1 - edge - i, by = bigh - 1 - edge - i;
            hline(big, a, a, bx, colour(shade(face, 1.25)));
            vline(big, a, a, by, colour(shade(face, 1.25)));
            hline(big, a, by, bx, colour(shade(face, 0.7)));
            vline(big, bx, a, by, colour(shade(face, 0.7)));
        }
    }
    for (int i = 0; i < edge; ++i)
        rect(big, i, i, bigw - 1 - i, bigh - 1 - i, colour(bordercolour));

    const double cx = buttonw / 2.0, cy = buttonh / 2.0;
    if (lit) {
        drawsymbol(big, b.symbol, cx, cy, symboledge, colour(shade(b.rest, 0.5)));
        drawsymbol(big, b.symbol, cx, cy, 0, colour(white));
    } else {
        drawsymbol(big, b.symbol, cx, cy, 0, colour(shade(b.rest, restsymbolshade)));
    }
    BITMAP *out = shrink(big, buttonw, buttonh);
    destroy_bitmap(big);
    return out;
}

// Draws text with the 8x8 font enlarged `scale` times; each letter's colour comes from pick(i).
template <typename picker>
void drawbigtext(BITMAP *dst, const char *text, int x, int y, int scale, picker pick)
{
    const int n = static_cast<int>(std::strlen(text));
    const int cw = text_length(font, "M"), ch = text_height(font);
    BITMAP *small = create_bitmap(n * cw, ch);
    clear_to_color(small, bitmap_mask_color(small));
    for (int i = 0; i < n; ++i) {
        const char letter[2] = {text[i], 0};
        textout_ex(small, font, letter, i * cw, 0, colour(pick(i)), -1);
    }
    masked_stretch_blit(small, dst, 0, 0, small->w, small->h, x, y, small->w * scale,
                        small->h * scale);
    destroy_bitmap(small);
}

box textarea(const textline &line)
{
    const stylelook look = lookof(line.style);
    const int w = text_length(font, line.text) * look.scale, h = text_height(font) * look.scale;
    const int x = line.x == centre ? (screenw - w) / 2 : line.x;
    return {x, line.y, x + w - 1 + look.shadow, line.y + h - 1 + look.shadow};
}

bool overlaps(box a, box b)
{
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

bool insidescreen(box a)
{
    return a.x0 >= 0 && a.y0 >= 0 && a.x1 < screenw && a.y1 < screenh;
}

// Returns an empty string when the layout is sound, otherwise what is wrong with it.
std::string checklayout()
{
    std::vector<std::pair<std::string, box>> drawn;
    for (const textline &line : instructionlines)
        drawn.push_back({std::string("text \"") + line.text + "\"", textarea(line)});
    drawn.push_back(
        {"board picture",
         {previewx, previewy, previewx + 2 * (buttonw / 2) - 1, previewy + 2 * (buttonh / 2) - 1}});
    for (const auto &[what, area] : drawn) {
        if (!insidescreen(area))
            return what + " runs off the screen";
        for (const box &keep : keepclear)
            if (overlaps(area, keep))
                return what + " covers an area the game draws in";
    }
    return {};
}

BITMAP *drawinstructions(BITMAP *const buttons[buttoncount][2])
{
    BITMAP *bmp = create_bitmap(screenw, screenh);
    for (int y = 0; y < screenh; ++y)
        hline(bmp, 0, y, screenw - 1,
              colour(mix(backtop, backbottom, static_cast<double>(y) / (screenh - 1))));

    for (const textline &line : instructionlines) {
        const stylelook look = lookof(line.style);
        const box at = textarea(line);
        if (look.shadow)
            drawbigtext(bmp, line.text, at.x0 + look.shadow, at.y0 + look.shadow, look.scale,
                        [](int) { return rgb{0, 0, 0}; });
        if (line.style == textstyle::title) {
            // Letters take light tints of the four lit colours in turn, skipping spaces.
            std::vector<rgb> tint;
            int k = 0;
            for (const char *c = line.text; *c; ++c)
                tint.push_back(*c == ' ' ? look.colour
                                         : mix(buttonlooks[k++ % buttoncount].lit, white, 0.4));
            drawbigtext(bmp, line.text, at.x0, at.y0, look.scale, [&](int i) { return tint[i]; });
        } else {
            drawbigtext(bmp, line.text, at.x0, at.y0, look.scale, [&](int) { return look.colour; });
        }
    }

    const int w = buttonw / 2, h = buttonh / 2;
    for (int i = 0; i < buttoncount; ++i) {
        BITMAP *small = shrink(buttons[i][i == previewlit], w, h);
        blit(small, bmp, 0, 0, previewx + (i % 2) * w, previewy + (i / 2) * h, w, h);
        destroy_bitmap(small);
    }
    return bmp;
}

// ---- The shared palette: every colour of the nine images in 255 entries ------

// A group of colours that one palette entry stands for.
struct palettegroup {
    int lo[3], hi[3];        // each channel's range over the group's colours
    int exact = -1;          // index into exactcolours when the group holds one: it shows as that
    std::vector<int> packed; // the colours, as 0xRRGGBB
};

int channel(rgb c, int k)
{
    return k == 0 ? c.r : k == 1 ? c.g : c.b;
}

// The library keeps palette levels 0..63 and shows level v as _rgb_scale_6[v].
// Returns the level that serves a group's channel best, and the most any of its colours moves.
std::pair<int, int> level(const palettegroup &g, int k)
{
    int best = 0, moved = 256;
    for (int v = 0; v < 64; ++v) {
        const int shown = _rgb_scale_6[v];
        if (g.exact >= 0 && shown != channel(exactcolours[g.exact], k))
            continue;
        const int m = std::max(std::abs(g.lo[k] - shown), std::abs(g.hi[k] - shown));
        if (m < moved)
            best = v, moved = m;
    }
    return {best, moved};
}

int moved(const palettegroup &g)
{
    return std::max({level(g, 0).second, level(g, 1).second, level(g, 2).second});
}

// Two groups as one, or nothing when each must show a different exact colour.
std::optional<palettegroup> join(const palettegroup &a, const palettegroup &b)
{
    if (a.exact >= 0 && b.exact >= 0 && a.exact != b.exact)
        return std::nullopt;
    palettegroup g;
    for (int k = 0; k < 3; ++k)
        g.lo[k] = std::min(a.lo[k], b.lo[k]), g.hi[k] = std::max(a.hi[k], b.hi[k]);
    g.exact = std::max(a.exact, b.exact);
    return g;
}

struct sharedpalette {
    PALETTE pal;
    std::map<int, int> index; // 0xRRGGBB -> palette entry
    int worst = 0;            // most levels any channel of any pixel moves
};

int pack(rgb c)
{
    return c.r << 16 | c.g << 8 | c.b;
}

int packedpixel(BITMAP *b, int x, int y)
{
    const int c = getpixel(b, x, y);
    return pack({getr(c), getg(c), getb(c)});
}

// Starts with one group per colour and keeps joining the two groups whose
// union moves its colours least, until 255 are left: the largest change any
// pixel suffers is kept as small as this greedy search can. Entry 0 stays
// black and unused: it is the library's transparent colour, which makecol never picks.
sharedpalette makepalette(const std::vector<BITMAP *> &images)
{
    std::set<int> colours;
    for (BITMAP *b : images)
        for (int y = 0; y < b->h; ++y)
            for (int x = 0; x < b->w; ++x)
                colours.insert(packedpixel(b, x, y));
    for (rgb c : exactcolours)
        colours.insert(pack(c));

    std::vector<palettegroup> groups;
    for (int p : colours) {
        palettegroup g;
        const rgb c = {p >> 16, (p >> 8) & 255, p & 255};
        for (int k = 0; k < 3; ++k)
            g.lo[k] = g.hi[k] = channel(c, k);
        for (size_t e = 0; e < std::size(exactcolours); ++e)
            if (pack(exactcolours[e]) == p)
                g.exact = static_cast<int>(e);
        g.packed = {p};
        groups.push_back(g);
    }

    const size_t n = groups.size();
    constexpr int never = 1 << 30;
    auto cost = [&](size_t i, size_t j) {
        const auto g = join(groups[i], groups[j]);
        return g ? moved(*g) : never;
    };
    std::vector<std::vector<int>> costs(n, std::vector<int>(n, never));
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            costs[i][j] = cost(i, j);
    std::vector<bool> alive(n, true);
    for (size_t left = n; left > PAL_SIZE - 1; --left) {
        size_t bi = 0, bj = 0;
        int best = never;
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; alive[i] && j < n; ++j)
                if (alive[j] && costs[i][j] < best)
                    best = costs[i][j], bi = i, bj = j;
        palettegroup g = *join(groups[bi], groups[bj]);
        g.packed = groups[bi].packed;
        g.packed.insert(g.packed.end(), groups[bj].packed.begin(), groups[bj].packed.end());
        groups[bi] = g;
        alive[bj] = false;
        for (size_t k = 0; k < n; ++k)
            if (alive[k] && k != bi)
                costs[std::min(k, bi)][std::max(k, bi)] = cost(std::min(k, bi), std::max(k, bi));
    }

    sharedpalette sp;
    for (RGB &e : sp.pal)
        e = {0, 0, 0, 0};
    int entry = 1;
    for (size_t i = 0; i < n; ++i) {
        if (!alive[i])
            continue;
        const palettegroup &g = groups[i];
        sp.pal[entry] = {static_cast<unsigned char>(level(g, 0).first),
                         static_cast<unsigned char>(level(g, 1).first),
                         static_cast<unsigned char>(level(g, 2).first), 0};
        for (int p : g.packed)
            sp.index[p] = entry;
        sp.worst = std::max(sp.worst, moved(g));
        ++entry;
    }
    return sp;
}

std::vector<short> maketone(double hz)
{
    const int n = static_cast<int>(tonelength * tonerate);
    const double tau = 0.5 / (std::log(10.0) * -levelat500 / 20); // decay time constant, s
    std::vector<double> wave(n);
    double peak = 0;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / tonerate;
        double s = 0;
        for (const harmonic &h : harmonics)
            s += h.level * std::exp(-t * h.decay / tau) * std::sin(2 * M_PI * hz * h.multiple * t);
        const double rise = t < attack ? 0.5 * (1 - std::cos(M_PI * t / attack)) : 1;
        const double left = tonelength - t - 1.0 / tonerate; // time to the last sample
        const double fall =
            left < fadeout ? 0.5 * (1 - std::cos(M_PI * std::max(left, 0.0) / fadeout)) : 1;
        wave[i] = s * rise * fall;
        peak = std::max(peak, std::fabs(wave[i]));
    }
    std::vector<short> pcm(n);
    for (int i = 0; i < n; ++i)
        pcm[i] = static_cast<short>(std::lround(wave[i] / peak * peaklevel * 32767));
    return pcm;
}

bool writewav(const std::string &path, const std::vector<short> &pcm)
{
    SF_INFO info{};
    info.samplerate = tonerate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) {
        std::fprintf(stderr, "mkassets: cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    const sf_count_t written = sf_write_short(f, pcm.data(), static_cast<sf_count_t>(pcm.size()));
    std::string why = written == static_cast<sf_count_t>(pcm.size()) ? "" : sf_strerror(f);
    if (sf_close(f) != 0 && why.empty())
        why = "error on close";
    if (!why.empty()) {
        std::fprintf(stderr, "mkassets: cannot write %s: %s\n", path.c_str(), why.c_str());
        return false;
    }
    return true;
}

// Writes a truecolour image as an 8-bit PCX in the shared palette.
bool writepcx(const std::string &path, BITMAP *bmp, const sharedpalette &sp)
{
    BITMAP *indexed = create_bitmap_ex(8, bmp->w, bmp->h);
    for (int y = 0; y < bmp->h; ++y)
        for (int x = 0; x < bmp->w; ++x)
            putpixel(indexed, x, y, sp.index.at(packedpixel(bmp, x, y)));
    errno = 0;
    const int failed = save_pcx(path.c_str(), indexed, sp.pal);
    destroy_bitmap(indexed);
    if (failed != 0) {
        std::fprintf(stderr, "mkassets: cannot write %s: %s\n", path.c_str(),
                     errno ? std::strerror(errno) : "write failed");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: %s OUTDIR\n  writes the game's pictures and tones into OUTDIR\n",
                     argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::vector<const char *> files = {gamefiles::instructions};
    for (const buttonlook &b : buttonlooks)
        files.insert(files.end(), {b.image, b.litimage, b.sound});
    for (const char *file : files) {
        const std::filesystem::path folder = (out / file).parent_path();
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            std::fprintf(stderr, "mkassets: cannot create %s: %s\n", folder.c_str(),
                         ec.message().c_str());
            return 1;
        }
    }

    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "mkassets: cannot start Allegro: %s\n", allegro_error);
        return 1;
    }
    set_color_depth(32);

    const std::string problem = checklayout();
    if (!problem.empty()) {
        std::fprintf(stderr, "mkassets: instruction screen: %s\n", problem.c_str());
        return 1;
    }

    BITMAP *buttons[buttoncount][2];
    std::vector<std::pair<std::string, BITMAP *>> images;
    for (int i = 0; i < buttoncount; ++i)
        for (int lit = 0; lit < 2; ++lit) {
            buttons[i][lit] = drawbutton(buttonlooks[i], lit);
            images.push_back(
                {lit ? buttonlooks[i].litimage : buttonlooks[i].image, buttons[i][lit]});
        }
    images.push_back({gamefiles::instructions, drawinstructions(buttons)});

    std::vector<BITMAP *> drawn;
    for (const auto &image : images)
        drawn.push_back(image.second);
    const sharedpalette palette = makepalette(drawn);
    bool ok = palette.worst <= palettetolerance;
    if (!ok)
        std::fprintf(stderr,
                     "mkassets: the images have too many colours for one 256-colour palette: "
                     "a pixel would change by %d levels, more than %d\n",
                     palette.worst, palettetolerance);
    for (const auto &[file, bmp] : images) {
        if (ok)
            ok = writepcx((out / file).string(), bmp, palette);
        destroy_bitmap(bmp);
    }
    for (const buttonlook &b : buttonlooks)
        ok = writewav((out / b.sound).string(), maketone(b.notehz)) && ok;
    return ok ? 0 : 1;
}
