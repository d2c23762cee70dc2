/*
 *    The web port's main(). The program's own main was renamed by
 *    alwebcfg.h; it is called from here and the program ends through
 *    exit() with its status, which runs the library's shutdown and tells
 *    the page the program is over. (With Asyncify the browser sees the first
 *    main return at the program's first wait, long before it is done.)
 */

#include <stdlib.h>

int _web_call_main(int argc, char **argv);


/* main:
 *  Runs the program's main to its very end, then ends the program.
 */
int main(int argc, char *argv[])
{
   exit(_web_call_main(argc, argv));
}
