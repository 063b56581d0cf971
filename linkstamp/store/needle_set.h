#pragma once
// Whether a text holds any of many needles, for a search that looks for
// many texts at once: one pass over the text per distinct needle length,
// whatever the number of needles.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace linkstamp {

class NeedleSet {
 public:
  // Empty needles are left out: they would be found in every text.
  explicit NeedleSet(const std::vector<std::string>& needles);

  bool empty() const { return direct_.empty() && groups_.empty(); }
  // Whether some needle stands in text.
  bool foundIn(std::string_view text) const;

 private:
  // The needles of one length, found by a hash rolled over the text: a
  // small bitmap turns most positions away at once, the sorted hashes and
  // a byte compare settle the rest.
  struct Group {
    std::size_t length = 0;
    std::uint64_t leadingPower = 1;  // kBase to the power length - 1
    std::vector<std::uint64_t> bitmap;
    std::vector<std::pair<std::uint64_t, std::string>> byHash;  // sorted
    bool foundIn(std::string_view text) const;
    bool holds(std::uint64_t hash, const char* at) const;
  };

  // Few needles are looked for one by one, which is quicker for them.
  std::vector<std::string> direct_;
  std::vector<Group> groups_;
};

}  // namespace linkstamp
