#pragma once

// Failures on demand, for tests: a plan says which call of the file layer fails and how.
// Installed with ScopedFaultPlan, it sees every call the layer makes in this process while it
// is installed (there is one file layer, so there is one plan at a time). Modelled on how
// SQLite tests its I/O error paths: run an operation with its 1st, 2nd, ... call failing in
// turn until it completes without reaching the failing call.

#include "fs/FileSystem.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace fs {

enum class Fault : uint8_t {
    NoSpace,       // ENOSPC, nothing done
    IoError,       // EIO, nothing done
    Short,         // a read or write does about half of what it was asked
    Stalled,       // a write returns having written nothing, and no error
    Interrupted,   // EINTR, nothing done: the layer must retry
    AccessDenied,  // EACCES, as for a file of mode 444 or a folder we may not read
    ReadOnlyFs,    // EROFS, as on a read-only mount
};
const char* FaultName(Fault fault);

using OpMask = uint32_t;
constexpr OpMask maskOf(Op op) { return OpMask(1) << unsigned(op); }
constexpr OpMask kAllOps = (OpMask(1) << kOpCount) - 1;

class FaultPlan {
  public:
    // The nth call (counted from 1) of the operations in ops fails with fault; with
    // persistent, every later call of them too.
    FaultPlan& fail(int nth, Fault fault, OpMask ops = kAllOps, bool persistent = false);

    // Calls seen while installed, and failures injected.
    int calls() const;
    int injected() const;
    // The operations of the calls seen, in order (for reports of a walk).
    std::vector<Op> trace() const;

    // Called by the layer before each system call: the fault to act out, if any.
    std::optional<Fault> next(Op op);

  private:
    struct Rule {
        int nth;
        Fault fault;
        OpMask ops;
        bool persistent;
        int seen = 0;
    };
    mutable std::mutex mutex_;
    std::vector<Rule> rules_;
    std::vector<Op> trace_;
    int injected_ = 0;
};

// Installs a plan for the life of this object (plans do not nest).
class ScopedFaultPlan {
  public:
    explicit ScopedFaultPlan(FaultPlan& plan);
    ~ScopedFaultPlan();
    ScopedFaultPlan(const ScopedFaultPlan&) = delete;
    ScopedFaultPlan& operator=(const ScopedFaultPlan&) = delete;
};

namespace detail {
// The installed plan's verdict on the next call; nothing when no plan is installed.
std::optional<Fault> injectedFault(Op op);
std::error_code faultCode(Fault fault);
}  // namespace detail

}  // namespace fs
