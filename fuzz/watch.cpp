// The fuzz targets' shared watch: the library's start, the allocations made
// while a file is decoded (seen through the sanitizer's malloc hooks, which
// see the library's mallocs too), and findings.
#include "watch.h"

#include <allegro.h>
#include <sanitizer/allocator_interface.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace fuzzwatch {

namespace {

bool watching = false;
size_t total = 0;

// Each allocation while watching, counted with the size asked for.
void onmalloc(const volatile void *, size_t size)
{
    if (watching)
        total += size;
}

// Releases are not counted: what a decoder asks for in all is the measure.
void onfree(const volatile void *) {}

} // namespace

void startlibrary()
{
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        fprintf(stderr, "fuzz: the library would not start: %s\n", allegro_error);
        exit(1);
    }
    int bits = depth();
    if (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32) {
        fprintf(stderr, "fuzz: FOURTONES_FUZZ_DEPTH must be 8, 15, 16, 24 or 32, not %d\n", bits);
        exit(1);
    }
    set_color_depth(bits);
    __sanitizer_install_malloc_and_free_hooks(onmalloc, onfree);
}

int depth()
{
    const char *given = getenv("FOURTONES_FUZZ_DEPTH");
    return given ? atoi(given) : 32;
}

void start()
{
    total = 0;
    watching = true;
}

size_t allocated()
{
    watching = false;
    return total;
}

void finding(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    fputs("fuzz finding: ", stderr);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
    abort();
}

} // namespace fuzzwatch
