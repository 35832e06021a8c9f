#pragma once
// Evaluation of the engine-side description at one point, and the entry of its results into the
// equation system. jaceval walks one evaluation list: each group goes through the function
// evaluator FX (its compiled function times its factor, with the derivatives by the system
// variables among its arguments and by the sensitivity parameters), the matrix evaluator MFX, or
// for AC the analyses' own form; values and derivatives land in the component records, and the
// records evaluated are listed. The stamping drivers then enter exactly those records into the
// linear-coefficient store, the Jacobian or a residual vector. The equations are f(x, x') = 0; a
// component contributes to the rows of its node triple (t0, t1, t2), by x (the G part) and by x'
// (the C part).
#include <span>
#include <string>

namespace tirmex {

// ---------------------------------------------------------------------------------------------
// The function evaluator.

// FX's work arrays as the description allocates them (see engine_description.hpp): the derivatives
// of the last result by the P sensitivity parameters, the mixed derivatives (per result a block of
// NV x P, element (i, p) at (i - 1) P + p - 1), the codes of the variable arguments in column order,
// per second-set column the parameter (from 1) or the register code of an extra request, and the
// register codes that the function depends on as sensitivity parameters.
struct EvaluatorWork {
  std::span<double> sensitivityValues;
  std::span<double> mixedDerivatives;
  std::span<int> variableList;
  std::span<int> sensitivityList;
  std::span<int> extraList;
};

// Evaluates one component group: factor (VV of factorCode, 1.0 for 0) times function f on the
// argument codes, x and xdot the values of the codes 1 .. 800 and of the time-derivative codes.
// Result c (from 1) of m goes to results[c - 1] and to VV of resultCodes[c - 1]; with the derivative
// flag its derivatives by the NV variable arguments to firstDerivatives[(c - 1) NV + i - 1]. In DC the
// function sees TIME at the start of the DC interval, and TIME is given back exactly. The value of
// the group is returned; an error leaves the run status no longer positive, which callers test.
double FX(int f, std::span<const int> arguments, int factorCode, std::span<const double> x,
          std::span<const double> xdot, int m, std::span<const int> resultCodes, std::span<double> results, int NV,
          std::span<double> firstDerivatives, int P, int derivativeFlag, int sensitivityFlag,
          const EvaluatorWork& work);

// What every evaluation of one walk shares: the bound vectors, FX's result stores and work, the flags.
struct WalkVectors {
  std::span<const double> x, xdot;
  std::span<double> results, firstDerivatives;
  const EvaluatorWork* work = nullptr;
  int derivativeFlag = 0, sensitivityFlag = 0;
};

// FX for one result and no sensitivity parameter, evaluated again and again from one site (the
// component group): while the call keeps its shape its body runs alone and FX's result stores are
// written directly; otherwise, and after any error, FX itself. quick tells which way it went: a
// call that went quickly leaves none of FX's work records, which a later FX rebuilds.
double FXAgain(const WalkVectors& w, int site, int f, std::span<const int> arguments, int factorCode,
               std::span<const int> resultCodes, int NV, bool& quick);

// The post-processing pass of the current analysis kind: its registers from the post-processing
// statements and the system variables, then its components.
void FPOS();

// The linear dependence of explicit variable N + k on the implicit variables: codes (ended by 0) and
// values of the non-zero partial derivatives, in store order. Both must hold as many entries as the
// variable's dependence list, and one more.
void EXPDEP(int k, std::span<double> values, std::span<int> codes);

// ---------------------------------------------------------------------------------------------
// The matrix evaluator.

// Evaluates the matrix function f of the component whose matrix group is g (from 0): values into the
// group and into the registers from `registerAddress` (every second entry), derivatives by the
// system variables into the group's derivative table, by the sensitivity parameters into the
// registers' partials. work holds one slot per operand depth and a scratch slot.
void MFX(int g, int f, std::span<const int> arguments, std::span<const double> x, std::span<const double> xdot,
         int derivativeFlag, int parameterFlag, int P, int registerAddress, int maxConnections,
         std::span<double> work);

// ---------------------------------------------------------------------------------------------
// Evaluation of the lists and stamping.

// Binds the solution vectors that evaluation and stamping read: x[v - 1] and xdot[v - 1] are
// variable v. x must hold the explicit variables as well.
void SetSolutionVectors(std::span<double> x, std::span<double> xdot);
// The bound vectors (the engine's own until a caller binds others).
std::span<double> BoundSolution();
std::span<double> BoundSolutionDerivatives();
// The value of a variable code (800 + v the time derivative of v) in the bound vectors; 0 outside.
double BoundVariableValue(int code);
// The echo message shown while jaceval runs; a negative number shows nothing.
void SetEvaluationEcho(const int& message);
// The parts the conditions are held to over the steps of an integration (by group: +1 THEN, -1
// ELSE, 0 free to follow its value). An empty span frees them all.
void HoldConditionParts(std::span<const signed char> parts);
void HoldConditionPart(int group, int branch);
int HeldConditionPart(int group);
// The condition groups of the state list that read the unknowns, in list order.
std::span<const int> ConditionsOnUnknowns();
// The margin of condition group `group` at the bound vectors (AskTruthMargins, evaluation.hpp):
// positive where it takes its THEN part, and as far from 0 as its quantities stand from the level
// where its branch changes. False after an evaluation error (reported there).
bool ConditionMargin(int group, double& margin);
// The number of walks so far, and the branch condition group `group` took in the last walk that
// reached it (+1 or -1) when that walk came after walk number `since`; 0 otherwise.
long WalkCount();
int ConditionBranch(int group, long since);
// Evaluates the groups of list `mode` (1 fixed, 2 time, 3 state, 4 frequency, 5 to 8 the
// post-processing of DC, transient, periodic steady state, AC), with the derivatives by the
// connections and, with the parameters flag 1, by the sensitivity parameters. False after an
// evaluation error (reported where it arose; the group stays named for the error report).
bool jaceval(const int& mode, const int& derivativesFlag, const int& parametersFlag);
// The records of the walk just finished are kept for one later step (the Jacobian at a residual's
// point): HoldEvaluatedRecords marks them, the next walk drops the mark, and TakeEvaluatedRecords
// tells (once) whether they are still those records.
void HoldEvaluatedRecords();
bool TakeEvaluatedRecords();
// Whether the Jacobian stamps take the store's G and C parts whole (the default) or enter every
// entry through AddJacobianEntryAt, as for a store that cannot give its parts whole. Both give the
// same parts bit for bit; the tests compare them.
void StampIntoWholeParts(bool whole);

// After a failed solve, and only then: the element whose value or derivative the last evaluation
// left not a finite number, as a message names it ("$NETWORK: E1"); empty when every one is finite.
// An element whose inputs are finite comes first, being where the number left the range, not one
// that its result spread to.
std::string NonFiniteElement();
// The bracket of the message of a solve that failed: that element, "not a finite number" and in a
// transient or periodic analysis the time; a blank when there is none.
std::string NonFiniteContext();

// The +1/-1 incidence coefficients of every record into the linear store; always true.
bool StampIncidenceEntries();
// The records of the last jaceval into the linear store.
void StampComponentsFixedPart();
// What the Jacobian stamps say of the system: whether one plain Newton step solves it.
enum SystemLinearity : int {
  kNonlinearSystem = 0,  // a stamped record depends on the unknowns
  kLinearSystem = 1,     // none does
  // None does, but a condition reads the unknowns: the system is linear once every branch is
  // chosen, and a step that moves the unknowns may choose other branches.
  kBranchedLinearSystem = 2,
};
// The records of the last jaceval into the Jacobian; linear receives the system's SystemLinearity.
void StampComponentsJacobian(int& linear);
// The records of the last jaceval into the complex AC matrix (coefficient matrices into the linear store).
void StampComponentsAC();
// Adds the contributions of the records of the last jaceval to f (f[row - 1] is row `row`).
void AddComponentResiduals(std::span<double> f);
// The stamps' plans (what a pass over a straight walk entered, to enter it again from new values)
// go with the description they were read from.
void ReleaseStampPlans();

// The parameter-derivative stores of record i (from 1) of the group being evaluated: connection k
// by parameter j (both from 1).
void SetComponentDerivative(const int& i, const int& k, const int& j, const double& value);
// The same from the element's value v and the derivative s of its connection derivative by
// parameter j, by element type.
void SetComponentSensDerivative(const int& i, const int& k, const int& j, const double& v, const double& s);
// Before the post-processing fills matrix group g (from 1) at register address a.
void ResetPostProcMatrixGroup(const int& a, const int& g);

}  // namespace tirmex
