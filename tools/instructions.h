// The instruction picture's text: what each line says, where it stands and
// how it is drawn. mkassets draws it; test_assets reads it back off the
// picture it wrote.
#ifndef FOURTONES_INSTRUCTIONS_H
#define FOURTONES_INSTRUCTIONS_H

struct rgb {
    int r, g, b;
};

enum class textstyle { title, subtitle, heading, body };

struct textline {
    textstyle style;
    int x; // left edge; centre centres the line
    int y; // top edge
    const char *text;
};
constexpr int centre = -1;

const textline instructionlines[] = {
    {textstyle::title, centre, 22, "FOUR TONES"},
    {textstyle::subtitle, centre, 74, "a game of memory, colour and sound"},
    {textstyle::heading, 40, 124, "HOW TO PLAY"},
    {textstyle::body, 40, 150, "Watch the buttons light up and"},
    {textstyle::body, 40, 170, "listen to their tones. Then repeat"},
    {textstyle::body, 40, 190, "the sequence with the mouse by"},
    {textstyle::body, 40, 210, "clicking the buttons in the same"},
    {textstyle::body, 40, 230, "order. The first round plays three"},
    {textstyle::body, 40, 250, "colours; each round you clear adds"},
    {textstyle::body, 40, 270, "one more, up to twenty."},
    {textstyle::body, 40, 298, "Enter the whole sequence; if any"},
    {textstyle::body, 40, 318, "colour was wrong, the game ends."},
    {textstyle::heading, 40, 348, "KEYS"},
    {textstyle::body, 40, 374, "ENTER  start"},
    {textstyle::body, 40, 396, "R      restart"},
    {textstyle::body, 40, 418, "ESC    quit"},
};

struct stylelook {
    int scale; // the 8x8 font is drawn this many times larger
    rgb colour;
    int shadow; // offset of a dark drop shadow, 0 for none
};

inline stylelook lookof(textstyle s)
{
    switch (s) {
    case textstyle::title:
        return {5, {255, 255, 255}, 4}; // letters are tinted with the button colours
    case textstyle::subtitle:
        return {1, {176, 182, 204}, 0};
    case textstyle::heading:
        return {2, {255, 214, 120}, 2};
    case textstyle::body:
        return {2, {236, 236, 242}, 2};
    }
    return {1, {255, 255, 255}, 0};
}

#endif
