/*
 * Opens libxlsxwriter on the first call to Xlsx() and looks up every function listed in
 * VELMORA_XLSX_FUNCTIONS. The result, either the function table or the reason it is missing, is
 * kept in a function-local static. The load therefore happens once per process, and every later
 * call reports the same outcome.
 */
#include "XlsxLibrary.h"

#include <dlfcn.h>

namespace {

struct Loaded {
    XlsxFunctions functions;
    const char* error = nullptr;  // why the library is missing; null once it is loaded
};

Loaded Load() {
    Loaded loaded;
    // RTLD_NOW binds all the library's symbols at load, so a broken library fails here; RTLD_LOCAL
    // keeps its symbols out of the global namespace.
    void* library = dlopen(VELMORA_XLSXWRITER_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        loaded.error = "libxlsxwriter cannot be loaded";
        return loaded;
    }
// Lookup stops at the first missing function, with a reason that names it; the pointers found
// before it are never handed out, because Xlsx returns nullptr whenever error is set.
#define VELMORA_XLSX_LOOKUP(name)                                                                \
    loaded.functions.name = reinterpret_cast<decltype(loaded.functions.name)>(dlsym(library, #name)); \
    if (!loaded.functions.name) {                                                                \
        loaded.error = "libxlsxwriter lacks " #name;                                             \
        return loaded;                                                                           \
    }
    VELMORA_XLSX_FUNCTIONS(VELMORA_XLSX_LOOKUP)
#undef VELMORA_XLSX_LOOKUP
    return loaded;  // the library stays loaded for the life of the process
}

}  // namespace

const XlsxFunctions* Xlsx(const char** error) {
    // The static is initialised once, on the first call, and C++ serialises that first
    // initialisation across threads.
    static const Loaded loaded = Load();
    if (error) *error = loaded.error;
    return loaded.error ? nullptr : &loaded.functions;
}
