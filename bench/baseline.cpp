/*
 *    The benchmark's reference: the same window and devices as the game, the
 *    same first picture (the instruction image, loaded and blitted once), and
 *    a frame loop that does only what the library's own pass costs (hide the
 *    pointer, wait for the retrace, show it again), until Escape.
 *
 *    On leaving it prints how many passes it ran and over how long, so the
 *    benchmark knows how long one bare pass takes.
 */
#include <allegro.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

static double now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

int main()
{
    if (allegro_init() != 0) {
        std::fprintf(stderr, "baseline: no display could be opened\n");
        return 1;
    }
    int depth = desktop_color_depth();
    set_color_depth(depth ? depth : 32);
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 640, 480, 0, 0) != 0) {
        std::fprintf(stderr, "baseline: can't open a 640x480 window: %s\n", allegro_error);
        return 1;
    }
    install_timer();
    install_keyboard();
    install_mouse();
    install_sound(DIGI_AUTODETECT, MIDI_AUTODETECT, NULL);
    set_mouse_sprite_focus(0, 0);
    show_mouse(screen);

    // The game's first pass: the instruction image, read with the library's
    // own loader, shown with the pointer hidden.
    PALETTE pal;
    scare_mouse();
    BITMAP *image = load_bitmap("images/instructions.pcx", pal);
    if (!image) {
        std::fprintf(stderr, "baseline: can't load images/instructions.pcx from the working folder\n");
        return 1;
    }
    set_palette(pal);
    blit(image, screen, 0, 0, 0, 0, image->w, image->h);
    unscare_mouse();

    // Counting costs a few instructions a pass; the clock is read only at the ends.
    long passes = 0;
    double start = now();
    while (!key[KEY_ESC]) {
        scare_mouse();
        vsync();
        unscare_mouse();
        passes++;
    }
    double elapsed = now() - start;
    std::printf("passes %ld seconds %.6f\n", passes, elapsed);
    destroy_bitmap(image);
    return 0;
}
END_OF_MAIN()
