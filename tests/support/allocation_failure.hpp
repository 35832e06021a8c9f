#pragma once
// The test binary's own new (std::nothrow) for arrays, which can refuse an allocation: the run
// arrays of the engine and the plot's sample table are taken that way, and their callers must
// survive a refusal.
namespace tirmex::test {

// Allocations to let through before one fails; -1 (the default) lets every one through. The
// failing allocation sets it back to -1.
int& NothrowAllocationsBeforeFailure();

}  // namespace tirmex::test
