// Counts heap allocations while armed: operator new everywhere, and malloc
// and its kin on glibc builds without a sanitizer. Link the object library
// kivo_alloc_counter into the test executable.
#pragma once

namespace kivo_test::alloc {

enum class Scope {
    thisThread,    // allocations made by the thread that armed the counter
    wholeProcess,  // allocations made by any thread
};

// Arming resets the count.
void arm(bool on, Scope scope = Scope::thisThread);
long count();

// Called by the replaced allocation functions.
void note();

// The allocations made by call().
template <typename F>
long during(F &&call, Scope scope = Scope::thisThread) {
    arm(true, scope);
    call();
    arm(false, scope);
    return count();
}

}  // namespace kivo_test::alloc
