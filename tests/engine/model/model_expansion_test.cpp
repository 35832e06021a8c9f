// The model expansion as the later phases read it: the flat component list of KK with each copy's
// nodes, the $CON list, the model paths, the names of every system variable, the initial values,
// the reference-node flags and the order, and the numbered errors of too large or undefined networks.
#include <gtest/gtest.h>

#include "engine/model/name_lists.hpp"

#include <string>
#include <vector>

#include "engine/compiler/compiler_session.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/model/model.hpp"

namespace tirmex {
namespace {

constexpr int B = 100000000;

class ModelExpansionTest : public CompilerSession {
 protected:
  int Expand(const std::string& description) { return DecodeMessage(description); }
  // Every word of every record of the component list, through the list's view.
  static std::vector<std::vector<int>> Components() {
    std::vector<std::vector<int>> records;
    const ComponentList list;
    for (int i = 1; i <= list.Count(); ++i) {
      const ComponentRecord record = list.Record(i);
      std::vector<int> words;
      for (int w = 1; w <= list.RecordEnd(i) - record.Position(); ++w) words.push_back(record.Word(w));
      records.push_back(words);
    }
    return records;
  }
  static std::string Name(int slot) {
    char buffer[32] = {};
    GetStringSlot(slot < 0 ? -slot : slot, buffer);
    return buffer;
  }
  // The number in the component list of the component of that name in model path `path`, 0 when none.
  static int Index(const char* name, int path = 0) {
    const ComponentList list;
    for (int i = 1; i <= list.Count(); ++i)
      if (list.Record(i).Path() == path && Name(list.Record(i).NameSlot()) == name) return i;
    return 0;
  }
  // That component's record (at position 0 when there is none).
  static ComponentRecord Component(const char* name, int path = 0) {
    const int i = Index(name, path);
    return i > 0 ? ComponentList().Record(i) : ComponentRecord(KK, 0);
  }
  static std::vector<int> Path(int p) {
    std::vector<int> words;
    const int ip = RUNCOM.IPPATH;
    for (int q = ControlWord(ip + p); q < ControlWord(ip + p + 1); ++q) words.push_back(ControlWord(q));
    return words;
  }
  // The (word, name) pairs of system variable v (0: the names tied to the reference node).
  static std::vector<std::pair<int, std::string>> Names(int v) {
    std::vector<std::pair<int, std::string>> names;
    const int ip = RUNCOM.IPSYS;
    for (int q = ControlWord(ip + 1 + v); q < ControlWord(ip + 2 + v); q += 2)
      names.push_back({ControlWord(q), Name(ControlWord(q + 1))});
    return names;
  }
  static int V(const char* name) {
    int top = RUNCOM.rangeTop(4), slot = 0;
    return SYMSRC(name, RUNCOM.range4Start, top, slot, kForward, kSearch) == 1 ? slot - RUNCOM.range4Start + 1 : -1;
  }
  static int Slot(int range, const char* name) {
    int top = RUNCOM.rangeTop(range), slot = 0;
    return SYMSRC(name, RUNCOM.rangeStart(range), top, slot, kForward, kSearch) == 1 ? slot : 0;
  }
  static int Lit(double v) {
    for (int r = LiteralPoolStart(); r <= RUNCOM.registerCount; ++r)
      if (VV(r) == v) return B + r;
    return -1;
  }
  std::string Context() const { return std::string(ERRCOM.context.Trimmed()); }
};

const char* const kAmp = "$MOD:\nAMP(IN,OUT):G;\nDEF(G=2);\nR1(IN,OUT)=G*V(IN);\nC1(OUT,0)=1p;\nEND;\n";

TEST_F(ModelExpansionTest, ANetworkWithoutModels) {
  ASSERT_EQ(Expand("$$DES\n$CON:\nK=1;\nM=2*K;\nEND;\n$NET:\nR1(A,B)=1k;\nC1(B,0)=1p;\nEND;\n$$STOP\n"), 0);
  // The $CON list first, behind the function table and code: one record, its position absolute;
  // then the component list.
  EXPECT_EQ(RUNCOM.IPCON, RUNCOM.rangeTop(1) + KFTOP + 1);
  const ParameterStatementList parameters;
  EXPECT_EQ(parameters.Count(), 1);
  EXPECT_EQ(parameters.RecordPosition(1), RUNCOM.IPCON + 3);
  EXPECT_EQ(parameters.Record(1).Target(), B + Slot(5, "M") - RUNCOM.rangeStart(5) + 1);
  EXPECT_EQ(parameters.Record(1).NameSlot(), Slot(5, "M"));
  // The end of the $CON records is where the component list begins.
  EXPECT_EQ(RUNCOM.IPCOMP, parameters.RecordPosition(2));
  const auto records = Components();
  ASSERT_EQ(records.size(), 4u);
  // R1 of fixed value has become a conductance (kind 9), and its value has a register of its own.
  EXPECT_EQ(std::vector<int>(records[0].begin(), records[0].end() - 1),
            (std::vector<int>{9, 0, Slot(3, "R1"), V("A"), V("B"), 0, 0, 0, 0, Lit(1000)}));
  EXPECT_DOUBLE_EQ(VV(records[0].back() - B), 1000.0);
  EXPECT_EQ(Name(records[1][2]), "C1");
  EXPECT_EQ(Name(records[3][2]), "G_P_2_");
  EXPECT_EQ(KK(RUNCOM.IPCOMP + 5), KK(RUNCOM.IPCOMP + 4) + static_cast<int>(records[3].size()));
  // No paths; every variable is known by its own name only.
  EXPECT_EQ(ControlWord(RUNCOM.IPPATH), 0);
  EXPECT_EQ(RUNCOM.NSYSV, 2);
  EXPECT_EQ(RUNCOM.nNodes, 2);
  EXPECT_EQ(Names(V("A")), (std::vector<std::pair<int, std::string>>{{B, "A"}}));
  EXPECT_TRUE(Names(0).empty());
}

TEST_F(ModelExpansionTest, AModelUsedTwice) {
  ASSERT_EQ(
      Expand(std::string("$$DES\n") + kAmp + "$NET:\nX1(A,B)=AMP;\nX2(B,C)=AMP(G=3);\nR1(C,0)=1;\nEND;\n$$STOP\n"), 0);
  const int a = V("A"), b = V("B"), c = V("C");
  const ComponentRecord r1 = Component("R1", 1), r2 = Component("R1", 2);
  ASSERT_GT(r1.Position(), 0);
  ASSERT_GT(r2.Position(), 0);
  EXPECT_EQ(r1.Connection(1), a);
  EXPECT_EQ(r1.Connection(2), b);
  EXPECT_EQ(r2.Connection(1), b);
  EXPECT_EQ(r2.Connection(2), c);
  // The parameter G is the default register in the first copy and the literal 3 in the second; the
  // V(IN) operand is each copy's own node.
  const int defaultG = B + Slot(5, "#G") - RUNCOM.rangeStart(5) + 1;
  EXPECT_EQ(r1.ArgumentCount(), 2);
  EXPECT_EQ((std::vector<int>{r1.Argument(1), r1.Argument(2)}), (std::vector<int>{defaultG, a}));
  EXPECT_EQ((std::vector<int>{r2.Argument(1), r2.Argument(2)}), (std::vector<int>{Lit(3), b}));
  EXPECT_EQ(Component("C1", 2).Connection(1), c);
  // One path per copy: the model's name, then the reference.
  EXPECT_EQ(ControlWord(RUNCOM.IPPATH), 2);
  EXPECT_EQ(Path(1), (std::vector<int>{Slot(2, "AMP"), Slot(3, "X1")}));
  EXPECT_EQ(Path(2), (std::vector<int>{Slot(2, "AMP"), Slot(3, "X2")}));
  // B is node OUT of the first copy and node IN of the second.
  EXPECT_EQ(Names(b), (std::vector<std::pair<int, std::string>>{{B, "B"}, {B + 1, "OUT"}, {B + 2, "IN"}}));
  EXPECT_EQ(XPNCNT.paths, 2);
  EXPECT_EQ(XPNCNT.first, 2);
}

TEST_F(ModelExpansionTest, ModelsInsideModelsAndTheReferenceNode) {
  ASSERT_EQ(Expand(std::string("$$DES\n") + kAmp +
                   "$MOD:\nTWO(P,Q);\nXA(P,M)=AMP;\nXB(M,Q)=AMP;\nEND;\n"
                   "$NET:\nX1(A,0)=TWO;\nR1(A,0)=1;\nEND;\n$$STOP\n"),
            0);
  // Three paths: the copy of TWO, and in it the two copies of AMP.
  ASSERT_EQ(ControlWord(RUNCOM.IPPATH), 3);
  EXPECT_EQ(Path(1), (std::vector<int>{Slot(2, "TWO"), Slot(3, "X1")}));
  EXPECT_EQ(Path(2), (std::vector<int>{Slot(2, "AMP"), Slot(3, "X1"), Slot(3, "XA")}));
  EXPECT_EQ(Path(3), (std::vector<int>{Slot(2, "AMP"), Slot(3, "X1"), Slot(3, "XB")}));
  // The inner node M is a new variable of the copy; the second AMP's OUT is tied to node 0.
  const ComponentRecord inner = Component("R1", 3);
  ASSERT_GT(inner.Position(), 0);
  EXPECT_EQ(inner.Connection(2), 0);
  EXPECT_EQ(Component("R1", 2).Connection(1), V("A"));
  EXPECT_EQ(Component("R1", 2).Connection(2), inner.Connection(1));
  EXPECT_EQ(Names(0), (std::vector<std::pair<int, std::string>>{{B + 1, "Q"}, {B + 3, "OUT"}}));
  char text[64] = {};
  int length = 0;
  ASSERT_TRUE(PathList(&VV(1), nullptr, nullptr, RUNCOM.IPPATH));
  EXPECT_EQ(GetPathText(3, length, text, sizeof text), 2);
  EXPECT_EQ(std::string(text, static_cast<std::size_t>(length)), "X1(XB(");
  EXPECT_EQ(GetPathText(0, length, text, sizeof text), 0);
  EXPECT_EQ(length, 0);
  // An empty model is a copy without components.
  ASSERT_EQ(Expand("$$DES\n$MOD:\nE(A);\nEND;\n$NET:\nX1(N)=E;\nR1(N,0)=1;\nEND;\n$$STOP\n"), 0);
  EXPECT_EQ(Components().size(), 3u);
  EXPECT_EQ(ControlWord(RUNCOM.IPPATH), 1);
}

TEST_F(ModelExpansionTest, UndefinedVariablesAreNamed) {
  const std::pair<const char*, const char*> cases[] = {
      {"$NET:\nR1(A,0)=V(B);\nEND;\n", "[V(B)]"},
      {"$NET:\nR1(A,0)=I(Q1);\nEND;\n", "[I(Q1)]"},
      {"$NET:\nR1(A,0)=%W;\nEND;\n", "[%W]"},
      {"$MOD:\nM(P);\nR1(P,0)=%W;\nEND;\n$NET:\nX1(A)=M;\nEND;\n", "[%W in model: M]"},
  };
  for (const auto& [text, context] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Expand(std::string("$$DES\n") + text + "$$STOP\n"), 330);
    EXPECT_EQ(Context(), context);
  }
  // A "%" argument of the copy that the network defines is defined.
  EXPECT_EQ(Expand("$$DES\n$MOD:\nM(P):%W;\nR1(P,0)=%W;\nEND;\n$NET:\n%U=1;\nX1(A)=M(%U);\nEND;\n$$STOP\n"), 0);
}

TEST_F(ModelExpansionTest, FlagsAndOrder) {
  const std::pair<const char*, int> cases[] = {
      // Only a capacitor joins the reference node: no DC path.
      {"$NET:\nC1(A,0)=1p;\nR1(A,B)=1;\nEND;\n$$D.C\n$PAR:\nEND;\n", 135},
      {"$NET:\nC1(A,0)=1p;\nR1(A,0)=1;\nEND;\n$OUT:\nV(A);\nEND;\n$$D.C\n$PAR:\nEND;\n", 0},
      // Nothing joins the reference node.
      {"$NET:\nR1(A,B)=1;\nEND;\n$$TRA\n$PAR:\nEND;\n", 134},
      // No two-terminal component joins two different nodes: both flags are set.
      {"$NET:\nX=5;\nEND;\n$OUT:\nX;\nEND;\n$$D.C\n$PAR:\nEND;\n$$TRA\n$PAR:\nTIME=0,1;\nEND;\n", 0},
      // A current source whose value depends on a variable is a DC path.
      {"$NET:\nJ1(A,0)=V(B)*2;\nR1(A,B)=1;\nEND;\n$OUT:\nV(A);\nEND;\n$$D.C\n$PAR:\nEND;\n", 0},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Expand(std::string("$$DES\n") + text + "$$STOP\n"), message);
  }
  ASSERT_EQ(Expand("$$DES\n$NET:\nC1(A,0)=1p;\nR1(A,0)=1;\nEND;\n$OUT:\nV(A);\nEND;\n$$TRA\n$PAR:\nTIME=0,1;\nEND;\n$$STOP\n"), 0);
  EXPECT_EQ(RUNCOM.PAR(10, kTransientKind), 3);
  ASSERT_EQ(Expand("$$DES\n$NET:\nC1(A,0)=1p;\nL1(A,0)=1m;\nEND;\n$OUT:\nV(A);\nEND;\n$$TRA\n$PAR:\nTIME=0,1;\nEND;\n$$STOP\n"), 0);
  EXPECT_EQ(RUNCOM.PAR(10, kTransientKind), 2);
  EXPECT_EQ(XPNCNT.second, 1);
}

