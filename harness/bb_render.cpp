// Renders what the black-box tests compare the screen with, using the very
// library the game draws with, but without any display (SYSTEM_NONE):
//   bb_render text STRING   the default font's rendering of STRING, white on
//                           black, as a PPM image (P6) on standard output
//   bb_render image FILE    an image file as the library loads it at 32 bits
//                           per pixel, as a PPM image on standard output
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

static void writeppm(BITMAP *b)
{
    std::printf("P6\n%d %d\n255\n", b->w, b->h);
    for (int y = 0; y < b->h; y++)
        for (int x = 0; x < b->w; x++) {
            // Channel order differs between systems, so go through getr/g/b.
            int c = getpixel(b, x, y);
            std::putchar(getr(c));
            std::putchar(getg(c));
            std::putchar(getb(c));
        }
}

int main(int argc, char **argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "text") && std::strcmp(argv[1], "image"))) {
        std::fprintf(stderr, "usage: bb_render text STRING | image FILE\n");
        return 2;
    }
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "bb_render: can't start the library\n");
        return 1;
    }
    set_color_depth(32);

    BITMAP *b;
    if (!std::strcmp(argv[1], "text")) {
        int w = text_length(font, argv[2]);
        b = create_bitmap(w > 0 ? w : 1, text_height(font));
        clear_to_color(b, makecol(0, 0, 0));
        textout_ex(b, font, argv[2], 0, 0, makecol(255, 255, 255), makecol(0, 0, 0));
    } else {
        PALETTE pal;
        b = load_bitmap(argv[2], pal);
        if (!b) {
            std::fprintf(stderr, "bb_render: can't load %s\n", argv[2]);
            return 1;
        }
    }
    writeppm(b);
    destroy_bitmap(b);
    return 0;
}
END_OF_MAIN()
