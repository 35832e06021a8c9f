/*
 * Keeps the single connection record that callers share by reference.
 */
#include "gui/xlayer/display_connection.hpp"

namespace tirmex {
namespace {

DisplayConnection gConnection;

}  // namespace

DisplayConnection& Connection() { return gConnection; }
int GetDisplayDepth() { return gConnection.depth; }
// Assigns in place, so references from Connection() stay valid and see the reset values.
void ResetDisplayConnection() { gConnection = DisplayConnection{}; }

}  // namespace tirmex