TEST_F(ModelExpansionTest, TooLargeNetworks) {
  std::string variables = "$$DES\n$NET:\n";
  for (int i = 1; i <= 801; ++i) variables += "%V" + std::to_string(i) + "=1;\n";
  EXPECT_EQ(Expand(variables + "END;\n$$STOP\n"), 233);
  EXPECT_EQ(Context(), "[801 variables (max  800)]");
  std::string nodes = "$$DES\n$NET:\n";
  for (int i = 1; i <= 401; ++i) nodes += "R" + std::to_string(i) + "(N" + std::to_string(i) + ",0)=1;\n";
  EXPECT_EQ(Expand(nodes + "END;\n$$STOP\n"), 500);
  EXPECT_EQ(Context(), "[401 nodes (max  400)]");
  // Models nested more than ten deep.
  std::string nested = "$$DES\n$MOD:\nM0(A);\nR1(A,0)=1;\nEND;\n";
  for (int i = 1; i <= 10; ++i)
    nested += "$MOD:\nM" + std::to_string(i) + "(A);\nX1(A)=M" + std::to_string(i - 1) + ";\nEND;\n";
  EXPECT_EQ(Expand(nested + "$NET:\nX1(A)=M9;\nEND;\n$$STOP\n"), 0);
  EXPECT_EQ(Expand(nested + "$NET:\nX1(A)=M10;\nEND;\n$$STOP\n"), 210);
}

