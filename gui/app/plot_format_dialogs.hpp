#pragma once
// The two small dialogs that sit above their bar buttons and reshape the live plot at once: the
// independent-variable dialog (which curve gives the x axis, linear or logarithmic) and the
// XY-format dialog (lines, points or histograms, and which curves are shown). OK keeps what the
// user chose, Cancel puts back what the opening saved. Also the curve store's saved formats and
// saved x axis that Cancel restores.
#include "gui/xlayer/x_types.hpp"

namespace tirmex {

constexpr int kAllCurvesSelected = 10;
constexpr int kNoCurveSelected = -1;
constexpr int kDialogSelectionGroup = 89;
constexpr int kDialogActionGroup = 88;

// ---- The curve store's formats ----
// selection: a curve, kAllCurvesSelected (every curve but the x axis) or kNoCurveSelected.
void SetCurveStyle(int selection, int style);
void SaveCurveFormats();
void RestoreCurveFormats();
void SaveXCurve();
void RestoreXCurve();
int GetSelectedCurve();

// ---- XY-format dialog ----
// stopButtonWidth: the bar's Stop button width, which both dialogs take as their button width.
xl::Window CreateXYFormatDialog(xl::Display display, xl::Window mainWindow, xl::XFontStruct* font,
                                xl::Colormap colormap, xl::Pixel borderPixel, xl::Pixel textPixel,
                                xl::Pixel facePixel, int stopButtonWidth);
void SetXYFormatAnchor(int button);
void PlaceXYFormatDialog();
void RelayoutXYFormatDialog();
void ShowXYFormatDialog();
void RecolourXYFormatButtons();
void SetXYFormatDialogShown(int flag);
int GetXYShowButton();
int GetXYHideButton();
void XYContinuousButton(int button);
void XYPointsButton(int button);
void XYHistogramButton(int button);
void XYShowButton(int button);
void XYHideButton(int button);
void XYAllButton(int button);
void XYCurveButton(int button);
void XYFormatHelpButton(int button);
// The opening from the XYGraph button b (nothing while the dialog is up) and the two closes.
void OpenXYFormatDialog(int button);
void XYFormatOk(int button);
void XYFormatCancel(int button);

// ---- Independent-variable dialog ----
xl::Window CreateIndepVarDialog(xl::Display display, xl::Window mainWindow, xl::XFontStruct* font,
                                xl::Colormap colormap, xl::Pixel borderPixel, xl::Pixel textPixel,
                                xl::Pixel facePixel, int stopButtonWidth);
void SetIndepVarAnchor(int button);
void PlaceIndepVarDialog();
void RelayoutIndepVarDialog();
void ShowIndepVarDialog();
void RecolourIndepVarButtons();
void SetIndepVarDialogShown(int flag);
void SetLogLinSensitive(int flag);
void SetIndepVarCurveButtonsSensitive(int flag);
void IndepVarXButton(int button);
void IndepVarCurveButton(int button);
// button -1: the toggle asked by Cancel, no button to release.
void IndepVarLogLinButton(int button);
void IndepVarHelpButton(int button);
// The opening from the IndepVar button b (nothing while the dialog is up) and the two closes.
void OpenIndepVarDialog(int button);
void IndepVarOk(int button);
void IndepVarCancel(int button);

// A new program run: both dialogs forgotten.
void ResetPlotFormatDialogs();

}  // namespace tirmex
