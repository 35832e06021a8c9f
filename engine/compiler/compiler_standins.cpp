// Compiler routines that the driver and the network decoders call and that are not built yet.
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/matrices.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {

// No threshold arguments are decoded yet, so there are no time events to generate.
void EVTGEN(int, int&) {}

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

// No DEF or PREFIX statements of model bodies yet.
bool ModelHeadStatement(int&, int, int, int) { return false; }

// ZEROREF calls stay as they are written; LAPLACE values are not rewritten.
void THRARG(NetworkScope&, StatementText&, int, int&) {}
void LAPDAT(NetworkScope&, int, int&) {}

// No initial-value statements in networks yet.
bool INICHK(StatementText&, int, int, NetworkScope&, int, int, int, int) { return false; }

// The parameter statement register of $CON is not built yet: the records of matrix elements that
// follow other parameters are not kept.
bool AppendParameterStatement(std::span<const int>) { return true; }

// No procedures are defined yet: every name is "not in the function-and-table range".
void PROARG(int, int& function, std::span<int>, int& count, int& error) {
  function = 0;
  count = 0;
  error = 3;
}

// No user prefixes are defined yet.
int UserPrefixModel(std::string_view) { return 0; }
void TOKEDT(int, int&) {}

// Procedure and model references are not rewritten yet: such a statement is refused as illegal.
void ExpandProcedureReference(NetworkScope&, int&, int, std::span<const int>, int) {
  TraceScope trace("PROREF");
  ERRMSG(1, 4, " ");
}
void RewriteModelReference(NetworkScope&, int&) {
  TraceScope trace("MODREF");
  ERRMSG(1, 4, " ");
}

}  // namespace tirmex
