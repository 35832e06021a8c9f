// The end of input: what the post-input processing does with the compiler's stores before the
// model processing reads them.
#include <cstdlib>

#include "engine/compiler/compiler.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/record_views.hpp"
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
  // The coefficient word of a stamp record, the one before its last word, becomes a VV code.
  const ComponentList list;
  if (!list.Exists()) return true;
  const int n = list.Count();
  for (int i = 1; i <= n && KK.InRange(list.Position() + i + 1); ++i) {
    const int r = list.RecordPosition(i);
    const int end = list.RecordEnd(i);
    if (!KK.InRange(r) || !KK.InRange(end - 2)) continue;
    const int kind = list.Record(i).Kind();
    if (kind == kTypeStamp || kind == kTypeStampDerivative) list.Stamp(i).CoefficientWord() += before;
  }
  return true;
}

}  // namespace tirmex
