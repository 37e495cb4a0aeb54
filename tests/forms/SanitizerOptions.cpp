// Sanitizer defaults of the programs that show windows (ASAN_OPTIONS given to a run still win).
//
// Qt's JPEG plugin loads libjpeg with dlopen, and glibc mallocs libjpeg's few bytes of
// thread-local data on first use. GCC 12's runtime, intercepting __tls_get_addr, takes a block
// that lies 16 bytes past a page boundary for an old glibc's layout and reads its bounds from
// the allocator's header in front of it; when malloc happens to return such an address, the leak
// check at exit scans that garbage range and crashes after every test has passed. With this
// glibc the interception adds nothing else (other blocks are recorded with size 0 and found
// through the heap like any allocation), so turning it off loses no leak; leak checking stays on.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
