#pragma once
// A batch session started in-process in a fresh temporary directory, so the compiler's routines can
// be called on small descriptions with the name store, the registers and the line store set up as
// the session start leaves them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/matrices.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/include_files.hpp"
#include "engine/driver/main_routine.hpp"
#include "engine/driver/session_start.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/line_store.hpp"
#include "engine/frame/phase_timer.hpp"
#include "engine/driver/session_resets.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/units.hpp"
#include "engine/compiler/control_lists.hpp"
#include "engine/model/model.hpp"
#include "gui/app/options.hpp"
#include "gui/xlayer/program_entry.hpp"
#include "platform/file_units.hpp"
#include "support/scripted_windows.hpp"

namespace tirmex {

class CompilerSession : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tirmex_compiler_XXXXXX";
    char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    dir_ = made;
  }

  void TearDown() override {
    ReleaseLineStore();
    CloseAllWorkUnits();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  void WriteFile(const std::string& name, const std::string& text) {
    std::filesystem::create_directories((dir_ / name).parent_path());
    std::ofstream out(dir_ / name, std::ios::binary);
    out << text;
  }

  // The session start of "tirmex <options> <dir>/test.trx", without any window and silent.
  void StartSession(std::vector<std::string> options = {"-B", "-noecho"}) {
    if (!std::filesystem::exists(dir_ / "test.trx")) WriteFile("test.trx", "$$DES\n$$STOP\n");
    ResetOptionFlags();
    ClearPollScript();
    words_ = {"tirmex"};
    for (auto& o : options) words_.push_back(o);
    words_.push_back((dir_ / "test.trx").string());
    argv_.clear();
    for (auto& w : words_) argv_.push_back(w.data());
    SetProgramArguments(static_cast<int>(argv_.size()), argv_.data());
    TIMSTA();
    CLRCOM();
    RUNCOM.analysisMask = 15;
    ASSERT_TRUE(InitLineStore(NWWINL, 80));
    STARTU("");
    ASSERT_EQ(RUNCOM.KSTAT, kRunning);
  }

  // Writes the description and makes it the lines of the next run (as the run loop does).
  void PutDescription(const std::string& text) {
    WriteFile("test.trx", text);
    NXTRUN();
    CopyDescriptionLines();
  }

  bool Decode() {
    work_ = -1;
    return inpdat(work_);
  }

  // Decodes a description in a fresh session; the message number of the error (0 for none).
  int DecodeMessage(const std::string& text, std::vector<std::string> options = {"-B", "-noecho"}) {
    StartSession(options);
    PutDescription(text);
    Decode();
    return RUNCOM.KSTAT == kErrorStatus ? ERRCOM.messageNumber : 0;
  }

  // After a description with an empty network, makes text the lines of a further run with the
  // stores cleared as the per-run reset clears them, for decoders called directly (so that no model
  // expansion follows $NET); the message of the first decoding (0 for none).
  int StartFurtherRun(const std::string& text) {
    const int message = DecodeMessage("$$DES\n$NET:\nEND;\n$$STOP\n");
    if (message != 0) return message;
    WriteFile("test.trx", text);
    NXTRUN();
    CopyDescriptionLines();
    ResetIncludeStack();
    for (int i = RUNCOM.startupFillMark + 1; i <= NWWCOD; ++i) KK(i) = 0;
    II.Fill(0);
    for (int r : {3, 4}) RUNCOM.rangeTop(r) = RUNCOM.rangeStart(r) - 1;
    // The control code and the literal pool start again, as at the start of a decoding.
    RUNCOM.KKUSED = 0;
    RUNCOM.registerCount = kLiteralPoolStart - 1;
    ResetLiteralPool();
    RUNCOM.KSTAT = kRunning;
    return 0;
  }

  // Decoders called after a whole decoding go on as within one: the end of input has moved the
  // stores, so the code register fills on behind the words in use, the control code is the list
  // store's again and the literal pool takes new values from its first register.
  static void ResumeDecoding() {
    if (RUNCOM.KKUSED == 0) return;
    const int used = RUNCOM.KKUSED;
    RUNCOM.KKUSED = 0;
    KK(1) = NWWCOD - 1;
    KK(2) = used;
    RUNCOM.registerCount = std::max(RUNCOM.registerCount, kLiteralPoolStart - 1);
    ResetLiteralPool();
  }

  // A word of the control code: in the list store while the description is decoded, in KK once the
  // end of input has moved it there.
  static int& ControlWord(long p) { return ControlCodeStore()(p); }
  // The code of extra real j: 2B + j as the decoding writes it; after the end of input the code of
  // the VV entry it went to, behind the literal pool (the first-reals record follows the extra reals).
  static int ExtraReal(int j) {
    const int b = RUNCOM.CodeBoundary;
    return RUNCOM.KKUSED > 0 ? b + KK(RUNCOM.NFL) - 1 - CoefficientStore.count + j : 2 * b + j;
  }
  // The position in the list store of a word of the control code (where the decoding wrote it).
  static int ListStorePosition(int position) {
    return RUNCOM.KKUSED > 0 ? position - (RUNCOM.NFL - 1 - ListStore.count) : position;
  }
  // The last word of the control code (in KK the first-reals record follows it).
  static int ControlCodeEnd() { return RUNCOM.KKUSED > 0 ? RUNCOM.NFL - 1 : ListStore.count; }
  // The first VV entry of the literal pool: behind the named registers once the end of input has
  // closed the gap between them.
  static int LiteralPoolStart() {
    return RUNCOM.KKUSED > 0 ? RUNCOM.rangeTop(5) - RUNCOM.rangeStart(5) + 2 : kLiteralPoolStart;
  }

  std::string Listing() {
    platform::FlushUnit(RUNCOM.OutputUnit());
    std::ifstream in(dir_ / "tirmex.out", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path dir_;
  std::vector<std::string> words_;
  std::vector<char*> argv_;
  int work_ = -1;
};

}  // namespace tirmex