// Many copies of a model expand in time proportional to the network.
TEST_F(ModelExpansionTest, ManyCopies) {
  std::string description = std::string("$$DES\n") + kAmp + "$NET:\n";
  for (int i = 1; i <= 300; ++i)
    description += "X" + std::to_string(i) + "(N" + std::to_string(i) + ",N" + std::to_string(i + 1) + ")=AMP;\n";
  ASSERT_EQ(Expand(description + "R1(N1,0)=1;\nEND;\n$$STOP\n"), 0);
  EXPECT_EQ(Components().size(), 2u * 300 + 3);
  EXPECT_EQ(XPNCNT.paths, 300);
  EXPECT_EQ(Names(V("N2")).size(), 3u);
}

// Records that other decoders write, laid out by hand: initial values of a copy and a jump record.
TEST_F(ModelExpansionTest, InitialValuesAndJumps) {
  ASSERT_EQ(Expand("$$DES\n$NET:\nR1(A,0)=1;\nEND;\n$$STOP\n"), 0);
  const int s = RUNCOM.rangeStart(3), v = RUNCOM.rangeStart(4);
  auto name = [](int slot, const char* text) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s", text);
    PutStringSlot(slot, buffer);
  };
  name(s, "I1");
  name(s + 1, "?21");
  name(s + 2, "R2");
  // INIT_TRANS of variable 1, a jump whose word names a register, and a resistor with its code.
  const InitialValuesRecord initial(KK, 3);
  initial.TypeWord() = InitialValuesType(kTransientKind);
  initial.Target(1) = 1;
  initial.Variable(1) = 1;
  initial.ValueCode(1) = B + 7;
  const JumpRecord jump(KK, 7);
  jump.TypeWord() = kTypeJump;
  jump.JumpWord() = B + 9;
  const BranchRecord resistor(KK, 9, BranchRecord::NodesOf(kTypeR));
  resistor.TypeWord() = kTypeR;
  resistor.Node(1) = 1;
  resistor.Node(2) = 0;
  resistor.Node(3) = 0;
  resistor.ValueWord() = B + 8;
  resistor.Word(resistor.PlainLength() + 1) = 2 * B + 3;
  II(s) = 3;
  II(s + 1) = 7;
  II(s + 2) = 9;
  KK(2) = 14;
  RUNCOM.rangeTop(2) = RUNCOM.rangeStart(2) - 1;
  RUNCOM.rangeTop(3) = s + 2;
  name(v, "A");
  II(v) = 1;
  RUNCOM.rangeTop(4) = v;
  RUNCOM.range4Start = v;
  ModelVariableLimits(0) = v;
  KQPOS(1) = 1;
  ListStore.count = 0;
  int order = 0, dc = 0, connection = 0;
  XPAND(order, dc, connection);
  ASSERT_EQ(RUNCOM.KSTAT, kRunning);
  const auto records = Components();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], (std::vector<int>{kTypeJump, 0, s + 1, B + 9, 0, 0, 0, 0, 0, 0}));
  // The jump's word moves to the first connection word; the resistor keeps its node.
  EXPECT_EQ(ComponentList().Record(1).Connection(1), B + 9);
  EXPECT_EQ(ComponentList().Record(1).ValueWord(), 0);
  EXPECT_EQ(ComponentList().Record(2).Connection(1), 1);
  const int ip = RUNCOM.IPINIT(kTransientKind);
  ASSERT_GT(ip, 0);
  const ExpandedInitialValues values(ListStore.word, ip);
  EXPECT_EQ(values.Count(), 1);
  EXPECT_EQ(values.Path(1), 0);
  EXPECT_EQ(values.Variable(1), 1);
  EXPECT_EQ(values.ValueCode(1), B + 7);
  EXPECT_EQ(RUNCOM.IPINIT(kDcKind), 0);
  EXPECT_EQ(dc, 1);
  EXPECT_EQ(connection, 1);
}

