/*
 * Keeps the fault plan installed for the whole process and decides, call by call, whether a
 * file-layer operation fails. Every call is added to the plan's trace. Each rule whose mask covers
 * the operation counts the call, even when an earlier rule has already chosen the fault. Among the
 * rules that hit, the first one added wins. ScopedFaultPlan sets and clears the one pointer that
 * injectedFault reads.
 */
#include "fs/FaultPlan.h"

#include <atomic>
#include <cerrno>

namespace fs {

namespace {
std::atomic<FaultPlan*> installed{nullptr};
}

const char* FaultName(Fault fault) {
    switch (fault) {
        case Fault::NoSpace: return "ENOSPC";
        case Fault::IoError: return "EIO";
        case Fault::Short: return "short";
        case Fault::Stalled: return "stalled";
        case Fault::Interrupted: return "EINTR";
        case Fault::AccessDenied: return "EACCES";
        case Fault::ReadOnlyFs: return "EROFS";
    }
    // Reached only for a value outside the enum.
    return "?";
}

FaultPlan& FaultPlan::fail(int nth, Fault fault, OpMask ops, bool persistent) {
    std::lock_guard<std::mutex> lock(mutex_);
    rules_.push_back(Rule{nth, fault, ops, persistent});
    return *this;
}

int FaultPlan::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return int(trace_.size());
}

int FaultPlan::injected() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return injected_;
}

std::vector<Op> FaultPlan::trace() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return trace_;
}

std::optional<Fault> FaultPlan::next(Op op) {
    std::lock_guard<std::mutex> lock(mutex_);
    trace_.push_back(op);
    std::optional<Fault> verdict;
    for (Rule& rule : rules_) {
        if (!(rule.ops & maskOf(op))) continue;
        ++rule.seen;
        // With nth 3 and persistent set, calls 1 and 2 pass and calls 3, 4 and later fail; without
        // persistent, only the 3rd call fails.
        const bool hit = rule.seen == rule.nth || (rule.persistent && rule.seen > rule.nth);
        if (hit && !verdict) verdict = rule.fault;
    }
    // injected_ counts failed calls, not rules, so two rules hitting one call count once.
    if (verdict) ++injected_;
    return verdict;
}

ScopedFaultPlan::ScopedFaultPlan(FaultPlan& plan) {
    installed.store(&plan);
}

ScopedFaultPlan::~ScopedFaultPlan() {
    installed.store(nullptr);
}

namespace detail {

std::optional<Fault> injectedFault(Op op) {
    FaultPlan* plan = installed.load(std::memory_order_relaxed);
    // Without an installed plan, nothing is traced or counted.
    if (!plan) return std::nullopt;
    return plan->next(op);
}

std::error_code faultCode(Fault fault) {
    switch (fault) {
        case Fault::NoSpace: return std::make_error_code(std::errc::no_space_on_device);
        case Fault::IoError: return std::make_error_code(std::errc::io_error);
        case Fault::Interrupted: return std::make_error_code(std::errc::interrupted);
        case Fault::AccessDenied: return std::make_error_code(std::errc::permission_denied);
        case Fault::ReadOnlyFs: return std::make_error_code(std::errc::read_only_file_system);
        case Fault::Short:
        // Short and Stalled have no error code because the read and write loops act them out
        // themselves; the empty code means the call goes ahead.
        case Fault::Stalled: break;
    }
    return {};
}

}  // namespace detail

}  // namespace fs
