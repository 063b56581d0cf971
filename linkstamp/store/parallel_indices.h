#pragma once
// Runs work(i) for every i below count, spread over the hardware threads.
// Each index runs exactly once; callers keep their order by writing result i
// into slot i. Returns once all have run.
#include <cstddef>
#include <functional>

namespace linkstamp {

void forEachIndexInParallel(std::size_t count, const std::function<void(std::size_t)>& work);

}  // namespace linkstamp
