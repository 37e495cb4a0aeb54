// Sharing a table with other programs: locks on the file, and noticing when someone else
// changed it underneath us.
#include "DbfTable.h"

#include "DbfError.h"
#include "DbfTableImpl.h"
#include "FileIo.h"
#include "MemoFile.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <thread>

// Decisions that callers can rely on:
// - Locks are flock(2) locks, which belong to the open file description: two DbfTable objects
//   on one file exclude each other even inside one process, and a forked child that opens
//   the table itself competes with its parent.
// - unlock() releases the lock whatever lock() calls came before (no nesting count).
// - reloadIfChanged() notices other writers by size, times and inode. File times are as
//   coarse as the kernel clock tick, so an in-place rewrite of the same size within the same
//   tick as our last look can go unnoticed; every append changes the size.

namespace dbf {

using namespace detail;

// Polls a non-blocking lock with short, growing sleeps until the deadline.
void DbfTable::Impl::lockOrThrow(fs::File& f, fs::LockKind kind, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    auto pause = std::chrono::milliseconds(1);
    while (!tryLock(f, kind, name)) {
        const auto now = Clock::now();
        if (now >= deadline) fail(QStringLiteral("%1 is locked by another program").arg(name));
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

void DbfTable::lock(Lock level, int timeoutMs) {
    Impl& t = *d;
    if (level == Lock::None) {
        unlock();
        return;
    }
    if (t.lock == Lock::Exclusive || t.lock == level) return;
    try {
        t.lockOrThrow(t.file,
                      level == Lock::Exclusive ? fs::LockKind::Exclusive : fs::LockKind::Shared,
                      timeoutMs);
    } catch (const DbfError&) {
        // Linux drops a shared lock while trying to convert it; take it back if we can.
        if (t.lock == Lock::Shared && !tryLock(t.file, fs::LockKind::Shared, t.name))
            t.lock = Lock::None;
        throw;
    }
    t.lock = level;
}

// The lock is released whatever fails on the way: a table left locked would stop every
// other program until this one happened to touch the table again.
void DbfTable::unlock() {
    Impl& t = *d;
    if (t.lock == Lock::None) return;
    std::exception_ptr failure;
    try {
        if (!t.changeFailed) t.writePending();  // other programs read the file, not our memory
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        t.refreshStamp();
    } catch (...) {
        // Without a stamp of our own writes, the next look must take the file as changed.
        t.stamp = fs::Status{};
        t.stampStale = false;
    }
    t.lock = Lock::None;
    if (fs::Error e = t.file.unlock()) {
        if (t.file.unlock()) failIo(t.name, QStringLiteral("cannot unlock"), e);
    }
    if (failure) std::rethrow_exception(failure);
}

DbfTable::Lock DbfTable::lockLevel() const {
    return d->lock;
}

bool DbfTable::reloadIfChanged() {
    Impl& t = *d;
    if (!t.pending.isEmpty()) return false;  // we hold the exclusive lock: nobody else wrote
    t.refreshStamp();
    fs::Status now;
    if (fs::Error e = fs::statusOf(t.native, now))
        failIo(t.name, QStringLiteral("the file is gone"), e);
    bool changed = false;
    if (now != t.stamp) {
        if (!now.sameFile(t.stamp)) {
            // Replaced by another program: continue on the new file, under the same lock.
            fs::File fresh = t.openFile(t.access);
            if (t.lock != Lock::None)
                t.lockOrThrow(
                    fresh,
                    t.lock == Lock::Exclusive ? fs::LockKind::Exclusive : fs::LockKind::Shared, 0);
            t.file = std::move(fresh);
            t.cdxChecked = false;
        }
        t.load();
        if (!t.header.hasMemoFields)
            t.memo.reset();
        else if (t.memo)
            t.memo->refresh();
        else
            t.openMemo();
        changed = true;
    } else if (t.memo && t.memo->refresh()) {
        changed = true;  // a memo may have been rewritten in place
    }
    if (changed) ++t.generation;
    return changed;
}

uint64_t DbfTable::generation() const {
    return d->generation;
}

DbfTable::ContentStamp DbfTable::contentStamp() {
    Impl& t = *d;
    t.refreshStamp();
    ContentStamp s;
    s.size = t.stamp.size;
    s.device = t.stamp.device;
    s.inode = t.stamp.inode;
    s.modifiedNs = t.stamp.modifiedNs;
    s.count = t.diskCount;
    std::memcpy(s.date, t.diskDate, 3);
    s.recordLength = t.header.recordLength;
    return s;
}

}  // namespace dbf
