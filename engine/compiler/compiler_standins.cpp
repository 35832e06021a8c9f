// Compiler routines that the driver and the network decoders call and that are not built yet.
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/compiler/output_codes.hpp"
#include "engine/compiler/output_specifications.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {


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
int OutputMatrixCount() { return 0; }
bool OutputMatrixAt(int, OutputMatrix&) { return false; }

// No DC sweep yet.
bool DcSweepParameter(int& type, int& code) {
  type = 0;
  code = 0;
  return false;
}

}  // namespace tirmex
