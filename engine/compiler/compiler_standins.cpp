// Compiler routines that the driver and the network decoders call and that are not built yet.
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/matrices.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {

// No DEF or PREFIX statements of model bodies yet.
bool ModelHeadStatement(int&, int, int, int) { return false; }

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