// The header of a matrix stamp carries 0 where a model's carries its threshold references; a full
// component-name range leaves the first system variable's attribute alone.
TEST_F(ModelExpansionTest, StampHeadersAndAFullComponentRange) {
  // A model alone (106: no network); then a reference to it written by hand.
  ASSERT_EQ(Expand("$$DES\n$MOD:\nM(A);\nR1(A,0)=1;\nEND;\n$$STOP\n"), 106);
  ERRMSG(0, 0, " ");
  const ModelHeader header(KK, std::abs(II(RUNCOM.rangeTop(3))));
  header.Word(ModelHeader::kThresholdsAt) = 0;
  const int node = ++RUNCOM.rangeTop(4);
  char n[] = "N";
  PutStringSlot(node, n);
  II(node) = 1;
  RUNCOM.range4Start = node;
  const int x1 = ++RUNCOM.rangeTop(3);
  char x[] = "X1";
  PutStringSlot(x1, x);
  II(x1) = KK(2) + 1;
  const InstanceRecord instance(KK, KK(2) + 1);
  instance.TypeWord() = kTypeModel + 1;
  instance.Actual(1) = 1;
  KK(2) += 2;
  const int before = ThresholdReferenceCount();
  int order = 0, dc = 0, connection = 0;
  XPAND(order, dc, connection);
  ASSERT_EQ(RUNCOM.KSTAT, kRunning) << ERRCOM.messageNumber;
  EXPECT_EQ(ThresholdReferenceCount(), before);
  EXPECT_EQ(Component("R1", 1).Connection(1), 1);

  ASSERT_EQ(Expand("$$DES\n$NET:\nR1(A,0)=1;\nEND;\n$$STOP\n"), 0);
  const int first = RUNCOM.rangeStart(4);
  II(first) = 1;
  RUNCOM.rangeTop(3) = first - 1;
  XPAND(order, dc, connection);
  EXPECT_EQ(ERRCOM.messageNumber, 244);
  EXPECT_EQ(II(first), 1);
}

