// $DUM: dump files decoded from small descriptions: the slot's name, prolog, header flag and
// formats, the file's interval and output-code list, the file report, and the numbered errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "compiler_session.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/output_codes.hpp"
#include "engine/compiler/output_files.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/compiler/control_lists.hpp"

namespace tirmex {
namespace {

// Appends $DUM subsections to a fixed network with the nodes A and B, decodes the whole
// description, and checks what is left in the global stores. One dump file is spread over several
// of them: its slot holds the name and formats, an output-code list holds the quantities, and an
// interval holds the times. The list and the interval are tied together by a shared type number,
// the dump base plus the slot number. The stores describe the latest decoding, so they are read
// after it.
const char* const kNetwork = "$$DES\n$NET:\nR1(A,0)=1;\nL1(A,B)=1m;\nC1(B,0)=1u;\nEND;\n";

class DumpFiles : public CompilerSession {
 protected:
  // The sections must end with a newline, or $$STOP would continue their last line.
  int Decode(const std::string& sections) { return DecodeMessage(std::string(kNetwork) + sections + "$$STOP\n"); }
  // Kind 1 is the label format and kind 2 the value format. The text ends at the first NUL of its
  // fixed-length field; a field without a NUL would be returned whole.
  static std::string FormatText(int slot, int kind) {
    std::string_view v = DumpSlots(slot).formatText(kind).View();
    return std::string(v.substr(0, v.find('\0')));
  }
  // The output-code list of the f-th dump file of a kind.
  static DumpLists Files(int kind) { return DumpLists(ControlCodeStore(), RUNCOM.IPDUMP(kind)); }
  static OutputList ListOf(int kind, int f = 1) { return Files(kind).List(f); }
};

TEST_F(DumpFiles, ASubsectionFillsItsSlotIntervalListAndReport) {
  ASSERT_EQ(Decode("$$TRA\n$DUM:\nFILENAME=<out.dmp>;\nPROLOG='first line';\nNOHEAD;\nFORMAT=ASCII-TABLE;\n"
                   "TIME=0,10m,1u;\nIPER=2,4;\nV(A);\nV(B);\nI(R1);\nVALUEFORMAT(F3.2B2,2E4',');\nLABELFORMAT(AN);\n"
                   "END;\n"),
            0);
  const DumpSlotRecord& slot = DumpSlots(1);
  EXPECT_EQ(slot.prolog.Str(), "firstline");  // blanks outside < > are dropped by the reader
  EXPECT_EQ(slot.headerFlag, 0);
  EXPECT_EQ(slot.formatTag.Str(), "ASCII-TABL");
  // Three outputs need 3 + 1 = 4 columns: one F field, then the last field repeated 3 times
  // instead of the 2 written in the statement. F3.2 becomes width 3 + 2 + 2 = 7, and B2 is one
  // blank from the separator table plus 1X.
  EXPECT_EQ(FormatText(1, 2), "0P,F7.2,A,1X,1P,3(E10.3,A)");
  EXPECT_EQ(FormatText(1, 1), "4(A,A)");
  EXPECT_EQ(slot.separators(2)(1), ' ');
  EXPECT_EQ(slot.separators(2)(3), ',');
  EXPECT_EQ(slot.separators(1)(3), '\n');
  std::string name = (dir_ / "out.dmp").string();
  // One character more than the name is compared, so that the terminating NUL is checked too.
  EXPECT_EQ(std::string(slot.fileName.View().substr(0, name.size() + 1)), name + '\0');
  EXPECT_EQ(DumpFileNames(1).Str(), name);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.dmp"));  // the run writes it, not the decoding

  const OutputList list = ListOf(kTransientKind);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.DumpMode(), 1);
  // The type number carries the slot, here 1, and must equal the type of the interval checked
  // below.
  EXPECT_EQ(list.IntervalType(), kIntervalDumpBase + 1);
  EXPECT_EQ(list.Record(1).TypeWord(), kOutVoltage);   // V(A)
  EXPECT_EQ(list.Record(3).TypeWord(), -kOutCurrent);  // I(R1), a component current

  ASSERT_EQ(RUNCOM.NINTVL, 1);
  const OutputInterval interval(1);
  EXPECT_EQ(interval.Type(), kIntervalDumpBase + 1);
  EXPECT_EQ(interval.Kind(), kTransientKind);
  EXPECT_DOUBLE_EQ(interval.Start(), 0);
  EXPECT_DOUBLE_EQ(interval.Stop(), 10e-3);
  EXPECT_DOUBLE_EQ(interval.Step(), 1e-6);
  EXPECT_DOUBLE_EQ(interval.FirstPeriod(), 2);
  EXPECT_DOUBLE_EQ(interval.LastPeriod(), 4);

