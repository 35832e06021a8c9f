// The post-processing statements of the DC, transient and periodic sections as units of evaluation.
// An assignment is its head (the target) and its body up to the separator. An IF compiles to its
// condition, the IF word and a skip word; the condition becomes a unit of its own, and the skip word
// (like the one that ends a THEN part before its ELSE) becomes a skip over whole units. Each
// assignment and condition is one compiled function and each skip one jump group, so that an IF
// block moves the walk over statements as a condition and its jump do in the component list.
#pragma once

#include <vector>

#include "engine/frame/function_code.hpp"

namespace tirmex {

enum class PostUnitKind { kAssignment, kCondition, kSkip };

struct PostUnit {
  PostUnitKind kind = PostUnitKind::kAssignment;
  int first = 0;      // its first word in the statement list, from 1
  int last = 0;       // its last word: the separator, the IF word or the skip word
  int bodyFirst = 0;  // the words its function computes, without the closing separator
  int bodyLast = -1;
  int skipped = 0;    // a skip: the units it passes over
};

// The units of a statement list of `length` words, word(i) giving word i.
template <class WordAt>
std::vector<PostUnit> PostStatementUnits(WordAt word, int length) {
  std::vector<PostUnit> units;
  for (int i = 1; i <= length;) {
    PostUnit u;
    u.first = i;
    if (IsJumpWord(word(i))) {
      u.kind = PostUnitKind::kSkip;
      u.last = i;
    } else {
      int j = i;
      // An IF word counts only where its skip word follows; elsewhere it stays in the statement.
      while (j < length && word(j) != kAssignWord && !(word(j) == kIfSkipWord && IsJumpWord(word(j + 1)))) ++j;
      u.last = j;
      if (word(j) == kIfSkipWord && j < length) {
        u.kind = PostUnitKind::kCondition;
        u.bodyFirst = i;
        u.bodyLast = j - 1;
      } else {
        u.bodyFirst = i + 1;
        u.bodyLast = word(j) == kAssignWord ? j - 1 : j;
      }
    }
    units.push_back(u);
    i = u.last + 1;
  }
  // A skip word passes over the words that follow it: it lands on the first unit past them.
  for (std::size_t u = 0; u < units.size(); ++u) {
    if (units[u].kind != PostUnitKind::kSkip) continue;
    const long target = static_cast<long>(units[u].last) + JumpLength(word(units[u].last)) + 1;
    int n = 0;
    for (std::size_t v = u + 1; v < units.size() && units[v].first < target; ++v) ++n;
    units[u].skipped = n;
  }
  return units;
}

// How many of the units compile to functions (every one but the skips).
inline int PostFunctionCount(const std::vector<PostUnit>& units) {
  int n = 0;
  for (const PostUnit& u : units) n += u.kind != PostUnitKind::kSkip ? 1 : 0;
  return n;
}

}  // namespace tirmex
