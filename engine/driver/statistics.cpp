/*
 * Gathers the operation counts of a finished run and writes them to the output listing, to the
 * report lines and, where there is a separate console, to the console as well. OPSTAT first asks
 * the linear solver for its matrix counts and stores them in RUNCOM, then prints the optional
 * directory and variable listings, then runs the same block of text once per destination. The
 * counts by analysis kind are read from RUNCOM, so the analyses must have finished before it is
 * called. AnyOutputListExists decides only whether the closing console line names the output file.
 */
#include "engine/driver/statistics.hpp"

#include <cmath>
#include <string>

#include "engine/analyses/analyses.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/phase_timer.hpp"
#include "engine/frame/run_environment.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/solvers/solvers.hpp"
#include "platform/edit_descriptors.hpp"

namespace tirmex {

bool AnyOutputListExists() {
  // One nonzero IPOUT entry is enough, so the scan stops at the first; with all entries zero the
  // result is false.
  for (int k = 1; k <= kDescriptionSlot; ++k)
    if (RUNCOM.IPOUT(k) != 0) return true;
  return false;
}

void OPSTAT() {
  using platform::EditI;
  // The zeros matter: a nonzeros count still at 0 after the call below means that the solver had
  // nothing to give.
  int nonzeros = 0, factorOps = 0, substOps = 0, subMatrix = 0, permutations = 0;
  // A requested AC analysis takes the counts of the complex factorization; otherwise those of the
  // real Jacobian are used.
  if (RUNCOM.KOMAND(kAcKind) > 0)
    ComplexLUStatistics(nonzeros, factorOps, substOps, subMatrix, permutations);
  else
    JacobianStatistics(nonzeros, factorOps, substOps, subMatrix, permutations);
  bool pivoting = nonzeros > 0;
  // Without new counts the values already in RUNCOM stand, and they are what the lines and the
  // total below use.
  if (pivoting) {
    RUNCOM.nonzerosWithFill = nonzeros;
    RUNCOM.factorOperations = factorOps;
    RUNCOM.substOperations = substOps;
  }
  const int dc = RUNCOM.factorizations(kDcKind);
  const int tr = RUNCOM.factorizations(kTransientKind), trs = RUNCOM.substitutions(kTransientKind);
  const int ps = RUNCOM.factorizations(kPeriodicKind), pss = RUNCOM.substitutions(kPeriodicKind);
  const int ac = RUNCOM.factorizations(kAcKind), acs = RUNCOM.substitutions(kAcKind);
  const int preTr = RUNCOM.factorizations(kDcByTransientKind), preTrs = RUNCOM.substitutions(kDcByTransientKind);

  int out = RUNCOM.OutputUnit();
  if (OPTCOM.showDir != 0) {
    DWRITE(out, 100, "");
    // The first empty row ends the list, even if later rows are filled; each row is cut to 79
    // characters.
    for (int r = 1; r <= kFileReportRows && !FILRPT(r).IsEmptyText(); ++r)
      DWRITE(out, 1, FILRPT(r).Trimmed().substr(0, 79));
  }
  // The listing flag: "-show var" or SHOWVAR in a $PAR subsection.
  if (OPTCOM.showVar != 0 || RUNCOM.varListingFlag != 0) {
    // VNAMES runs with the output unit set to 0. The unit saved in out must be put back
    // afterwards, because OutputUnit is shared state that outlives this call.
    RUNCOM.OutputUnit() = 0;
    VNAMES();
    RUNCOM.OutputUnit() = out;
  }

  // Declared outside the loop because it is computed in pass 1 and printed again in pass 2.
  double total = 0;
  for (int pass = 1; pass <= 2; ++pass) {
    int u = out;
    if (pass == 2) {
      // The second pass is dropped when the listing already goes to the console or no console unit
      // is set, so the text never appears twice on one unit.
      if (out == kConsoleUnit || RUNCOM.ConsoleUnit() == 0) break;
      u = kConsoleUnit;
    }
    auto line = [u](int spacing, const std::string& text) { DWRITE(u, spacing, text.substr(0, 72)); };
    // Report lines are added in the first pass only; adding them in both would enter each of them
    // twice.
    if (pass == 1) {
      DWRITE(u, 100, " ");
      AddReportLine("Problem size:" + EditI(RUNCOM.NSYSTO, 5) + " variables (incl" + EditI(RUNCOM.NSYSV, 5) +
                        " implicit)" + EditI(RUNCOM.nNodes, 5) + " nodes" + EditI(RUNCOM.nonzerosWithFill, 7) +
                        " nonzeros",
                    true);
    }
    std::string vars = " Number of variables:" + EditI(RUNCOM.NSYSTO, 5);
    if (RUNCOM.NSYSV > 1)
      vars += "     (of which" + EditI(RUNCOM.NSYSV, 5) + " are implicit)";
    else if (RUNCOM.NSYSV == 1)
      vars += "     (of which" + EditI(1, 3) + " is implicit)";
    else
      vars += "     (of which none are implicit)";
    line(1, vars);
    line(1, " Number of nodes:" + EditI(RUNCOM.nNodes, 5));
    line(1, " Number of non-zero coefficients before factorization:" + EditI(RUNCOM.nonzerosBefore, 6));
    line(1, "");
    line(1, " Number of non-zero coefficients incl. fill-ins:" + EditI(RUNCOM.nonzerosWithFill, 6));
    line(1, " Number of factorization operations:" + EditI(RUNCOM.factorOperations, 11));
    line(1, " Number of substitution operations: " + EditI(RUNCOM.substOperations, 6));
    line(1, "");
    // subMatrix and permutations hold counts only if the solver delivered them, so these lines are
    // left out otherwise.
    if (pivoting) {
      line(1, " Size of full sub-matrix for row-permutation:" + EditI(subMatrix, 4));
      line(1, " Max number of row-permutations per factorization:" + EditI(permutations, 3));
      line(1, "");
    }
    if (RUNCOM.KOMAND(kDcKind) > 0) {
      // One count serves for iterations, factorizations and substitutions alike, as each DC
      // iteration is taken to do one of each.
      if (pass == 1)
        AddReportLine("DC-analysis:" + EditI(dc, 6) + " iterations" + EditI(dc, 6) + " factorizations" + EditI(dc, 6) +
                          " substitutions",
                      true);
      line(1, " PRE-DC TRANSIENT ANALYSIS:");
      line(1, "  Number of integration steps " + EditI(RUNCOM.preDcTransientSteps, 8));
      line(1, "  Number of factorizations:   " + EditI(preTr, 8));
      line(1, "  Number of substitutions:    " + EditI(preTrs, 8));
      line(1, " DC-ANALYSIS:");
      line(1, "  Number of factorizations:   " + EditI(dc, 8));
      line(1, "  Number of substitutions:    " + EditI(dc, 8));
    }
    if (RUNCOM.KOMAND(kTransientKind) > 0) {
      if (pass == 1)
        AddReportLine("Trans.analysis:" + EditI(RUNCOM.transientSteps, 6) + " steps" + EditI(tr, 6) +
                          " factorizations" + EditI(trs, 6) + " substitutions",
                      true);
      line(1, " TRANSIENT ANALYSIS:");
      line(1, "  Number of integration steps " + EditI(RUNCOM.transientSteps, 8));
      line(1, "  Number of factorizations:   " + EditI(tr, 8));
      line(1, "  Number of substitutions:    " + EditI(trs, 8));
    }
    if (RUNCOM.KOMAND(kPeriodicKind) > 0) {
      if (pass == 1) {
        AddReportLine("Per.st.st:" + EditI(RUNCOM.periodsLowPass, 4) + " periods for lp-filtering" +
                          EditI(RUNCOM.periodsPerIteration, 4) + " periods per iteration",
                      true);
        AddReportLine("Per.st.st:" + EditI(RUNCOM.periodicIterations, 4) + " iterations" +
                          EditI(RUNCOM.periodicSteps, 6) + " steps per period",
                      true);
        AddReportLine("Per.st.st:" + EditI(ps, 6) + " factorizations" + EditI(pss, 6) + " substitutions", true);
      }
      line(1, " PERIODIC STEADY STATE ANALYSIS:");
      line(1, "  Number of periods for lp-filtering:" + EditI(RUNCOM.periodsLowPass, 5));
      line(1, "  Number of periods per iteration:   " + EditI(RUNCOM.periodsPerIteration, 5));
      line(1, "  Number of iterations:" + EditI(RUNCOM.periodicIterations, 5));
      line(1, "  Total number of integration steps:" + EditI(RUNCOM.periodicSteps, 8));
      line(1, "");
      line(1, "  Number of factorizations:   " + EditI(ps, 8));
      line(1, "  Number of substitutions:    " + EditI(pss, 8));
    }
    if (RUNCOM.KOMAND(kAcKind) > 0) {
      // Each frequency counts as one factorization and two substitutions, so 10 frequencies are
      // reported with 20 substitutions.
      if (pass == 1)
        AddReportLine("AC-analysis:" + EditI(ac, 5) + " frequencies" + EditI(ac, 5) + " factorizations" +
                          EditI(2 * ac, 5) + " substitutions",
                      true);
      line(1, " AC-ANALYSIS:");
      line(1, "  Number of frequency points:      " + EditI(ac, 6));
      line(1, "  Number of complex factoraizations" + EditI(ac, 6));
      line(1, "  Number of complex substitutions: " + EditI(acs, 6));
    }
    if (pass == 1) {
      // A complex multiplication costs four real ones, hence weight 4 for an AC factorization and
      // 8 for its two substitutions. With 1000 factor and 200 substitution operations, ac = 10, dc
      // = 5 and no other analysis, the total is 1000 * 45 + 200 * 85 = 62000. The sum is formed in
      // double because such products can exceed the range of int.
      total = static_cast<double>(RUNCOM.factorOperations) * (4.0 * ac + dc + tr + ps) +
              static_cast<double>(RUNCOM.substOperations) * (8.0 * ac + dc + trs + pss);
    }
    std::string count = platform::EditF(total, 16, 0);
    // With no decimals the edited number can still end in a point, as in "62000."; it is dropped
    // so that the count reads as a whole number.
    if (!count.empty() && count.back() == '.') count.pop_back();
    line(2, " TOTAL OPERATION COUNT:" + count);
    line(1, "");
  }
  DWRITE(RUNCOM.ConsoleUnit(), 1, "");
  // The name is cut to 63 characters, which with the 8 of the label keeps the line within the 72
  // used above.
  if (AnyOutputListExists()) DWRITE(RUNCOM.ConsoleUnit(), 1, "OUTPUT: " + GetOutputFile().substr(0, 63));
}

}  // namespace tirmex
