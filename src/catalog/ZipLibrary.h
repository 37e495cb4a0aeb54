#pragma once

// libzip, opened when a package or an archive is first read or written rather than at start:
// it brings libcrypto with it, whose thousands of symbol bindings would otherwise be paid by
// every start of the program and of each velmora-cli command, most of which never touch a
// zip file. Calls go through Zip(): Zip().zip_fread(file, buffer, size).

#include <zip.h>

#define VELMORA_ZIP_FUNCTIONS(X)                                                                 \
    X(zip_close)                                                                                 \
    X(zip_compression_method_supported)                                                          \
    X(zip_discard)                                                                               \
    X(zip_error_code_zip)                                                                        \
    X(zip_error_fini)                                                                            \
    X(zip_error_init)                                                                            \
    X(zip_error_init_with_code)                                                                  \
    X(zip_error_set)                                                                             \
    X(zip_error_strerror)                                                                        \
    X(zip_error_to_data)                                                                         \
    X(zip_fclose)                                                                                \
    X(zip_file_add)                                                                              \
    X(zip_file_strerror)                                                                         \
    X(zip_fopen_index)                                                                           \
    X(zip_fread)                                                                                 \
    X(zip_get_name)                                                                              \
    X(zip_get_num_entries)                                                                       \
    X(zip_open_from_source)                                                                      \
    X(zip_set_file_compression)                                                                  \
    X(zip_source_buffer)                                                                         \
    X(zip_source_free)                                                                           \
    X(zip_source_function_create)                                                                \
    X(zip_source_seek_compute_offset)                                                            \
    X(zip_stat_index)                                                                            \
    X(zip_stat_init)                                                                             \
    X(zip_strerror)

struct ZipFunctions {
#define VELMORA_ZIP_POINTER(name) decltype(&::name) name = nullptr;
    VELMORA_ZIP_FUNCTIONS(VELMORA_ZIP_POINTER)
#undef VELMORA_ZIP_POINTER
};

// The functions, looked up on the first call. A libzip that cannot be opened is a broken
// installation (the package depends on it): the reason goes to stderr and the program stops.
const ZipFunctions& Zip();
