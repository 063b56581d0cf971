#include "uri_arena_linux.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "link_parser_linux.h"

namespace linkstamp {
namespace {

// uriparser's own checks of a memory manager: allocate, write, reallocate,
// read back, free.
TEST(UriArena, PassesTheParsersOwnMemoryManagerChecks) {
  UriArena arena;
  EXPECT_EQ(uriTestMemoryManager(arena.manager()), URI_SUCCESS);
}

// Many small allocations, across many blocks, stay apart and keep what was
// written into them until the arena ends.
TEST(UriArena, SmallAllocationsAcrossBlocksKeepTheirBytes) {
  UriArena arena;
  UriMemoryManager* m = arena.manager();
  std::vector<unsigned char*> made;
  for (int i = 0; i < 100000; ++i) {
    const std::size_t size = 1 + static_cast<std::size_t>(i % 40);
    auto* p = static_cast<unsigned char*>(m->malloc(m, size));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(void*), 0u);
    std::memset(p, i & 0xFF, size);
    made.push_back(p);
  }
  for (int i = 0; i < 100000; ++i) {
    const std::size_t size = 1 + static_cast<std::size_t>(i % 40);
    for (std::size_t k = 0; k < size; ++k) ASSERT_EQ(made[i][k], i & 0xFF) << i;
  }
}

// realloc keeps the old contents up to the smaller size, whichever way it
// goes, for a block larger than any block size as well; calloc zeroes.
TEST(UriArena, ReallocKeepsTheContentsAndCallocZeroes) {
  UriArena arena;
  UriMemoryManager* m = arena.manager();
  for (std::size_t from : {std::size_t{8}, std::size_t{1000}, std::size_t{3} << 20}) {
    for (std::size_t to : {std::size_t{1}, std::size_t{16}, std::size_t{5000}, std::size_t{4} << 20}) {
      std::string pattern(from, '\0');
      for (std::size_t k = 0; k < from; ++k) pattern[k] = static_cast<char>('a' + k % 26);
      void* p = m->malloc(m, from);
      ASSERT_NE(p, nullptr);
      std::memcpy(p, pattern.data(), from);
      void* q = m->realloc(m, p, to);
      ASSERT_NE(q, nullptr);
      const std::size_t kept = from < to ? from : to;
      EXPECT_EQ(std::string(static_cast<char*>(q), kept), pattern.substr(0, kept)) << from << " to " << to;
    }
  }
  void* fresh = m->realloc(m, nullptr, 24);
  ASSERT_NE(fresh, nullptr);
  auto* zeroed = static_cast<unsigned char*>(m->calloc(m, 100, 3));
  ASSERT_NE(zeroed, nullptr);
  for (int k = 0; k < 300; ++k) ASSERT_EQ(zeroed[k], 0) << k;
  EXPECT_EQ(m->malloc(m, SIZE_MAX), nullptr);
}

// A link of a few hundred thousand segments, each its own node, takes many
// blocks; the parser's verdict is the same as on a short link.
TEST(UriArena, ALinkOfManySegmentsParsesAsAShortOneDoes) {
  std::string path;
  for (int i = 0; i < 300000; ++i) path += "ab/";
  LinuxLinkParser parser;
  auto link = parser.parse("https://e.com/" + path + "?q#f");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->scheme(), "https");
  EXPECT_EQ(link->absoluteString().size(), 14 + path.size() + 4);
  EXPECT_EQ(parser.parse("https://e.com/" + path + "a b"), nullptr);
  EXPECT_EQ(parser.parse("https://e.com/" + path + "%zz"), nullptr);
}

}  // namespace
}  // namespace linkstamp