// A matrix stamp referenced by a capacitor and by a conductance: one coefficient record per
// instance, the capacitor's of kind 51, with the instance's nodes in the stamp's local order, the
// reserved words, the first coefficient (moved into VV at the end of input) and the factor.
TEST_F(ModelExpansionTest, MatrixStampInstances) {
  ASSERT_EQ(Expand("$$DES\n$MAT:\nS1(1,2);\nCOEF=1,-1,-1,1;\nEND;\n$MAT:\nS2(3,1);\nCOEF=1,2,3,4,5,6,7,8,9;\nEND;\n"
                   "$NET:\nC1(A,B)=S1*2;\nG2(X,Y)=S2;\nR1(A,0)=1;\nR2(B,X)=1;\nR3(Y,0)=1;\nEND;\n$$STOP\n"),
            0);
  const ComponentList list;
  const ComponentRecord c1 = Component("S1", 1), g2 = Component("S2", 2);
  const StampRecord c1Stamp = list.Stamp(Index("S1", 1)), g2Stamp = list.Stamp(Index("S2", 2));
  // Type, path, name, the m codes, m reserved words, the coefficient word and the last word.
  ASSERT_EQ(c1Stamp.Length(), 3 + 2 * 2 + 2);
  EXPECT_EQ(Components()[static_cast<std::size_t>(Index("S1", 1) - 1)].size(), 9u);
  EXPECT_EQ(c1.TypeWord(), kTypeStampDerivative);
  EXPECT_EQ(c1.Path(), 1);
  EXPECT_EQ(c1.NameSlot(), Slot(3, "S1"));
  EXPECT_EQ(c1.Connection(1), V("A"));
  EXPECT_EQ(c1.Connection(2), V("B"));
  EXPECT_EQ(c1.Connection(3), 0);
  EXPECT_EQ(c1.Connection(4), 0);
  EXPECT_EQ(c1Stamp.LastWord(), Lit(2));
  ASSERT_EQ(g2Stamp.Length(), 3 + 2 * 3 + 2);
  // S2's local nodes are the rows 3, 1 and 2: X, Y and the instance's internal node.
  EXPECT_EQ(g2.TypeWord(), kTypeStamp);
  EXPECT_EQ(g2.Connection(1), V("X"));
  EXPECT_EQ(g2.Connection(2), V("Y"));
  EXPECT_GT(g2.Connection(3), V("Y"));
  EXPECT_EQ((std::vector<int>{g2.Connection(4), g2.Connection(5), g2.Connection(6)}), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(g2Stamp.LastWord(), Lit(1));
  std::vector<double> block;
  for (int i = 0; i < 9; ++i) block.push_back(VV(g2Stamp.CoefficientWord() - B + i));
  EXPECT_EQ(block, (std::vector<double>{9, 7, 8, 3, 1, 2, 6, 4, 5}));
  const int c = c1Stamp.CoefficientWord() - B;
  EXPECT_EQ((std::vector<double>{VV(c), VV(c + 1), VV(c + 3)}), (std::vector<double>{1, -1, 1}));
  EXPECT_EQ(XPNCNT.paths, 2);
}

// Matrices of a model body: every copy of the model carries its own, with the copy's path and its
// component-list entry; matrices of $CON stay as they are, and the network's own get path 0.
TEST_F(ModelExpansionTest, ModelLocalMatrices) {
  ASSERT_EQ(Expand("$$DES\n$CON:\nMAT(K)(1,2)=(5,6);\nEND;\n"
                   "$MOD:\nM1(P,Q);\nMAT(A)(2,2)=(1,2,3,4);\nMAT(%I)(1,2)=(V(P),V(Q));\nR1(P,Q)=A.(2,1);\nEND;\n"
                   "$NET:\nX1(N1,N2)=M1;\nX2(N2,0)=M1;\nMAT(T)(1,2);\nR0(N1,0)=1;\nEND;\n$$STOP\n"),
            0);
  const MatrixTableRecord& T = MatrixTable;
  ASSERT_EQ(T.NMAT, 6);
  std::vector<std::string> names;
  std::vector<int> kinds, paths;
  for (int k = 1; k <= T.NMAT; ++k) {
    names.push_back(T.MATNAM(k).Str());
    kinds.push_back(T.MATKND(k));
    paths.push_back(T.MATPTH(k));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"K", "A", "I", "A", "I", "T"}));
  EXPECT_EQ(kinds, (std::vector<int>{0, 10, 1, 10, 1, 10}));
  EXPECT_EQ(paths, (std::vector<int>{0, 1, 1, 2, 2, 0}));
  EXPECT_EQ(T.MATADR(1), B + Slot(5, "__000001") - RUNCOM.rangeStart(5) + 1);
  const ComponentList list;
  for (int k = 2; k <= T.NMAT; ++k) {
    SCOPED_TRACE(k);
    ASSERT_GE(T.MATADR(k), 1);
    ASSERT_LE(T.MATADR(k), list.Count());
    // The entry is the record of element (1,1) in the copy's path; its kind is the copy's kind.
    const ComponentRecord r = list.Record(T.MATADR(k));
    EXPECT_EQ(r.Kind(), T.MATKND(k));
    EXPECT_EQ(r.Path(), T.MATPTH(k));
    // The member code names the component the copy was made from; the end of input has since given
    // the component's value a register of its own.
    EXPECT_EQ(T.MATINS(k), 2 * B + std::abs(r.NameSlot()) - RUNCOM.rangeStart(3) + 1);
    EXPECT_GT(list.LastWord(T.MATADR(k)), B);
    EXPECT_LT(list.LastWord(T.MATADR(k)), 2 * B);
  }
  // The internal matrix's element (1,1) is a variable of each copy; the plain matrix of the network
  // is found by its record's last word.
  EXPECT_EQ(MATLOC(list.Record(T.MATADR(5)).Connection(1)), 5);
  EXPECT_EQ(MATLOC(list.LastWord(T.MATADR(6))), 6);
}

// Copies of a model-local matrix that would pass the 100 entries of the matrix table are refused
// with the matrix's name; 100 of them fit.
TEST_F(ModelExpansionTest, CopiesOfMatricesFillTheMatrixTable) {
  for (int copies : {100, 101}) {
    SCOPED_TRACE(copies);
    std::string network;
    for (int i = 1; i <= copies; ++i) network += "X" + std::to_string(i) + "(N)=M1;\n";
    const int message = Expand("$$DES\n$MOD:\nM1(P);\nMAT(LOCAL)(1,1)=(1);\nR1(P,0)=LOCAL.(1,1);\nEND;\n$NET:\n" +
                               network + "END;\n$$STOP\n");
    if (copies == 100) {
      EXPECT_EQ(message, 0);
      EXPECT_EQ(MatrixTable.NMAT, 100);
      EXPECT_EQ(MatrixTable.MATPTH(100), 100);
    } else {
      EXPECT_EQ(message, 278);
      EXPECT_EQ(Context(), "[LOCAL]");
    }
  }
}

}  // namespace
}  // namespace tirmex
