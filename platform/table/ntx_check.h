// Checking an index file whole: the tree's shape, its order and its free
// list, read on their own without the live index (ntx.h). The tests and the
// sample installation's checker use it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::table {

// What a full check of an index file found; `problem` is empty when the
// file is a valid tree: offsets and counts within their pages, every page
// reached once, leaves at one depth, keys in order, every record number
// once, free pages outside the tree.
struct NtxCheck {
  std::string problem;
  uint64_t keys = 0;
  uint32_t pages = 0;  // pages in the tree
  uint32_t depth = 0;  // levels, 1 for a lone leaf
  uint32_t freePages = 0;  // on the free list
  uint32_t filePages = 0;  // in the file, the header not counted
  std::vector<std::pair<std::string, uint32_t>> items;  // in index order
};

NtxCheck checkNtx(std::string_view name);

}  // namespace platform::table
