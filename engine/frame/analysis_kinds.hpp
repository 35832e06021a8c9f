#pragma once
// The analysis kinds. One number names an analysis everywhere: the section that asks for it, the
// value of IMODE while it runs, and the column of every per-kind row and list (parameter rows,
// output lists, initial values, sweep and ACCEPT lists, sensitivity lists, counters). The lists of
// outputs and sensitivities go on past the four analyses with the description's and the spectrum's.

namespace tirmex {

constexpr int kDcKind = 1;         // $$D.C: operating point and sweeps
constexpr int kTransientKind = 2;  // $$TRA
constexpr int kPeriodicKind = 3;   // $$PER: periodic steady state
constexpr int kAcKind = 4;         // $$A.C: small signal
constexpr int kAnalysisKinds = 4;

// IMODE outside the four analyses. No analysis is also the kind of $$DES and $$STO.
constexpr int kNoAnalysis = 0;
constexpr int kReadingDescription = -1;  // the description is read and expanded
constexpr int kSpectrumRunning = -3;     // the spectrum of a periodic steady state is computed

// Output slots after the four kinds: the outputs of $$DES, whose sensitivity parameters apply to
// every analysis, and the spectrum of a periodic steady state ("MODE=FFT").
constexpr int kDescriptionSlot = 5;
constexpr int kSpectrumSlot = 6;
constexpr int kOutputSlots = 6;
constexpr int kSensitivityKinds = 5;  // the four analyses and the description

// The counters of factorizations and substitutions keep a fifth kind: the DC solution that a
// transient run reaches (DC method TRANSI).
constexpr int kDcByTransientKind = 5;

constexpr bool IsDc(int kind) { return kind == kDcKind; }
constexpr bool IsTransient(int kind) { return kind == kTransientKind; }
constexpr bool IsPeriodic(int kind) { return kind == kPeriodicKind; }
constexpr bool IsAc(int kind) { return kind == kAcKind; }
// Transient and periodic steady state integrate in time: TIME is their independent variable and
// only they detect events.
constexpr bool IsTimeDomain(int kind) { return kind == kTransientKind || kind == kPeriodicKind; }
// AC and the spectrum run over frequency.
constexpr bool IsFrequencyDomain(int kind) { return kind == kAcKind || kind == kSpectrumSlot; }
// One of the four analyses (as IMODE: an analysis is running).
constexpr bool IsAnalysisKind(int kind) { return kind >= kDcKind && kind <= kAcKind; }

}  // namespace tirmex
