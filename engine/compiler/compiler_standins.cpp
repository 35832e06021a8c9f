// Compiler routines that the driver and the network decoders call and that are not built yet.
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {

// No DEF or PREFIX statements of model bodies yet.
bool ModelHeadStatement(int&, int, int, int) { return false; }

// No matrices yet.
bool NETMAT(int, int& newLength, NetworkScope&) {
  newLength = 0;
  return false;
}
void MATOPS(int&, int) {}
void MatrixElementReferences(StatementText&, int, int&, int) {}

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
