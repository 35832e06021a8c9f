// The end of input: what the post-input processing does with the compiler's stores before the
// model processing reads them.
#include <cstdlib>

#include "engine/compiler/compiler.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/model.hpp"

namespace tirmex {

bool AppendCoefficientStore() {
  const int count = CoefficientStore.count;
  if (count <= 0) return true;
  TraceScope trace("TERMIN");
  const int before = RUNCOM.registerCount;
  if (before + count + 3 > NWWREL) {
    ERRMSG(1, 201, " ");
    return false;
  }
  for (int i = 1; i <= count; ++i) VV(before + i) = CoefficientStore.value(i);
  RUNCOM.registerCount = before + count;
  // The coefficient word of a stamp record is the second-last word of the record.
  const int ip = RUNCOM.IPCOMP;
  if (ip <= 0 || !Table1<int, NWWCOD>::InRange(ip)) return true;
  const int n = KK(ip);
  for (int i = 1; i <= n && Table1<int, NWWCOD>::InRange(ip + i + 1); ++i) {
    const int r = std::abs(KK(ip + i));
    const int next = std::abs(KK(ip + i + 1));
    if (!Table1<int, NWWCOD>::InRange(r) || !Table1<int, NWWCOD>::InRange(next - 2)) continue;
    const int type = std::abs(KK(r)) % 1000;
    if (type == 50 || type == 51) KK(next - 2) += before;
  }
  return true;
}

}  // namespace tirmex
