/*
 * Tells whether a text contains at least one of a set of byte strings. The constructor drops empty
 * and repeated needles, then either keeps a few for one memmem each or groups them all by length.
 * For each group a hash rolls over the text: a bitmap rules out most windows, and the rest are
 * looked up by hash and compared byte by byte, so a hash collision cannot cause a false match. A
 * set without needles finds nothing.
 */
#include "needle_set.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace linkstamp {
namespace {

// Up to this many needles memmem is quicker than rolling hashes; a single
// search has at most two.
constexpr std::size_t kDirectAtMost = 4;
constexpr std::uint64_t kBase = 0x100000001B3ull;  // odd, so every power is too
constexpr int kBitmapBits = 16;

// Earlier bytes weigh more: "ab" gives 97 * kBase + 98, modulo 2^64. The rolling step in
// Group::foundIn relies on this exact form.
std::uint64_t hashOf(std::string_view text) {
  std::uint64_t hash = 0;
  for (char c : text) hash = hash * kBase + static_cast<unsigned char>(c);
  return hash;
}

// Spreads the hash's bits over the bitmap's index.
std::size_t slotOf(std::uint64_t hash) {
  // The top 16 bits give a slot from 0 to 65535, just what the bitmap's 1024 words hold.
  return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ull) >> (64 - kBitmapBits));
}

bool bitSet(const std::vector<std::uint64_t>& bitmap, std::size_t slot) {
  return (bitmap[slot / 64] >> (slot % 64)) & 1u;
}

}  // namespace

NeedleSet::NeedleSet(const std::vector<std::string>& needles) {
  std::vector<std::string> distinct;
  for (const std::string& needle : needles) {
    if (!needle.empty()) distinct.push_back(needle);
  }
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  if (distinct.size() <= kDirectAtMost) {
    direct_ = std::move(distinct);
    return;
  }
  std::map<std::size_t, std::vector<std::string>> byLength;
  for (std::string& needle : distinct) byLength[needle.size()].push_back(std::move(needle));
  for (auto& [length, ofLength] : byLength) {
    Group group;
    group.length = length;
    // Multiplies length - 1 times, matching the weight hashOf gives a window's first byte.
    for (std::size_t i = 1; i < length; ++i) group.leadingPower *= kBase;
    group.bitmap.assign((std::size_t{1} << kBitmapBits) / 64, 0);
    for (std::string& needle : ofLength) {
      const std::uint64_t hash = hashOf(needle);
      const std::size_t slot = slotOf(hash);
      group.bitmap[slot / 64] |= std::uint64_t{1} << (slot % 64);
      group.byHash.emplace_back(hash, std::move(needle));
    }
    // holds searches by hash with lower_bound, which needs this order.
    std::sort(group.byHash.begin(), group.byHash.end());
    groups_.push_back(std::move(group));
  }
}

bool NeedleSet::foundIn(std::string_view text) const {
  for (const std::string& needle : direct_) {
    if (memmem(text.data(), text.size(), needle.data(), needle.size()) != nullptr) return true;
  }
  return std::any_of(groups_.begin(), groups_.end(), [&](const Group& group) { return group.foundIn(text); });
}

bool NeedleSet::Group::foundIn(std::string_view text) const {
  if (text.size() < length) return false;
  std::uint64_t hash = hashOf(text.substr(0, length));
  for (std::size_t at = 0;; ++at) {
    if (bitSet(bitmap, slotOf(hash)) && holds(hash, text.data() + at)) return true;
    // Checked after the window is tested, so the last one counts: length 5 in 7 bytes tries 0, 1
    // and 2.
    if (at + length >= text.size()) return false;
    // Drop the byte that leaves the window, take the one that enters it.
    hash = (hash - static_cast<unsigned char>(text[at]) * leadingPower) * kBase +
           static_cast<unsigned char>(text[at + length]);
  }
}

bool NeedleSet::Group::holds(std::uint64_t hash, const char* at) const {
  auto it = std::lower_bound(byHash.begin(), byHash.end(), hash,
                             [](const auto& entry, std::uint64_t wanted) { return entry.first < wanted; });
  // Different needles may share a hash, so every entry with it is compared.
  for (; it != byHash.end() && it->first == hash; ++it) {
    if (std::memcmp(it->second.data(), at, length) == 0) return true;
  }
  return false;
}

}  // namespace linkstamp
