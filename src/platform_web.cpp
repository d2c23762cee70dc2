// Web browsers: the standard error lines appear in the page's message area.
// The page fetches the files from beside itself on the server, so the folder
// named is the page's address. main returns to the library's web port, which
// ends the program and tells the page.
#include "platform.h"

#include <emscripten.h>

#include <cstdio>

namespace fourtones {

void showassetproblems(const std::string &list)
{
    const char *page = emscripten_run_script_string("location.href.replace(/[?#].*$/, '').replace(/[^/]*$/, '')");
    fprintf(stderr,
            "fourtones: can't use these of the game's files at %s, and goes on without them:\n%s"
            "fourtones: they belong in the folders images and sounds beside index.html on the server: "
            "upload the whole unpacked zip again\n",
            page, list.c_str());
}

int leave(int status)
{
    return status;
}

} // namespace fourtones
