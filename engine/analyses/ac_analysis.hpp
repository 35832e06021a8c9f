#pragma once
// The small-signal AC analysis about the operating point: the frequency loop over the complex
// matrix G + j omega C with the transport delays, the excitation from the AC source list or the unit
// excitations of port mode, the AC post-processing in complex arithmetic, the outputs with their
// group delay and adjoint sensitivities, and the AC tables. ACAnalysis, SetACParameters, acppinit,
// ACSVEC, ACFX, ACDELY, StampACDelays and the release routines are declared in analyses.hpp.
#include <span>
#include <string_view>

namespace tirmex {

// ---- The driver ---------------------------------------------------------------------------------
// The frequency loop over the AC section's interval; true unless KSTAT is negative at its end (a
// stop request keeps the rows solved so far and still prints the tables).
bool acsolv(double* acVector, const int& nn);
// The port table T(port, entry) (entries 1 and 2 the terminal equations, 3 unused); the port
// count, 0 outside port mode.
struct PortTable {
  int T[2][3] = {};
  int& operator()(int port, int entry) { return T[port - 1][entry - 1]; }
};
int ACPTAB(PortTable& table);
// The branch values the AC post-processing reads, into their registers (real, imaginary, 0, 0).
void CopyACPairValues();
// FREQ of the point being solved.
double ACFREQ();

// ---- Port mode -----------------------------------------------------------------------------------
// The short-circuit admittance matrix of the p ports at the current frequency into Y11 .. Y22#3;
// the matrix is assembled with the 0.02 terminations and factorised.
void ACPORT(const int& p, PortTable& table, double* acVector, const int& nn);
// Inverts the n x n complex matrix (n 1 or 2) of four-double blocks (value pair, OMEGA pair),
// block (k, j) at (k - 1) + n (j - 1); 0 when a divisor is zero (matrix unchanged).
int MATNPT(const int& n, double* matrix, const int& derivatives);

// ---- Outputs, group delay and adjoint sensitivities ----------------------------------------------
// The AC output records of the current point; flag non-zero asks for the group delay. first and
// last bound the post-processing result registers (first 0 for none). False after a failed solve.
bool acoutput(const int& flag, const int& first, const int& last);
// Notes which AC outputs some table, dump or display shows with its group delay (before a sweep).
void PrepareACOutputDemands();
// The adjoint solution y of output (adr1, adr2): A^T y = d(output)/dx.
bool ACAdjNetwSolution(int adr1, int adr2, double* yRe, double* yIm);
// d(output)/d(omega) = -y^T (dA/d omega) x.
bool DphiDomega(const double* yRe, const double* yIm, double& dRe, double& dIm);
// d(output)/d(parameter p) = -y^T (dA/dp) x into elements 0 and 1 of each parameter's six.
void ACAdjointSensitivities(const double* yRe, const double* yIm, double* S);
// The AC tables from the stored rows, with the display label as sub-title.
void ACOUT(std::string_view subTitle);

// ---- Transport delays in AC ----------------------------------------------------------------------
// Records and dependence lists for n delays; false after 962.
bool AllocateACDelays(int n);
// The delay record of delay d from its dependence list and the component being evaluated; each
// coefficient is multiplied by outer. False after 962.
bool setacdly(int d, double outer);
// The delay part of -y^T (dA/d omega) x.
void DelayFrequencyDerivative(double omega, const double* xRe, const double* xIm, const double* yRe,
                              const double* yIm, double& outRe, double& outIm);
// The delay records through the diagnostic sink.
void DumpDelayRecords();
void FreeACDelayRecords();

// ---- The probe state shared by the AC group evaluator and the AC delay --------------------------
struct ACProbeStateRecord {
  int variableProbe = 0;   // 0 the base evaluation, i while variable argument i is probed
  int probedCode = 0;      // the code of the variable being probed
  int delayProbe = -1;     // -1 none, 0 the delay base evaluation, j while reference j is probed
  int referenceCount = 0;  // delay references met in the latest evaluation
  int referenceDelay[64] = {};   // per reference the delay number
  double savedBase[64] = {};     // per reference the delayed expression's base value
};
extern ACProbeStateRecord ACProbeState;
constexpr int kACDelayReferences = 64;

}  // namespace tirmex
