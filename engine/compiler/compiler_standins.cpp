// Compiler routines that the driver and the network decoders call and that are not built yet.
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {

// No threshold arguments are decoded yet, so there are no time events to generate and no events
// are counted.
void EVTGEN(int, int&) {}
int& ThresholdReferenceCount() {
  static int count = 0;
  return count;
}

// No IF-THEN-ELSE constructs are recognised yet: nothing is consumed.
void CONDI(int&, int&, NetworkScope&) {}
bool ELSEND(int&, NetworkScope&) { return false; }

// No FOR-DO loops are recognised yet.
bool FORDO(int&, int&, NetworkScope&) { return false; }

// Bracketed index expressions are not expanded yet: the statement is refused as illegal.
void DecodeBracketStatement(int&, NetworkScope&) {
  TraceScope trace("NETSTM");
  ERRMSG(1, 4, " ");
}

// ZEROREF calls stay as they are written; LAPLACE values are not rewritten.
void THRARG(NetworkScope&, StatementText&, int, int&) {}
void LAPDAT(NetworkScope&, int, int&) {}

// No initial-value statements in networks yet.
bool INICHK(StatementText&, int, int, NetworkScope&, int, int, int, int) { return false; }

// No matrices yet.
bool NETMAT(int, int& newLength, NetworkScope&) {
  newLength = 0;
  return false;
}
void MATOPS(int&, int) {}
void MatrixElementReferences(StatementText&, int, int&, int) {}
int PARMAT(int, int& newLength, int& address) {
  newLength = 0;
  address = 0;
  return 0;
}

}  // namespace tirmex
