// The subsection MAT: the stamp's records, names and coefficients as the model expansion reads
// them, coefficient files, the stamp's references in the network, and the numbered errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/compiler/component_decoding.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/model/model.hpp"
#include "matrix_session.hpp"

namespace tirmex {
namespace {

class MatrixStamps : public MatrixSession {
 protected:
  static int ModelSlot(const std::string& name) {
    int position = 0;
    int top = RUNCOM.rangeTop(2);
    return SYMSRC(name, RUNCOM.rangeStart(2), top, position, kForward, kSearch) == 1 ? position : 0;
  }
  static std::vector<int> Words(int from, int count) {
    const RecordView view(KK, from);
    std::vector<int> words;
    for (int w = 1; w <= count; ++w) words.push_back(view.Word(w));
    return words;
  }
  static std::vector<double> Coefficients() {
    std::vector<double> values;
    for (int i = 1; i <= CoefficientStore.count; ++i) values.push_back(CoefficientStore.value(i));
    return values;
  }
  // An unformatted sequential file: each record between two 4-byte length markers.
  static std::string Unformatted(const std::vector<double>& values, std::size_t bytes = sizeof(double)) {
    std::string file;
    for (double v : values) {
      const std::int32_t marker = static_cast<std::int32_t>(bytes);
      char data[sizeof(double)] = {};
      std::memcpy(data, &v, sizeof v);
      file.append(reinterpret_cast<const char*>(&marker), 4);
      file.append(data, bytes);
      file.append(reinterpret_cast<const char*>(&marker), 4);
    }
    return file;
  }
  int Stamps(const std::string& subsections, const std::string& network = "") {
    return DecodeMessage("$$DES\n" + subsections + "$NET:\n" + network + "END;\n$$STOP\n");
  }
  // The stamps' records as MATDAT and the network decoders leave them, before the model expansion.
  int StampRecords(const std::string& subsections, const std::string& network = "") {
    return DecodeRecords(subsections + "$NET:\n" + network + "END;\n");
  }
};

TEST_F(MatrixStamps, RecordsNamesAndCoefficients) {
  ASSERT_EQ(StampRecords("$MAT:\nS1(1,2);\nCOEF=1,-1,-1,1;\nEND;\n$MAT:\nS2(3,1);\nCOEF=(1,2,3,4,5,6,7,8,9);\nEND;\n"),
            0);
  const int s1 = ModelSlot("S1"), s2 = ModelSlot("S2");
  ASSERT_EQ(s1, RUNCOM.rangeStart(2));
  ASSERT_EQ(s2, s1 + 1);
  // S1: the stamp record, then its six-word header block.
  const int first = RUNCOM.rangeStart(3);
  EXPECT_EQ(II(s1), 1);
  const int p = II(first);
  EXPECT_EQ(Words(p, 11), (std::vector<int>{50, 1, 2, B + 1, 3, -1 - B, -2 - B, -2 - B, -B, -B, 0}));
  EXPECT_EQ(II(first + 1), p + 5);
  EXPECT_EQ(ModelHeadPosition(s1), p + 5);
  EXPECT_TRUE(IsMatrixStamp(s1));
  // By name: the stamp's two local nodes, its first coefficient (entry 1 of the store) and last
  // word; a header of one parameter, two nodes and two locals, without defaults or copies.
  const StampRecord stamp(KK, p, 2 + 3);
  EXPECT_EQ(stamp.TypeWord(), kTypeStamp);
  EXPECT_EQ(stamp.Variable(1), 1);
  EXPECT_EQ(stamp.Variable(2), 2);
  EXPECT_EQ(stamp.CoefficientWord(), B + 1);
  EXPECT_EQ(stamp.LastWord(), 3);
  const ModelHeader header(KK, ModelHeadPosition(s1));
  EXPECT_EQ(header.ParameterCount(), 1);
  EXPECT_EQ(header.ExternalNodes(), 2);
  EXPECT_EQ(header.LocalVariables(), 2);
  EXPECT_EQ(header.DefaultSlot(), 0);
  EXPECT_EQ(header.CopyVariables(), 0);
  EXPECT_EQ(header.ThresholdReferences(), 0);
  // S2 follows: identifiers 3 and 1, then the internal row 2; its block in the order 3, 1, 2.
  EXPECT_EQ(II(s2), 3);
  const int p2 = II(first + 2);
  EXPECT_EQ(p2, p + 11);
  EXPECT_EQ(Words(p2, 12), (std::vector<int>{50, 1, 2, 3, B + 5, 4, -1 - B, -2 - B, -3 - B, -B, -B, 0}));
  EXPECT_EQ(II(first + 3), p2 + 6);
  EXPECT_EQ(II(s2 + 1), 5);
  EXPECT_EQ(Coefficients(), (std::vector<double>{1, -1, -1, 1, 9, 7, 8, 3, 1, 2, 6, 4, 5}));
  // The local nodes, named as written and by their rows.
  const int local = ModelVariableLimits(1);
  std::vector<std::string> names;
  for (int slot = local; slot < ModelVariableLimits(2); ++slot) {
    char buffer[40];
    GetStringSlot(slot, buffer);
    names.push_back(buffer);
    EXPECT_EQ(II(slot), 1);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"3", "1", "2"}));
  EXPECT_EQ(ModelVariableLimits(1) - 2, RUNCOM.rangeStart(4));
  // A stamp's one argument is a value; there are no kind words to read.
  EXPECT_EQ(UNPACK(s1, 1), 0);
  EXPECT_EQ(UNPACK(s1, 2), -1);
}

