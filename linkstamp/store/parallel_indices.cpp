#include "parallel_indices.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace linkstamp {
namespace {

// Indices are handed out in small batches: few enough atomic operations,
// yet an even spread when some items take longer than others.
constexpr std::size_t kBatch = 32;

}  // namespace

void forEachIndexInParallel(std::size_t count, const std::function<void(std::size_t)>& work) {
  std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
  threads = std::min(threads, (count + kBatch - 1) / kBatch);
  if (threads <= 1) {
    for (std::size_t i = 0; i < count; ++i) work(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  auto drain = [&] {
    for (;;) {
      std::size_t begin = next.fetch_add(kBatch, std::memory_order_relaxed);
      if (begin >= count) return;
      std::size_t end = std::min(count, begin + kBatch);
      for (std::size_t i = begin; i < end; ++i) work(i);
    }
  };
  std::vector<std::jthread> helpers;
  helpers.reserve(threads - 1);
  for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(drain);
  drain();  // the calling thread takes its share too
}

}  // namespace linkstamp