  bool reported = false;
  // The report ends at the first row that starts with a NUL. The length 19 is the 18 characters up
  // to and including the opening bracket plus the closing one. The report counts this file as 0
  // although its slot is 1.
  for (int r = 1; r <= kFileReportRows && FILRPT(r)(1) != '\0'; ++r)
    reported = reported || FILRPT(r).View().substr(0, 19 + name.size()) == "Dump-file0:      [" + name + "]";
  EXPECT_TRUE(reported);
}

TEST_F(DumpFiles, IntervalsOfTheTransientSection) {
  struct Case {
    const char* statement;
    double start, stop, step, perDecade;
  };
  // Without a step, 0 to 10m is covered in a single step of 10m. A lone start leaves stop at 0 and
  // step at 1, and no TIME statement at all is marked by step -1. LOG:10 leaves the step at 0 and
  // stores 10 as the logarithmic count.
  const Case cases[] = {
      {"TIME=0,10m,1u;", 0, 10e-3, 1e-6, 0},
      {"TIME=0,10m;", 0, 10e-3, 10e-3, 0},
      {"TIME=5m;", 5e-3, 0, 1.0, 0},
      {"", 0, 0, -1.0, 0},
      {"TIME=0,1,LOG:10;", 0, 1, 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    ASSERT_EQ(Decode(std::string("$$TRA\n$DUM:\n") + c.statement + "\nV(A);\nEND;\n"), 0);
    const OutputInterval interval(1);
    EXPECT_DOUBLE_EQ(interval.Start(), c.start);
    EXPECT_DOUBLE_EQ(interval.Stop(), c.stop);
    EXPECT_DOUBLE_EQ(interval.Step(), c.step);
    EXPECT_DOUBLE_EQ(interval.Logarithmic(), c.perDecade);
    EXPECT_DOUBLE_EQ(interval.FirstPeriod(), -2.0);
  }
}

TEST_F(DumpFiles, ThreeFilesTakeTheThreeSlotsAndDefaultNames) {
  ASSERT_EQ(Decode("$$TRA\n$DUM:\nV(A);\nEND;\n$DUM:\nV(B);\nNOLABELS;\nEND;\n"
                   "$DUM:\nNOLABELS;\nLABELFORMAT(A);\nV(B);\nEND;\n"),
            0);
  // The number in a default name is one less than the slot, and the first name has none.
  EXPECT_EQ(DumpFileNames(1).Str(), (dir_ / "tirmex.dmp").string());
  EXPECT_EQ(DumpFileNames(2).Str(), (dir_ / "tirmex1.dmp").string());
  EXPECT_EQ(DumpFileNames(3).Str(), (dir_ / "tirmex2.dmp").string());
  EXPECT_EQ(Files(kTransientKind).Count(), 3);
  EXPECT_EQ(ListOf(kTransientKind, 3).IntervalType(), kIntervalDumpBase + 3);
  // The defaults, and NOLABELS undone by a later LABELFORMAT.
  EXPECT_EQ(FormatText(1, 1), "6001(A,A)");
  // The default repeats 6000 + 1 times whatever the number of outputs, which is 1 here; an
  // explicit format is fitted to the count, as in 2(A,A) for slot 3.
  EXPECT_EQ(FormatText(1, 2), "1P,6001(E11.4,A)");
  EXPECT_EQ(DumpSlots(2).formatText(1)(1), '\0');
  EXPECT_EQ(FormatText(3, 1), "2(A,A)");
}

TEST_F(DumpFiles, SpectrumFileWithHarmonic) {
  ASSERT_EQ(Decode("$$PER\n$DUM:\nMODE=FFT;\nHARMONIC;\nEND;\n"), 0);
  // A spectrum file is listed under its own kind, not under the periodic one of its section.
  const OutputList list = ListOf(kSpectrumSlot);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.DumpMode(), 3);
  EXPECT_EQ(list.Record(1).TypeWord(), kOutRegister);  // the register HARMONIC
  EXPECT_GT(OutputIntervals.harmonicRegister, 0);
  EXPECT_EQ(OutputInterval(1).Kind(), kSpectrumSlot);
}

TEST_F(DumpFiles, NumberedErrors) {
  // Writing a file below adir makes adir a directory, which the FILENAME=<adir> case needs.
  WriteFile("adir/x", "");
  const std::string dump4 = "$DUM:\nV(A);\nEND;\n";
  struct Case {
    std::string sections;
    int message;
  };
  // In the last case ten outputs need 11 columns: 3 characters for 1P, nine fields of 8 with their
  // commas, and 10 for the repeated one make 85, too many for the 80-character text.
  const Case cases[] = {
      {"$$TRA\n" + dump4 + dump4 + dump4 + dump4, 247},
      {"$$A.C\n$DUM:\nTIME=0,1;\nEND;\n", 39},
      {"$$A.C\n$DUM:\nFREQ=1,10;\nEND;\n", 453},
      {"$$TRA\n$DUM:\nTIME=0,LOG:10;\nEND;\n", 452},
      {"$$TRA\n$DUM:\nTIME=0,x;\nEND;\n", 14},
      {"$$TRA\n$DUM:\nPROLOG='abc;\nEND;\n", 596},
      {"$$TRA\n$DUM:\nPROLOG='" + std::string(40, 'p') + "\n" + std::string(41, 'p') + "';\nEND;\n", 597},
      {"$$TRA\n$DUM:\nMODE=AC;\nEND;\n", 176},
      {"$$TRA\n$DUM:\nMODE=XYZ;\nEND;\n", 177},
      {"$$TRA\n$DUM:\nMODE=FFT;\nEND;\n", 182},
      {"$$PER\n$DUM:\nMODE=FFT;\nHARMONIC;\nEND;\n$DUM:\nMODE=FFT;\nHARMONIC;\nEND;\n", 248},
      {"$$TRA\n$DUM:\nV(A);\nMODE=FFT;\nEND;\n", 183},
      {"$$TRA\n$DUM:\nFILENAME=<>;\nEND;\n", 286},
      {"$$TRA\n$DUM:\nFILENAME=out.txt;\nEND;\n", 19},
      {"$$TRA\n$DUM:\nFILENAME=<adir>;\nEND;\n", 252},
      {"$$TRA\n$DUM:\nFILENAME=<nodir/sub/x.dmp>;\nEND;\n", 253},
      // Names that a command line would read as more than a plain path.
      {"$$TRA\n$DUM:\nFILENAME=<-rf>;\nEND;\n", 286},
      {"$$TRA\n$DUM:\nFILENAME=<a|b>;\nEND;\n", 286},
      {"$$TRA\n$DUM:\nFILENAME=<a;b>;\nEND;\n", 286},
      {"$$TRA\n$DUM:\nFILENAME=<$(x)>;\nEND;\n", 286},
      {"$$TRA\n$DUM:\nV*ALL;\nEND;\n", 158},
      {"$$A.C\n$DUM:\nV(A);\nEND;\n", 148},
      {"$$TRA\n$DUM:\nDELAY(V(A));\nEND;\n", 149},
      {"$$TRA\n$DUM:\nMAGN(V(A));\nEND;\n", 142},
      {"$$D.C\n$DUM:\nV(A);\nEND;\n", 598},
      {"$$TRA\n$DUM:\nI(R1)';\nEND;\n", 755},
      {"$$TRA\n$DUM:\nV(A),V(B)!;\nEND;\n", 180},
      {"$$TRA\n$DUM:\n((V(A));\nEND;\n", 27},
      {"$$TRA\n$DUM:\nV(A);\nV(B)\n", 4},
      {"$$TRA\n$DUM:\nV(A);\n$PAR:\nEND;\n", 112},
      {"$$TRA\n$DUM:\nVALUEFORMAT(G4T);\nEND;\n", 84},
      {"$$TRA\n$DUM:\nVALUEFORMAT(E4,E5T);\nEND;\n", 90},
      {"$$TRA\n$DUM:\nLABELFORMAT(A5T);\nEND;\n", 91},
      {"$$TRA\n$DUM:\nVALUEFORMAT(E4T,E4T,E4T,E4T,E4T,E4T,E4T,E4T,E4T,E4T,E4T);\nEND;\n", 373},
      {"$$TRA\n$DUM:\nV(A);\nV(A);\nV(A);\nV(A);\nV(A);\nV(A);\nV(A);\nV(A);\nV(A);\nV(A);\n"
       "VALUEFORMAT(E4T,E4T,E4T,E4T,E4T,E4T,E4T,E4T,E4T,E4T);\nEND;\n",
       702},
  };
  // The first case fills slot 1, so the blank name expected in later cases also requires that each
  // decoding starts with cleared slots.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sections);
    EXPECT_EQ(Decode(c.sections), c.message);
    // (The first of the two spectrum files is complete.)
    if (c.message == 0 || c.message == 247 || c.message == 248) continue;
    // Nothing of a failed file reaches its slot.
    EXPECT_EQ(DumpSlots(1).fileName(1), ' ');
  }
}

TEST_F(DumpFiles, MoreThanSixThousandOutputsNeedTheDefaultFormat) {
  std::string outputs;
  for (int i = 0; i < 6001; ++i) outputs += "V(A);\n";
  EXPECT_EQ(Decode("$$TRA\n$DUM:\n" + outputs + "END;\n"), 0);
  EXPECT_EQ(Decode("$$TRA\n$DUM:\n" + outputs + "VALUEFORMAT(E4T);\nEND;\n"), 595);
  std::string sixThousand;
  for (int i = 0; i < 5999; ++i) sixThousand += "V(A);\n";
  // The 5999 outputs set separators 1 to 5999 only, so position 6000 keeps the default tab.
  EXPECT_EQ(Decode("$$TRA\n$DUM:\n" + sixThousand + "VALUEFORMAT(E4',');\nEND;\n"), 0);
  EXPECT_EQ(DumpSlots(1).separators(2)(6000), '\t');  // column 6000 is the writer's, not the table's
  EXPECT_EQ(DumpSlots(1).separators(2)(5999), ',');
}

}  // namespace
}  // namespace tirmex
