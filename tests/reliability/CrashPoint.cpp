// The file layer's system calls, taken over in the helper executable that links this file:
// each is made as the system call itself and then counted for the crash point. No system
// header that declares them is included, so these definitions are the only ones here.
#include "CrashPoint.h"

#include <sys/syscall.h>
#include <sys/types.h>
#include <atomic>
#include <csignal>
#include <cstdint>

extern "C" long syscall(long number, ...);

namespace {

std::atomic<long> remaining{0};

void Counted() {
    if (remaining.load() > 0 && remaining.fetch_sub(1) == 1) std::raise(SIGKILL);
}

ssize_t Write(int fd, const void* data, size_t size, int64_t offset) {
    const auto written = ssize_t(syscall(SYS_pwrite64, fd, data, size, offset));
    Counted();
    return written;
}

int Truncate(int fd, int64_t size) {
    const int result = int(syscall(SYS_ftruncate, fd, size));
    Counted();
    return result;
}

}  // namespace

void ArmCrashPoint(long n) {
    remaining = n;
}

extern "C" {

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    return Write(fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, int64_t offset) {
    return Write(fd, data, size, offset);
}

int ftruncate(int fd, off_t size) {
    return Truncate(fd, size);
}

int ftruncate64(int fd, int64_t size) {
    return Truncate(fd, size);
}

int fdatasync(int fd) {
    const int result = int(syscall(SYS_fdatasync, fd));
    Counted();
    return result;
}

}  // extern "C"
