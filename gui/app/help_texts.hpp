/*
 * Supplies the fixed wording of the help window as string tables built at compile time, one
 * BilingualHelp pair for each window or mode. ToggleHelp takes such a pair with an owner number,
 * picks one of its two tables and copies lines until it meets a null or empty one. The copy is
 * converted from UTF-8 to Latin-1, so this source must stay UTF-8 and its accents within Latin-1.
 * Window size follows from the number of lines and the widest one, so a changed text needs no
 * change of geometry while it stays within the help window's line limit.
 */
#pragma once
// The help texts of the application windows: arrays of lines ended by an empty line, the first line
// being the title; a line of one blank separates paragraphs. Each comes as an English and a French
// array, which the language picks.
namespace tirmex {

// Pairs the two language versions of one text. It holds bare pointers to the first line, so the
// array length is lost and the closing empty string is the only thing that stops a reader. The
// arrays have static storage, which keeps the pointers valid for the whole run.
struct BilingualHelp {
  // Taken for each language setting other than 1, so it is also the fallback for an unexpected
  // value.
  const char* const* english;
  // Taken only when GetLanguage() returns 1.
  const char* const* french;
};

// Seven text lines before the terminator. The second must keep its single blank: an empty string
// there would end the copy and leave a window with the title alone. With a font height of 12 the
// window becomes (7 + 1) * 12 + 2 * 5 = 106 pixels high.
inline constexpr const char* kHelloHelpEnglish[] = {
    "Tirmex is started by typing the input filename in the file pane.",
    " ",
    "'Exit'  cancels the present TIRMEX run.",
    "'Clear Entry'  clears the inputfile pane.",
    "'Edit'    invokes the Tirmex editor from which you may modify",
    "                an existing input file or create a new one.",
    "'Help'    exits from help.",
    ""};
// Each line is drawn as it stands, so the runs of blanks are the only indentation, and how well
// columns line up depends on the font.
inline constexpr const char* kHelloHelpFrench[] = {
    "Pour démarrer, specifiez un fichier dans le carreau de fichier.",
    " ",
    "'Quitter'    Annule l'exécution TIRMEX actuelle.",
    "'Rafraichir'  Efface le texte écrit dans le carreau de fichier.",
    "'Edition'     Démarrage de l'éditeur Tirmex, qui permet une",
    "               modification, ainsi qu'une création d'un fichier.",
    "'Aide'     Fermeture de la fenêtre 'Aide'.",
    ""};
// Both versions have seven lines, so the window is equally high in either language; only the width
// can differ.
inline constexpr BilingualHelp kHelloHelp = {kHelloHelpEnglish, kHelloHelpFrench};

// No blank line follows the title here, since DrawHelpWindow already leaves an empty band below
// it. A line of one blank would add a second band.
inline constexpr const char* kRunRowHelpEnglish[] = {
    "HELLO PANE",
    "'Help'   exits from help.",
    "'Abort'   terminates without saving.",
    "'Echo'   provides rolling-table information about the progress of",
    "        the solution process.",
    ""};
// The quoted button names are plain text that nothing here ties to the labels on the buttons, so a
// renamed button needs its entry changed by hand in each language.
inline constexpr const char* kRunRowHelpFrench[] = {
    "FENETRE SALUT",
    "'Aide'   Fermeture de la fenêtre Aide.",
    "'Abort' Annule l'exécution TIRMEX sans enregister les résultats.",
    "'Echo'   Affichage de tableaux d'information sur le processus de",
    "        résolution.",
    ""};
// Five lines in each language, the shortest of the texts.
inline constexpr BilingualHelp kRunRowHelp = {kRunRowHelpEnglish, kRunRowHelpFrench};

// The fourth line, a single blank, sets the general hint about suspending apart from the list of
// buttons. Sentences are broken by hand because the window does not wrap: one long line would
// widen the whole window instead.
inline constexpr const char* kEchoHelpEnglish[] = {
    "ECHO OF INPUT DECODING AND EQUATION SOLVING",
    "You may suspend / resume the run by striking",
    "any key or by clicking the mouse.",
    " ",
    "'Help'   exits from help.",
    "'Abort'   terminates without saving.",
    "'Suppress.Echo' Use this button if you don't need echo, as processing",
    "      will be speeded up",
    "'Restart'   restarts the session. Useful when a syntax error has been",
    "      corrected by means of the editor window.",
    ""};
// Keeps the ten lines of the English version in the same order, which makes it easy to compare the
// two when an entry changes.
inline constexpr const char* kEchoHelpFrench[] = {
    "ETAT DE LA COMPILATION ET DE LA RESOLUTION D'EQUATION",
    "On peut suspendre/reprendre l'exécution en tapant",
    "une touche de clavier ou en cliquant la souris.",
    " ",
    "'Aide'   Fermeture de la fenêtre 'Aide'.",
    "'Abort'  Annule l'exécution TIRMEX sans enregister les résultats.",
    "'Suppress.Echo' Ferme le panneau 'Echo' (ce qui accellère",
    "       l'exécution)",
    "'Redémarrage'   Redemarre l'exécution. Utile dans le cas où une erreur.",
    "      a été corrigée au moyen de la fenêtre d'édition",
    ""};
// The matching line counts are a convenience, not a requirement: each array is read up to its own
// terminator.
inline constexpr BilingualHelp kEchoHelp = {kEchoHelpEnglish, kEchoHelpFrench};

// The real-time display's Help button; the continue-mode variant while the end-of-part hold asks
// for Continue.
inline constexpr const char* kDisplayHelpEnglish[] = {
    "REAL TIME DISPLAY OF COMPUTED RESULTS",
    "You may suspend/resume the run by striking",
    "any key or by clicking the mouse.",
    " ",
    "'Help'   exits from help.",
    "'Abort'   terminates without saving.",
    "'Stop'   terminates the run and saves results.",
    "'Tables'   presents real time results as rolling tables.",
    "'Scales'   pops up a change-of-scale menu.",
    "'Indep.Var'   selects another independent variable, log/lin.",
    "'XY_Graph'   changes the xy representation:",
    "          solid curves, points, histograms.",
    "'C'   invokes the customize color dialog box.",
    "'O'   invokes the output consôle window.",
    " ",
    "  Z O O M : Drag a rectangle with mouse button pressed.",
    "            Further zooming is possible in the displayed",
    "            zoom window",
    ""};
// Eighteen lines, as in English, with two single-blank lines that set off the opening hint and the
// zoom section. The output window's button is listed as 'R' here but as 'O' in the English text,
// so the two cannot share that entry.
inline constexpr const char* kDisplayHelpFrench[] = {
    "AFFICHAGE DE RESULTATS EN TEMPS REEL",
    "On peut suspendre/reprendre l'exécution en activant",
    "une touche de clavier ou en cliquant la souris.",
    " ",
    "'Aide'   Fermeture de la fenêtre 'Aide'.",
    "'Abort'   Annule l'exécution sans enregistrer les résultats.",
    "'Fermer'   Terminaison avec enrégistration des résultats.",
    "'Tableaux'   Présente les résultats sous forme tableaux en temps réel.",
    "'Echelles'   Ouvre un menu 'Modification d'échelles'.",
    "'Var.Indép.'   Sélection d'une autre variable indépendante, ou Log/Lin",
    "'Graphe.XY'   Changement de la représentation XY:",
    "          courbes, points, histogrammes.",
    "'C'   ouvre la fenêtre 'Personnalisation de couleurs'.",
    "'R'   ouvre la fenêtre 'Consôle résultats'.",
    " ",
    "  Z O O M : Tirer un rectangle avec le bouton de la souris appuyé.",
    "            Un zoom plus fin est possible dans la fenêtre",
    "            zoom ",
    ""};
// An owner that can show either this pair or the continue-mode pair has to choose before calling
// ToggleHelp, which knows nothing of modes.
inline constexpr BilingualHelp kDisplayHelp = {kDisplayHelpEnglish, kDisplayHelpFrench};

// Lists the same eighteen entries in the same order as the ordinary display text, differing only
// in spacing and spelling. The arrays are separate, so a changed button description has to be
// entered in both.
inline constexpr const char* kDisplayContinueHelpEnglish[] = {
    "REAL TIME DISPLAY OF COMPUTED RESULTS",
    "You may suspend / resume the run by striking",
    "any key or by clicking the mouse.",
    " ",
    "'Help'   exits from help.",
    "'Abort'   terminates without saving.",
    "'Stop'   terminates the run and saves results.",
    "'Tables'   presents real time results as rolling tables.",
    "'Scales'   pops up a change-of-scale menu.",
    "'Indep.Var'   selects another independent variable, log/lin.",
    "'XY_Graph'   changes the xy representation:",
    "          solid curves, points, histograms.",
    "'C'   invokes the customize color dialog box.",
    "'O'   invokes the output console window.",
    " ",
    "  Z O O M : Drag a rectangle with mouse button pressed.",
    "            Further zooming is possible in the displayed",
    "            zoom window",
    ""};
// A full copy as well, not a reference to the ordinary French text; an edit to one leaves the
// other as it was.
inline constexpr const char* kDisplayContinueHelpFrench[] = {
    "AFFICHAGE DE RESULTATS EN TEMPS REEL",
    "On peut suspendre/reprendre l'exécution en activant",
    "une touche de clavier ou en cliquant la souris.",
    " ",
    "'Aide'   Fermeture de la fenêtre 'Aide'.",
    "'Abort'   Annule l'exécution sans enregistrer les résultats.",
    "'Fermer'   Terminaison avec enregistration des résultats.",
    "'Tableaux'   Présente les résultats sous forme tableaux en temps réel.",
    "'Echelles'   Ouvre un menu 'Modification d'échelles'.",
    "'Var.Indép.'   Sélection d'une autre variable indépendante, ou Log/Lin",
    "'Graphe.XY'   Changement de la représentation XY:",
    "          courbes, points, histogrammes.",
    "'C'   ouvre la fenêtre 'Personnalisation de couleurs'.",
    "'R'   ouvre la fenêtre 'Consôle résultats'.",
    " ",
    "  Z O O M : Tirer un rectangle avec le bouton de la souris appuyé.",
    "            Un zoom plus fin est possible dans la fenêtre",
    "            zoom ",
    ""};
// ToggleHelp compares owners, not texts. If the ordinary text is on screen and the same owner
// passes this pair, the window closes; the new text appears only at the following call.
inline constexpr BilingualHelp kDisplayContinueHelp = {kDisplayContinueHelpEnglish, kDisplayContinueHelpFrench};

// The longest text, with 22 lines. Lines past the help window's limit are dropped without a
// message, so check the count before adding entries here. Words split by a hyphen at a line end
// continue on the next line, so such lines must be edited together.
inline constexpr const char* kTablesHelpEnglish[] = {
    "PRESENTATION OF RUNTIME RESULTS AS ROLLING TABLES",
    "Pushbuttons toggle between on and off.",
    "'Help' exits from help (if hidden, use help-window close button).",
    "'Values'  Exact values of displayed results.",
    "'Num.Integr'  Data from numerical integration.",
    "    Step, Substit., Factoriz. are stepnumber, number of matrix sub-",
    "    stitutions and factorizations respectively.",
    "    DiagMod: number of local singularities requiring diagonal permu-",
    "    tations,   Order is integration order,   Time is timeparameter",
    "    StepLength is length of integration step,",
    "    TruncError is truncation error.",
    "'Event.Det.Info' Info about detected events specified in input file",
    "    EVENT: detected event,    EventType: up- or downgoing",
    "    LowIntervalLim & HighIntervaLim specify interpolation interval",
    "'Nonlin.Solver'  Info about the nonlinear equation solver",
    "    Iteration: iteration counter.",
    "    gamma   is the norm of an approximation to the function (of which",
    "            the zero is searched).",
    "    gnorm   is the norm of the equation matrix.",
    "    hnorm   is the norm of the iteration step.",
    "    DiagMod: number of local singularities which require diagonal",
    "             permutations",
    ""};
// One line shorter than the English version, because the diagonal permutations of the integration
// section fit on one line. With a font height of 12 the window is (21 + 1) * 12 + 10 = 274 pixels
// high, against 286 in English.
inline constexpr const char* kTablesHelpFrench[] = {
    "PRESENTATION DE RESULTATS SOUS FORME TABLEAUX EN TEMPS REEL",
    "Boutons poussoir commute entre activé et desactivé.",
    "'Aide' Fermeture de la fenêtre 'Aide' (si caché, utiliser 'Fermer' sur 'Aide').",
    "'Valeurs'  Valeurs exactes des courbes affichées.",
    "'Intég.Num'  Données de l'intégration numérique.",
    "    Pas#, Substit#, Factoris# sont numéro de pas, nombre de substitutions",
    "       matricielles et factorisations réspectivement.",
    "    Mod.Diag.:  nombre de permutations diagonales",
    "    Ordre:      l'ordre de l'intgération, Temps est le paramètre temporel",
    "    Pas:        longueur du pas d'intégration.",
    "    Err.Tronc.: l'erreur de troncature.",
    "'Info.Evène' Information sur la détection d'évènements spécifiés",
    "    Evène: Evènement spécifié,    TypeEvène: montant ou déscendant",
    "    BorneInf & BorneSup.: spécifient l'intervalle d'interpolation",
    "'Solv.Nonlin.'  Information sur la résolution d'équations non-lineaire",
    "    Itération: Compteur d'itération.",
    "    gamma:    norme d'une approximation à la fonction (dont",
    "                    le zéro est recherché).",
    "    gnorm:    norme de la matrice Jacobienne.",
    "    hnorm:    norme du vecteur d'itération.",
    "    Mod.Diag: nombre de permutations diagonales",
    ""};
// Since the line counts differ, the height must come from the text actually copied, which is how
// DrawHelpWindow computes it.
inline constexpr BilingualHelp kTablesHelp = {kTablesHelpEnglish, kTablesHelpFrench};

}  // namespace tirmex
