// The rules of one game's colour sequence.
#include "game.h"

#include <cstdlib>
#include <ctime>

game::game()
{
    gameover = false;
    length = 3;
    // Seeded from the clock in whole seconds: two games started within the
    // same second share their sequence.
    srand(time(NULL));
    for (int i = 0; i < 20; i++)
        sequence[i] = rand() % 4 + 1;
}

int game::getlength()
{
    return length;
}

bool game::isOver()
{
    return gameover;
}

int game::score()
{
    return length - 3;
}

bool game::match(int *entries)
{
    // Stop at the first difference: entries past it are never read.
    for (int i = 0; i < length; i++)
        if (entries[i] != sequence[i])
            return false;
    return true;
}

void game::nextround()
{
    length++;
}

void game::setOver()
{
    gameover = true;
}
