/*
 * Opens libzip on the first call to Zip() and looks up every function listed in
 * VELMORA_ZIP_FUNCTIONS, caching the table in a function-local static. Unlike the xlsxwriter
 * loader, any failure writes the reason to stderr and aborts the program.
 */
#include "ZipLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Fail(const char* what) {
    // dlerror reports the last dlopen or dlsym failure; it can be null, for instance when a symbol
    // resolves to null without an error, hence "unknown reason".
    const char* reason = dlerror();
    std::fprintf(stderr, "velmora: %s: %s\n", what, reason ? reason : "unknown reason");
    std::abort();
}

ZipFunctions Load() {
    void* library = dlopen(VELMORA_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library) Fail("libzip cannot be loaded");
    ZipFunctions f;
#define VELMORA_ZIP_LOOKUP(name)                                                                 \
    f.name = reinterpret_cast<decltype(f.name)>(dlsym(library, #name));                          \
    if (!f.name) Fail("libzip lacks " #name);
    VELMORA_ZIP_FUNCTIONS(VELMORA_ZIP_LOOKUP)
#undef VELMORA_ZIP_LOOKUP
    return f;  // the library stays loaded for the life of the process
}

}  // namespace

const ZipFunctions& Zip() {
    static const ZipFunctions functions = Load();
    return functions;
}
