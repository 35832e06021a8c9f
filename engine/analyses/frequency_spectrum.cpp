// The frequency spectrum of the periodic steady state: the samples of the spectrum outputs taken on
// the final period's grid, their transform into the mean and the harmonics of the period, the
// listing of each output's spectrum and the spectrum's dump files.
#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "engine/analyses/analyses.hpp"
#include "engine/analyses/display_data.hpp"
#include "engine/analyses/dump_writer.hpp"
#include "engine/analyses/fourier_transform.hpp"
#include "engine/analyses/integration_sensitivities.hpp"
#include "engine/analyses/output_lists.hpp"
#include "engine/analyses/periodic_steady_state.hpp"
#include "engine/analyses/plot_feed.hpp"
#include "engine/compiler/output_files.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/error_report.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/phase_timer.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/compiler/control_lists.hpp"
#include "platform/edit_descriptors.hpp"

namespace tirmex {

namespace {

constexpr int kParPeriod = 3;
// FF's error by local index.
enum FfError { kNoPlotBuffers = 1 };  // 995: the display has no room for the spectrum
constexpr int kNoRoomForVideo = 995;
// A level whose ratio to the fundamental is 1e-37 or less: no signal at that harmonic.
constexpr double kNoLevel = -1000.0;
constexpr double kSmallestRatio = 1e-37;

// Rows 0 (the axis) to 10 of the last spectrum, the transform's work vector and the samples of one
// output: fixed work areas, nothing is allocated per pass.
double gTable[kSpectrumOutputs + 1][kSpectrumRowLength];
double gTransform[2 << kSpectrumExponent];
double gOneOutput[(1 << kSpectrumExponent) + 1];

// The level field of a listing row: a level of no signal, or every level of an output whose
// fundamental is zero, shows a word in place of a number that would not fit or not exist.
std::string LevelField(double level, bool zeroFundamental) {
  if (zeroFundamental) return "no fund";
  if (level == kNoLevel || !std::isfinite(level)) return "no sig.";
  return platform::EditF(level, 7, 2);
}

// Position c + 1 of row receives output c's field of harmonic h: a spectrum output's table entry,
// or the harmonic number (index -1) or its frequency (-2) from the axis row.
void SPCROW(std::vector<double>& row, int h, int count, const std::vector<int>& indices,
            const std::vector<int>& fields) {
  for (int c = 1; c <= count; ++c) {
    const int index = indices[static_cast<std::size_t>(c - 1)];
    const int field = std::clamp(fields[static_cast<std::size_t>(c - 1)], 1, 5);
    if (index > 0 && index <= kSpectrumOutputs)
      row[static_cast<std::size_t>(c + 1)] = gTable[index][5 * h + field - 1];
    else if (index == -1 || index == -2)
      row[static_cast<std::size_t>(c + 1)] = gTable[0][5 * h - index - 1];
  }
}

// The listing of every table output of the spectrum, a page each.
void ListSpectrum(int NH, double F0) {
  const int NT = TableOutputCount(kSpectrumSlot);
  if (NT <= 0) return;
  std::vector<int> indices(static_cast<std::size_t>(NT), 0);
  FFTTableIndices(indices.data());
  const int listing = RUNCOM.ConsoleUnit(), out = RUNCOM.OutputUnit();
  int spacing = 2;
  for (int i = 1; i <= NT; ++i) {
    const int r = indices[static_cast<std::size_t>(i - 1)];
    char label[81] = {};
    int type = 0, adr1 = 0, adr2 = 0, flag = 0;
    const int L = std::clamp(GetTableOutputLabel(kSpectrumSlot, i, type, adr1, adr2, flag, label), 0, 72);
    const std::string text(label, static_cast<std::size_t>(L));
    if (listing != out) DWRITE(listing, 1, ("FFT:  " + text).substr(0, 72));
    DWRITE(out, spacing, text);
    spacing = 100;
    // Only spectrum outputs have rows; the axis outputs HARMONIC and FREQ are the rows' first columns.
    if (r < 1 || r > kSpectrumOutputs) continue;
    const double* row = gTable[r];
    DWRITE(out, 2, "  NUMBER    FREQ        REAL       IMAG       MAGN      ANGLE  DB/FUND.");
    DWRITE(out, 2, platform::EditI(0, 6) + std::string(15, ' ') + platform::EditD(row[0], 10, 3, 1));
    const bool zeroFundamental = row[7] == 0.0;
    for (int h = 1; h <= NH; ++h) {
      std::string line = platform::EditI(h, 6) + "  " + platform::EditD(h * F0, 12, 5, 1) + " ";
      for (int q = 0; q < 3; ++q) line += platform::EditD(row[5 * h + q], 10, 3, 1) + " ";
      line += platform::EditF(row[5 * h + 3], 7, 2) + " " + LevelField(row[5 * h + 4], zeroFundamental);
      DWRITE(out, 1, line.substr(0, 72));
    }
  }
}

// The spectrum's dump files: one record per harmonic holding the selected fields.
void DumpSpectrum(int NH) {
  for (int j = 1; j <= kDumpSlots; ++j) {
    const int count = DumpOutputCount(kSpectrumSlot, j);
    if (count <= 0) continue;
    std::vector<int> indices(static_cast<std::size_t>(count), 0), fields(static_cast<std::size_t>(count), 0);
    const int ND = FFTDumpIndices(j, indices.data(), fields.data());
    if (ND <= 0 || RUNCOM.IPDUMP(kSpectrumSlot) <= 0) continue;
    const DumpLists lists(ControlCodeStore(), RUNCOM.IPDUMP(kSpectrumSlot));
    if (!lists.Holds(1 + j) || lists.ListPosition(j) <= 0) continue;
    const OutputList list = lists.List(j);
    if (!list.Holds(2)) continue;
    const int channel = list.IntervalType();
    if (channel <= kIntervalDumpBase || channel > kIntervalDumpBase + kDumpSlots) continue;
    const DumpSlotRecord& slot = DumpSlots(channel - kIntervalDumpBase);
    std::string_view name = slot.fileName.View();
    name = name.substr(0, std::min(name.find('\0'), name.size()));
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    AddReportLine("DumpFile: " + std::string(name.substr(0, 70)), true);
    const double columns[1] = {static_cast<double>(ND + 1)};
    SPECOU(channel, columns, {}, {}, name, {});
    if (RUNCOM.KSTAT <= 0) return;
    std::string first = "FREQ";
    first.resize(80, ' ');
    WriteDumpLabel(channel, first.c_str());
    for (int i = 1; i <= ND && RUNCOM.KSTAT > 0; ++i) {
      char label[256] = {};
      int column = 0;
      DumpOutputLabel(kSpectrumSlot, j, i, column, label);
      WriteDumpLabel(channel, label);
    }
    if (RUNCOM.KSTAT <= 0) return;
    std::vector<double> row(static_cast<std::size_t>(ND + 2), 0.0), previous(row.size(), 0.0);
    for (int h = 1; h <= NH; ++h) {
      SPCROW(row, h, ND, indices, fields);
      SPECOU(channel, std::span<const double>(row.data() + 1, static_cast<std::size_t>(ND + 1)), previous, {}, " ",
             {});
      if (RUNCOM.KSTAT <= 0) return;
    }
  }
}

// The spectrum's curves in the real-time display, a point per harmonic: the first video output is
// the x axis, the second the curve drawn against it.
void PlotSpectrum(int NH) {
  const int count = VideoOutputCount(kSpectrumSlot);
  if (count <= 0) return;
  std::vector<int> indices(static_cast<std::size_t>(count), 0), fields(static_cast<std::size_t>(count), 0);
  const int NV = std::min(FFTVideoIndices(indices.data(), fields.data()), count);
  if (NV <= 0 || VideoOutputCount(kPeriodicKind) <= 0) return;
  if (OPTCOM.batch == 0) {
    if (RUNCOM.IECHO != 0) Windows().FlushTableWindow(0);
    COLHED();
  }
  std::vector<double> row(static_cast<std::size_t>(NV + 2), 0.0);
  for (int h = 1; h <= NH; ++h) {
    SPCROW(row, h, NV, indices, fields);
    // The plot reads a whole point buffer: the curves beyond the row's stay 0.
    double curves[kPlotPointValues - 1] = {};
    std::copy_n(row.begin() + 3, std::min(NV - 1, kPlotPointValues - 1), curves);
    if (RUNCOM.IECHO != 0 && PLOPNT(row[2], curves, h == 1 ? 0 : 1) < 0) return;
    Windows().AppendValuesTableBlank();
  }
}

}  // namespace

void TransformSpectrumOutput(View1<const double> samples, int NEXP, int NH, double* row) {
  const int NS = 1 << NEXP, H = NS / 2;
  View1<double> a(gTransform, 2L * NS);
  // Rotated by half a period, so that angles refer to the middle of the period; the start of the
  // period takes the mean of the first and the last sample.
  for (int j = 1; j <= H; ++j) {
    a(2 * j - 1) = samples(j + H);
    a(2 * (j + H) - 1) = samples(j);
    a(2 * j) = 0.0;
    a(2 * (j + H)) = 0.0;
  }
  a(2 * (H + 1) - 1) = 0.5 * (samples(1) + samples(NS + 1));
  DFFT(std::span<double>(gTransform, static_cast<std::size_t>(2 * NS)), -1.0, NEXP);
  row[0] = a(1);
  double A1 = 0.0;
  for (int h = 1; h <= NH; ++h) {
    const double re = a(2 * (h + 1) - 1), im = a(2 * (h + 1));
    double magnitude = 0.0, angle = 0.0;
    ABSPOL(re, im, magnitude, angle);
    if (h == 1) A1 = magnitude;
    // Against a zero fundamental no level is defined: none is stored rather than an infinity.
    const double ratio = A1 != 0.0 ? magnitude / A1 : 0.0;
    row[5 * h] = re;
    row[5 * h + 1] = im;
    row[5 * h + 2] = magnitude;
    row[5 * h + 3] = angle;
    row[5 * h + 4] = ratio > kSmallestRatio ? 20.0 * std::log10(ratio) : kNoLevel;
  }
}

const double* SpectrumTableRow(int m) { return m >= 0 && m <= kSpectrumOutputs ? gTable[m] : nullptr; }

void FOUR(int NEXP, int NH, View1<const double> samples) {
  PROCNM("FOUR");
  NEXP = std::clamp(NEXP, 1, kSpectrumExponent);
  NH = std::clamp(NH, 1, kSpectrumHarmonics);
  const double T = RUNCOM.PAR(kParPeriod, kPeriodicKind);
  const double F0 = T != 0.0 ? 1.0 / T : 0.0;
  const int NOUT = std::min(FFTOutputCount(), kSpectrumOutputs);
  const long columns = (1L << NEXP) + 1;
  View1<double> one(gOneOutput, columns);
  for (int m = 1; m <= NOUT; ++m) {
    for (long j = 1; j <= columns; ++j) one(j) = samples(kSpectrumOutputs * (j - 1) + m);
    TransformSpectrumOutput(View1<const double>(gOneOutput, columns), NEXP, NH, gTable[m]);
  }
  for (int h = 1; h <= NH; ++h) {
    gTable[0][5 * h] = h;
    gTable[0][5 * h + 1] = h * F0;
  }
  ListSpectrum(NH, F0);
  DumpSpectrum(NH);
  if (RUNCOM.KSTAT > 0) PlotSpectrum(NH);
  PROCNM("FOUR");
}

void FF(View1<const double> samples) {
  ERRTXT("periodic steady state, freq. spectrum");
  PROCNM("FF");
  DisplayData.cw = 5;
  // Results of a parameter set not yet applied stay out of the output file.
  if (RUNCOM.IPACC(1, kPeriodicKind) > 0) RUNCOM.OutputUnit() = -std::abs(RUNCOM.OutputUnit());
  if (RUNCOM.IECHO != 0) Windows().CreateRunWindows();
  if (Windows().PlotBuffersReady() == 0) ERRMSG(kNoPlotBuffers, kNoRoomForVideo, " ");
  if (RUNCOM.KSTAT > 0) {
    RUNHED("PERIODIC STEADY STATE ANALYSIS: FREQ SPECTRUM");
    FOUR(kSpectrumExponent, kSpectrumHarmonics, samples);
  }
  if (RUNCOM.KSTAT <= 0) RUNCOM.KOMAND(kAcKind) = 0;
  PROCNM("FF");
  ELTIME("FFT");
  int continued = 0;
  AGUIBK(continued, 0);
}

void OUTFFT(double* column) {
  if (RUNCOM.IPPOST(1, kPeriodicKind) != 0) EvalPostOutputs();
  double value = 0.0;
  int m = 0;
  // The list is read to its end so that the next point starts at its first output.
  while (NextFFTOutputValue(value) != 0) {
    ++m;
    if (column != nullptr && m <= kSpectrumOutputs) column[m - 1] = value;
  }
}

}  // namespace tirmex
