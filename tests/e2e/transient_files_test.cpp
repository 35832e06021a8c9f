// The files a transient writes besides its listing, read back as a user's program would: the special
// output file of FILE=<f>:(...) in its binary and text forms, the saved solution of LASTDUMP, an
// unopenable special file, and the records written before an integration that cannot go on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::Lines;
using tirmex_test::RunTirmex;

namespace {

const std::string kRc = "RC charge\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n$$TRA\n";
constexpr double kRC = 1e-3;

double Charge(double t) { return 1.0 - std::exp(-t / kRC); }

// The records of an unformatted sequential file: each framed by its byte count before and after.
std::vector<std::string> Records(const std::string& bytes) {
  std::vector<std::string> records;
  std::size_t at = 0;
  while (at + 4 <= bytes.size()) {
    std::uint32_t n = 0, tail = 0;
    std::memcpy(&n, bytes.data() + at, 4);
    if (at + 8 + n > bytes.size()) break;
    std::memcpy(&tail, bytes.data() + at + 4 + n, 4);
    EXPECT_EQ(tail, n) << "record at " << at;
    records.push_back(bytes.substr(at + 4, n));
    at += 8 + n;
  }
  EXPECT_EQ(at, bytes.size());
  return records;
}

std::vector<double> Doubles(const std::string& record) {
  std::vector<double> values(record.size() / 8);
  std::memcpy(values.data(), record.data(), values.size() * 8);
  return values;
}

// The numbers of the value lines of a text special file (the lines after its NUL line), in order.
std::vector<double> TextValues(const std::string& text, std::vector<std::string>* lines = nullptr) {
  std::vector<double> values;
  bool body = false;
  for (const std::string& line : Lines(text)) {
    if (!body) {
      body = !line.empty() && line[0] == '\0';
      continue;
    }
    if (lines != nullptr) lines->push_back(line);
    for (std::size_t at = 1; at + 13 <= line.size(); at += 13) values.push_back(std::stod(line.substr(at, 13)));
  }
  return values;
}

std::string Padded(std::string s) {
  s.resize(80, ' ');
  return s;
}

TEST(TransientFiles, TheTextSpecialFileHoldsItsHeadingAndTheGridValuesSixToALine) {
  // Six outputs and TIME: seven values, two lines per point.
  const auto r = RunTirmex(kRc + "$PAR: TIME=0,5m,1m; ERROR=1E-5;\nFILE/ASCII=<res.txt>:(TIME=0.5m,2m,0.5m); END;\n"
                                 "$OUT: V(OUT); V(IN); I(R1); V(OUT); I(C1); V(IN); END;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  ASSERT_TRUE(r.HasFile("res.txt"));
  const std::vector<std::string> lines = Lines(r.File("res.txt"));
  ASSERT_GE(lines.size(), 12u);
  EXPECT_EQ(lines[0], Padded("-1."));
  EXPECT_EQ(lines[1].substr(0, 6), "TIRMEX");
  EXPECT_EQ(lines[3], Padded(""));
  EXPECT_EQ(lines[4], Padded("TIME"));
  const char* labels[] = {"V(OUT)", "V(IN)", "I(R1)", "V(OUT)", "I(C1)", "V(IN)"};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(lines[5 + k], Padded(labels[k])) << k;
  EXPECT_EQ(lines[11], std::string(1, '\0') + std::string(79, ' '));
  for (int k = 0; k <= 11; ++k) EXPECT_EQ(lines[k].size(), 80u) << k;

  std::vector<std::string> body;
  const std::vector<double> values = TextValues(r.File("res.txt"), &body);
  ASSERT_EQ(body.size(), 8u);
  for (std::size_t k = 0; k < body.size(); ++k) EXPECT_EQ(body[k].size(), k % 2 == 0 ? 1u + 6 * 13 : 1u + 13) << k;
  ASSERT_EQ(values.size(), 28u);
  for (int p = 0; p < 4; ++p) {
    SCOPED_TRACE(p);
    const double t = 0.5e-3 * (p + 1), v = Charge(t), i = (1.0 - v) / 1e3;
    const double* row = &values[static_cast<std::size_t>(p) * 7];
    EXPECT_NEAR(row[0], t, 1e-12);
    EXPECT_NEAR(row[1], v, 1e-3);
    EXPECT_NEAR(row[2], 1.0, 1e-6);
    EXPECT_NEAR(row[3], i, 1e-6);
    EXPECT_EQ(row[4], row[1]);
    EXPECT_NEAR(row[5], i, 1e-6);  // the capacitor takes what the resistor brings
    EXPECT_EQ(row[6], row[2]);
  }
}

TEST(TransientFiles, TheBinarySpecialFileHoldsOneRecordOfDoublesPerGridTime) {
  const auto r = RunTirmex(kRc + "$PAR: TIME=0,5m,1m; ERROR=1E-5;\nFILE=<res.bin>:(TIME=1m,3m,0.5m); END;\n"
                                 "$OUT: V(OUT); I(R1); END;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  ASSERT_TRUE(r.HasFile("res.bin"));
  const std::vector<std::string> records = Records(r.File("res.bin"));
  // -1.0 in single precision, three heading lines, TIME, two labels, the NUL record, five points.
  ASSERT_EQ(records.size(), 1u + 3 + 1 + 2 + 1 + 5);
  ASSERT_EQ(records[0].size(), 4u);
  float first = 0.0f;
  std::memcpy(&first, records[0].data(), 4);
  EXPECT_EQ(first, -1.0f);
  for (int k = 1; k <= 7; ++k) EXPECT_EQ(records[k].size(), 80u) << k;
  EXPECT_EQ(records[1].substr(0, 6), "TIRMEX");
  EXPECT_EQ(records[4], Padded("TIME"));
  EXPECT_EQ(records[5], Padded("V(OUT)"));
  EXPECT_EQ(records[6], Padded("I(R1)"));
  EXPECT_EQ(records[7], std::string(1, '\0') + std::string(79, ' '));
  for (int p = 0; p < 5; ++p) {
    SCOPED_TRACE(p);
    const std::vector<double> values = Doubles(records[8 + p]);
    ASSERT_EQ(values.size(), 3u);
    const double t = 1e-3 + 0.5e-3 * p;
    EXPECT_NEAR(values[0], t, 1e-15);
    EXPECT_NEAR(values[1], Charge(t), 1e-3);
    EXPECT_NEAR(values[2], (1.0 - Charge(t)) / 1e3, 1e-6);
  }
}

TEST(TransientFiles, LastDumpSavesTheFinalSolutionOneRecordPerVariable) {
  struct Case {
    const char* statement;
    const char* file;
    bool text;
  } cases[] = {{"LASTDUMP;", "LAST.DAT", false}, {"LASTDUMP/ASCII=<final.txt>;", "final.txt", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    const auto r = RunTirmex(kRc + "$PAR: TIME=0,5m,1m; ERROR=1E-6;\n" + c.statement + " END;\n$OUT: V(OUT); END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    ASSERT_TRUE(r.HasFile(c.file)) << r.listing;
    const std::vector<std::string> records = c.text ? Lines(r.File(c.file)) : Records(r.File(c.file));
    // V(IN), the source's current, V(OUT): each as its name, "=" and the value in 1PE16.9.
    ASSERT_EQ(records.size(), 3u);
    for (const std::string& record : records) {
      ASSERT_EQ(record.size(), 80u) << record;
      const std::size_t equals = record.find('=');
      ASSERT_NE(equals, std::string::npos);
      EXPECT_EQ(record.find_first_not_of(' ', equals + 17), std::string::npos) << record;
    }
    const double v = Charge(5e-3);
    EXPECT_EQ(records[0].substr(0, 23), "V(IN)= 1.000000000E+00 ");
    EXPECT_EQ(records[1].substr(0, 6), "I(E1)=");
    EXPECT_NEAR(std::stod(records[1].substr(6, 16)), -(1.0 - v) / 1e3, 1e-7);
    EXPECT_EQ(records[2].substr(0, 7), "V(OUT)=");
    EXPECT_NEAR(std::stod(records[2].substr(7, 16)), v, 1e-4);
  }
}

TEST(TransientFiles, AnUnopenableSpecialFileIsRefusedWithItsName) {
  const auto r = RunTirmex(kRc + "$PAR: TIME=0,5m,1m;\nFILE/ASCII=<nodir/res.txt>:(TIME=0,1m,0.5m); END;\n"
                                 "$OUT: V(OUT); END;\n$$STOP\n");
  EXPECT_EQ(r.exitStatus, 1);
  const std::size_t error = r.listing.find("Error 147");
  ASSERT_NE(error, std::string::npos) << r.listing;
  EXPECT_NE(r.listing.find("nodir/res.txt", error), std::string::npos) << r.listing;
  // The pass did not run: no table rows.
  EXPECT_EQ(r.listing.find("1.000000E-03"), std::string::npos) << r.listing;
}

TEST(TransientFiles, WhatWasWrittenBeforeTheIntegrationFailedStays) {
  // x' = x^2 from 1: x = 1 / (1 - t), which no step passes beyond t = 1.
  const auto r = RunTirmex(
      "Blow-up\n$$DES\n$NET:\nC1(A,0)=1;\nJ1(A,0)=-V(A)*V(A);\nEND;\n$$TRA\n$INI:\nV(A)=1;\nEND;\n"
      "$PAR: TIME=0,2,0.1; ERROR=1E-6;\nFILE/ASCII=<res.txt>:(TIME=0,2,0.1); END;\n$OUT: V(A); END;\n$$STOP\n");
  EXPECT_EQ(r.exitStatus, 1);
  ASSERT_TRUE(r.HasFile("res.txt"));
  const std::vector<double> values = TextValues(r.File("res.txt"));
  ASSERT_EQ(values.size() % 2, 0u);
  const std::size_t points = values.size() / 2;
  EXPECT_GE(points, 9u);
  EXPECT_LE(points, 10u);
  for (std::size_t p = 0; p < points; ++p) {
    SCOPED_TRACE(p);
    const double t = 0.1 * static_cast<double>(p);
    EXPECT_NEAR(values[2 * p], t, 1e-12);
    EXPECT_NEAR(values[2 * p + 1], 1.0 / (1.0 - t), 1e-3 / (1.0 - t) / (1.0 - t));
  }
}

}  // namespace
