#pragma once
// The periodic steady state: cycles of integration over whole periods whose period-end states the
// epsilon algorithm extrapolates to their limit, then one final period from the extrapolated state
// with every output on, and the frequency spectrum of that period's samples. The entry of the
// analysis loop is PeriodicSteadyState (analyses.hpp); FreePeriodicStore releases the storage.
#include "engine/frame/fixed_types.hpp"

namespace tirmex {

// The spectrum: ten outputs at most, 1025 samples over the final period (a 1024-point transform),
// the mean and 40 harmonics of each output.
constexpr int kSpectrumOutputs = 10;
constexpr int kSpectrumSampleColumns = 2048;
constexpr int kSpectrumExponent = 10;
constexpr int kSpectrumHarmonics = 40;
constexpr int kSpectrumRowLength = 5 * kSpectrumHarmonics + 5;  // entries 0 .. 204

// The sizes of the work storage from the periodic parameter row: the variables, the columns of the
// period-end store, 1 when a spectrum follows (else 0) and the extrapolation order 2M.
void PERSIZ(int& N, int& Ncol, int& f, int& d);

// The interval of the running periodic analysis as its start sets it: its start and the end of a
// cycle of Q + 2M NPER periods. False when no periodic analysis set one in this run.
bool PeriodicInterval(double& start, double& end);

// The analysis on the storage of PeriodicSteadyState (leading dimension N for the period-end
// states and the epsilon table, 10 for the samples).
void PERIS(View1<double> weights, View1<double> periodEnds, View1<double> samples, View1<double> epsilon,
           long epsilonSize);

// The epsilon algorithm of Wynn, component by component, over the d + 1 states of periodEnds: the
// limit goes into the solution vector, converged := 1 when its weighted distance from the first
// state is below the tolerance. A table that divides by zero at an even level records 653 and
// leaves converged 0.
void EXTRAP(View1<const double> periodEnds, View1<double> epsilon, long epsilonSize, View1<const double> weights,
            int d, int N, int& converged);

// The spectrum pass over the samples of the final period, and its work: FOUR transforms NEXP-power
// samples per output into NH harmonics, lists them and writes the spectrum's dump files.
void FF(View1<const double> samples);
void FOUR(int NEXP, int NH, View1<const double> samples);

// Row m (0 the axis row: harmonic numbers and frequencies) of the spectrum table of the last FOUR;
// null outside rows 0 to 10.
const double* SpectrumTableRow(int m);

// The mean and harmonics of the samples of one output (1025 values, the period's start and end
// first and last) into row (kSpectrumRowLength doubles) as FOUR lays them out.
void TransformSpectrumOutput(View1<const double> samples, int NEXP, int NH, double* row);

}  // namespace tirmex