TEST_F(MatrixStamps, ReferencesInTheNetwork) {
  const std::string stamps = "$MAT:\nS1(1,2);\nCOEF=1,-1,-1,1;\nEND;\n$MAT:\nS2(3,1);\nCOEF=1,2,3,4,5,6,7,8,9;\nEND;\n";
  ASSERT_EQ(StampRecords(stamps, "C1(A,B)=S1*2;\nG2(X,Y)=S2;\nC3(A,Y)=0.5*S1;\n"), 0);
  EXPECT_EQ(Record("C1", 4), (std::vector<int>{4001, V("A"), V("B"), Lit(2)}));
  EXPECT_EQ(Record("C3", 4), (std::vector<int>{4001, V("A"), V("Y"), Lit(0.5)}));
  // The internal node of S2 is a new variable of every instance.
  const int internal = RUNCOM.rangeTop(4);
  EXPECT_EQ(Record("G2", 5), (std::vector<int>{5002, V("X"), V("Y"), internal - RUNCOM.range4Start + 1, Lit(1)}));
  EXPECT_EQ(II(internal), 1);
  // A stamp with a system variable as its factor.
  EXPECT_EQ(Stamps(stamps, "C1(A,B)=S1*%K;\n%K=V(A);\n"), 348);
}

TEST_F(MatrixStamps, CoefficientFiles) {
  struct Case {
    std::string file;
    int message;
  };
  const Case cases[] = {
      {Unformatted({1, -1, -1, 1}), 0},      {Unformatted({1, -1, -1}), 364},
      {Unformatted({1, -1, -1, 1, 5}), 364}, {Unformatted({1, -1, -1, 1, 5, 6, 7, 8, 9}), 364},
      {Unformatted({1, -1}, 4), 14},         {Unformatted({1, -1, -1, 1}).substr(0, 30), 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    WriteFile("s1.coef", c.file);
    EXPECT_EQ(Stamps("$MAT:\nS1(1,2);\nCOEF=<s1.coef>;\nEND;\n"), c.message);
    if (c.message == 0) {
      EXPECT_EQ(Coefficients(), (std::vector<double>{1, -1, -1, 1}));
    }
    // The file was read on a work unit of its own.
    EXPECT_EQ(ReaderIncludeLevel(), 1);
  }
  EXPECT_EQ(Stamps("$MAT:\nS1(1,2);\nCOEF=<none.coef>;\nEND;\n"), 147);
  // A file of e x e values whose block has no row for an identifier.
  WriteFile("s1.coef", Unformatted({1, -1, -1, 1}));
  EXPECT_EQ(Stamps("$MAT:\nS1(1,3);\nCOEF=<s1.coef>;\nEND;\n"), 362);
}

TEST_F(MatrixStamps, NumberedErrors) {
  std::string long4096;
  for (int i = 0; i < 4096; ++i) long4096 += std::string(i == 0 ? "" : i % 20 == 0 ? ",\n" : ",") + "1";
  std::string list2025;
  for (int i = 0; i < 2025; ++i) list2025 += std::string(i == 0 ? "" : i % 20 == 0 ? ",\n" : ",") + "1";
  struct Case {
    std::string description;
    int message;
  };
  const Case cases[] = {
      {"$MAT:\nS1(1,2);\nCOEF=1,2,3,4,5;\nEND;\n", 364},
      {"$MAT:\nS1(1,1);\nCOEF=1;\nEND;\n", 322},
      {"$MAT:\nS1(0,2);\nCOEF=1,2,3,4;\nEND;\n", 362},
      {"$MAT:\nS1(2.5);\nCOEF=1;\nEND;\n", 362},
      {"$MAT:\nS1(1,X);\nCOEF=1,2,3,4;\nEND;\n", 362},
      {"$MAT:\nS1(1,5);\nCOEF=1,2,3,4;\nEND;\n", 362},  // an identifier outside the coefficient block
      {"$MAT:\nS1(1,2);\nCOEF=(1,2,3,4;\nEND;\n", 27},
      {"$MAT:\nS1(1,2);\nCOEF=m.dat>;\nEND;\n", 19},
      {"$MAT:\nS1(1,2);\nCOEF=<m.dat;\nEND;\n", 35},  // the ";" stands inside the file name
      {"$MAT:\nS1,2;\nCOEF=1;\nEND;\n", 359},
      {"$MAT:\nS1(1,2)\nCOEF=1,2,3,4;\nEND;\n", 29},
      {"$MAT:\nS1(1,2);\nCO=1,2,3,4;\nEND;\n", 363},
      {"$MAT:\nS1(1,2);\nCOEF=1*2,3,4,5;\nEND;\n", 14},
      {"$MAT:\nS1(1,2);\nCOEF=1,2,3,4(5;\nEND;\n", 10},
      {"$MAT:\nS1(1;2);\nCOEF=1;\nEND;\n", 10},
      {"$MAT:\nS1(1,2);\nCOEF=1,2,3,4;\nX;\nEND;\n", 4},
      {"$MAT:\nS1(1,2);\nCOEF=1,2,3,4;\n", 112},
      {"$MAT:\nS1(1,2);\nCOEF=1,2,3,4;\nEND;\n$MAT:\nS1(1,2);\nCOEF=1,2,3,4;\nEND;\n", 361},
      {"$MAT:\nS1(1);\nCOEF=" + long4096 + ";\nEND;\n", 201},
      {"$MAT:\nS1(1);\nCOEF=" + list2025 + ";\nEND;\n$MAT:\nS2(1);\nCOEF=" + list2025 + ";\nEND;\n", 201},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description.substr(0, 60));
    EXPECT_EQ(Stamps(c.description), c.message);
  }
  EXPECT_EQ(DecodeMessage("$$DES\n$MAT:\nS1(1,2);\nCOEF=1,2,3,4;\n"), 113);
  EXPECT_EQ(DecodeMessage("$$DES\n$MAT:\nS1(1,2)"), 35);
}

