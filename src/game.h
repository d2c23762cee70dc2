// One game of Four Tones: the secret colour sequence, how much of it is in
// play, and whether the game has ended. It knows the rules of the sequence
// only; drawing, input and timing belong to the front end.
#ifndef FOURTONES_GAME_H
#define FOURTONES_GAME_H

class game {
public:
    // The front end walks the sequence directly when it demonstrates it.
    int sequence[20];

    game();                 // a new game: 20 random colours, 3 of them in play
    int getlength();        // colours in play this round
    bool isOver();          // the game has ended
    int score();            // rounds cleared so far
    bool match(int *entries); // the first getlength() entries equal the sequence
    void nextround();       // put one more colour in play
    void setOver();         // end the game; it stays ended

private:
    int length;
    bool gameover;
};

#endif