TEST_F(MatrixStamps, AtMost899ModelsAndStamps) {
  std::string many;
  for (int i = 1; i <= 899; ++i) many += "$MAT:\nS" + std::to_string(i) + "(1);\nCOEF=1;\nEND;\n";
  EXPECT_EQ(Stamps(many), 0);
  EXPECT_EQ(Stamps(many + "$MAT:\nLAST(1);\nCOEF=1;\nEND;\n"), 360);
}

TEST_F(MatrixStamps, TheCoefficientStoreJoinsTheRealNumberRegister) {
  // After the end of input the coefficient word of the stamp's record (kind 51 for a C) is the VV
  // code of its first coefficient, which the coefficients follow by rows.
  ASSERT_EQ(Stamps("$MAT:\nS1(1,2);\nCOEF=0.5,1.5,2.5,3.5;\nEND;\n", "C1(A,B)=S1*2;\nR1(A,0)=1;\nR2(B,0)=1;\n"), 0)
      << ERRCOM.messageNumber;
  const ComponentList components;
  int found = 0;
  for (int i = 1; i <= components.Count(); ++i) {
    if (components.Record(i).Kind() != kTypeStampDerivative) continue;
    ++found;
    const int coefficient = components.Stamp(i).CoefficientWord() - B;
    ASSERT_GT(coefficient, 0);
    EXPECT_EQ(VV(coefficient), 0.5);
    EXPECT_EQ(VV(coefficient + 1), 1.5);
    EXPECT_EQ(VV(coefficient + 3), 3.5);
    EXPECT_LE(coefficient + 3, RUNCOM.registerCount);
  }
  EXPECT_EQ(found, 1);
}

}  // namespace
}  // namespace tirmex
