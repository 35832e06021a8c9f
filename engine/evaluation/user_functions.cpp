// The user-function library interface: the library's entry point with its word-buffer exchange,
// the services a library calls (registration, description, error text, text lines) and the engine
// side that registers the library's functions as functions of the language (USRINI), hands it the
// description's quoted texts (USRTXT) and calls it during evaluation (USRFUN).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/evaluation/evaluation.hpp"
#include "engine/evaluation/user_library.hpp"

namespace tirmex {

UserFunctionContextRecord UserFunctionContext;
UserFunctionRunContextRecord UserFunctionRunContext;
UserFunctionExchangeRecord UserFunctionExchange;

namespace {

// ---------------------------------------------------------------------------------------------
// The library side.

constexpr int kLibraryRowWords = 32;  // one row of the listing per function
constexpr int kNameChars = 32;
constexpr int kErrorTextChars = 79;
constexpr int kTextLineChars = 79;
// The description hands over at most its quoted texts; a line number beyond this is not stored.
constexpr int kMaxTextLines = 10000;

struct UserFunctionInfo {
  UserFunction entry = nullptr;
  char name[kNameChars + 1] = {};
  int argumentCount = 0;
  int attributeA = 0, attributeB = 0, attributeC = 0;
};

struct Registration {
  std::vector<UserFunctionInfo> functions;  // entry i is function i; entry 0 unused
  int count = 0;                            // N
  int counting = 1;                         // 1 until the counting pass has been made
  int filling = 1;                          // 1 until the registration has ended
  int described = 0;                        // the function being described
};
Registration gLibrary;
char gErrorText[kErrorTextChars + 1] = {};
std::vector<std::string> gTextLines;  // line k at position k - 1

void SetUserFunctionContext(const double* values, const int* integers);

// Copies at most `limit` characters of text into out and ends it with NUL.
void CopyCut(const char* text, char* out, int limit) {
  int n = 0;
  while (text != nullptr && n < limit && text[n] != '\0') {
    out[n] = text[n];
    ++n;
  }
  out[n] = '\0';
}

// Registration and listing (command 0): both passes of the hook, every function describing itself,
// then one 32-word row per function: the attribute word n x 256 + 4 [A] + 2 [B] + [C] and the
// name's characters, blank-filled to word 31. The listing stops at kMaxLibraryFunctions, the
// capacity of the engine's function tables.
int RegisterUserFunctions(int* words) {
  // A session registers the library anew; the texts of an earlier session go.
  gLibrary = Registration{};
  gTextLines.clear();
  RegisterLibraryFunctions();
  const int n = std::min(gLibrary.count, kMaxLibraryFunctions);
  gLibrary.functions.assign(static_cast<std::size_t>(gLibrary.count) + 1, UserFunctionInfo{});
  gLibrary.count = 0;
  gLibrary.counting = 0;
  RegisterLibraryFunctions();
  gLibrary.count = std::min(gLibrary.count, n);
  gLibrary.functions.resize(static_cast<std::size_t>(gLibrary.count) + 1);
  for (int i = 1; i <= gLibrary.count; ++i) {
    gLibrary.described = i;
    CallWithScratch(gLibrary.functions[static_cast<std::size_t>(i)].entry);
    const UserFunctionInfo& f = gLibrary.functions[static_cast<std::size_t>(i)];
    int* row = words + kLibraryRowWords * (i - 1);
    row[0] = f.argumentCount * 256 + 4 * (f.attributeA != 0) + 2 * (f.attributeB != 0) + (f.attributeC != 0);
    int c = 1;
    for (int k = 0; k < kNameChars - 1 && f.name[k] != '\0'; ++k) row[c++] = static_cast<unsigned char>(f.name[k]);
    while (c < kLibraryRowWords) row[c++] = ' ';
  }
  gLibrary.described = 0;
  gLibrary.filling = 0;
  return gLibrary.count;
}

void StoreUserFunctionText(int k, const int* words) {
  if (k < 1 || k > kMaxTextLines) return;
  std::string text;
  for (int i = 0; words[i] != 0 && i < kTextLineChars; ++i) text.push_back(static_cast<char>(words[i]));
  if (gTextLines.size() < static_cast<std::size_t>(k)) gTextLines.resize(static_cast<std::size_t>(k));
  gTextLines[static_cast<std::size_t>(k - 1)] = text;
}

// The text line that the number v codes (v = 200000000 - k).
const std::string* TextLineOf(double v) {
  const double k = std::trunc(200000000.0 - v - 0.9) + 1.0;
  if (!(k >= 1.0 && k <= static_cast<double>(gTextLines.size()))) return nullptr;
  return &gTextLines[static_cast<std::size_t>(k) - 1];
}

}  // namespace

void RegisterUserFunction(UserFunction f) {
  ++gLibrary.count;
  if (gLibrary.counting == 0 && gLibrary.count < static_cast<int>(gLibrary.functions.size()))
    gLibrary.functions[static_cast<std::size_t>(gLibrary.count)].entry = f;
}

int SetUserFunctionInfo(int n, int a, int b, int c, const char* name) {
  const int i = gLibrary.described;
  if (gLibrary.filling != 0 && i >= 1 && i < static_cast<int>(gLibrary.functions.size())) {
    UserFunctionInfo& f = gLibrary.functions[static_cast<std::size_t>(i)];
    CopyCut(name, f.name, kNameChars);
    f.argumentCount = n;
    f.attributeA = a;
    f.attributeB = b;
    f.attributeC = c;
  }
  return gLibrary.filling;
}

int SetUserFunctionInfoByAddress(const int* n, const int* a, const int* b, const int* c, const char* name) {
  char text[kNameChars + 1];
  CopyCut(name, text, kNameChars);
  int length = static_cast<int>(std::strlen(text));
  while (length > 0 && text[length - 1] == ' ') --length;
  if (length > 0) text[length] = '\0';
  return SetUserFunctionInfo(*n, *a, *b, *c, text);
}

void SetUserFunctionErrorText(const char* text) { CopyCut(text, gErrorText, kErrorTextChars); }
void SetUserFunctionErrorTextF(const char* text) { SetUserFunctionErrorText(text); }

int GetUserFunctionText(const double* v, char* text) {
  const std::string* line = TextLineOf(*v);
  if (line == nullptr) {
    text[0] = '\0';
    return 0;
  }
  CopyCut(line->c_str(), text, kTextLineChars);
  return static_cast<int>(line->size());
}

const char* GetUserFunctionTextByValue(double v) {
  static char text[kTextLineChars + 1];
  GetUserFunctionText(&v, text);
  return text;
}

void CallWithScratch(UserFunction f) {
  if (f == nullptr) return;
  double x[kMaxArgumentSlots + 1] = {};
  double y[kMaxArgumentSlots + 1] = {};
  int status = 0;
  f(x, y, &status);
}

}  // namespace tirmex

extern "C" void UserFunctionDataTransfer_(double* x, double* y, double* contextValues, int* contextIntegers,
                                          int* words, int* status, int* command) {
  using namespace tirmex;
  const int c = *command;
  if (c == 0) {
    contextIntegers[0] = RegisterUserFunctions(words);
    return;
  }
  if (c < 0) {
    StoreUserFunctionText(-c, words);
    return;
  }
  SetUserFunctionContext(contextValues, contextIntegers);
  x[0] = words[0] > 0 ? 1.0 : -1.0;
  if (c <= gLibrary.count && gLibrary.functions[static_cast<std::size_t>(c)].entry != nullptr) {
    *status = 0;
    gLibrary.functions[static_cast<std::size_t>(c)].entry(x, y, status);
  } else {
    // The engine sends only the numbers it registered.
    *status = 1;
    SetUserFunctionErrorText("no such library function");
  }
  words[80] = 0;
  int k = 0;
  do {
    words[k] = static_cast<unsigned char>(gErrorText[k]);
  } while (gErrorText[k++] != '\0');
}

namespace tirmex {

// ---------------------------------------------------------------------------------------------
// The engine side.

namespace {

// The engine's word buffer: the error text and request words of a call, and the listing of every
// library function the function tables can hold.
// A zero-initialised static: it costs the start-up nothing until a library call writes it.
std::array<int, kLibraryRowWords * kMaxLibraryFunctions + 81> gWords{};
double gX[kMaxArgumentSlots + 1];
double gY[kMaxArgumentSlots + 1];

}  // namespace

namespace {

void UFXSET(const double* values, const int* integers) {
  for (int i = 1; i <= 4; ++i) {
    UserFunctionExchange.values(i) = values[i - 1];
    UserFunctionExchange.integers(i) = integers[i - 1];
  }
}

void SetUserFunctionContext(const double* values, const int* integers) {
  for (int i = 0; i < 4; ++i) {
    UserFunctionContext.values[i] = values[i];
    UserFunctionContext.integers[i] = integers[i];
  }
  UserFunctionContext.integers[4] = UserFunctionContext.integers[5] = 0;
  UFXSET(values, integers);
}

int ListUserFunctions() {
  double context[4] = {};
  int integers[4] = {};
  int status = 0, command = 0;
  UserFunctionDataTransfer_(gX, gY, context, integers, gWords.data(), &status, &command);
  return integers[0];
}

int DescribeUserFunction(int row, int& a, int& b, int& c, int function) {
  const int* words = gWords.data() + kLibraryRowWords * (row - 1);
  const int attributes = words[0];
  a = (attributes / 4) % 2;
  b = (attributes / 2) % 2;
  c = attributes % 2;
  char name[kNameChars] = {};
  int n = 0;
  while (n < kNameChars - 1 && words[1 + n] != ' ' && words[1 + n] != 0) {
    name[n] = static_cast<char>(words[1 + n]);
    ++n;
  }
  PutStringSlot(function, name);
  return attributes / 256;
}

int CallLibraryFunction(double* x, double* y, double* values, const int* integers, int request, int& status,
                        int library) {
  int copied[4];
  for (int i = 0; i < 4; ++i) copied[i] = integers[i];
  gWords[0] = request == 0 ? 1 : 0;
  UserFunctionDataTransfer_(x, y, values, copied, gWords.data(), &status, &library);
  return status;
}

void PassUserFunctionText(int k, std::string_view text) {
  std::size_t n = std::min<std::size_t>(text.size(), gWords.size() - 1);
  for (std::size_t i = 0; i < n; ++i) gWords[i] = static_cast<unsigned char>(text[i]);
  gWords[n] = 0;
  double context[4] = {};
  int integers[4] = {};
  int status = 0, command = -k;
  UserFunctionDataTransfer_(gX, gY, context, integers, gWords.data(), &status, &command);
}

void GetUserFunctionErrorText(FixedText<80>& text) {
  text.Blank();
  int n = 0;
  while (n < kErrorTextChars && gWords[static_cast<std::size_t>(n)] != 0) {
    text(n + 1) = static_cast<char>(gWords[static_cast<std::size_t>(n)]);
    ++n;
  }
  text(n + 1) = '\0';
}

}  // namespace

void USRINI() {
  const int n = ListUserFunctions();
  for (int i = 1; i <= n; ++i) {
    // Library functions stay below the capacity of the function tables and the name range.
    if (RUNCOM.NSTF >= NWWWRK || RUNCOM.rangeTop(1) >= RUNCOM.rangeStart(2) - 1) break;
    const int f = ++RUNCOM.NSTF;
    int a = 0, b = 0, c = 0;
    const int count = DescribeUserFunction(i, a, b, c, f);
    RUNCOM.functionArgCount(f) = count;
    int kind = (a != 0 || b != 0 ? 1 : 0) + (c != 0 ? 2 : 0);
    if (a != 0) kind = -kind;
    RUNCOM.libraryFunctionKind(f) = kind;
    ++RUNCOM.rangeTop(1);
  }
}

void USRTXT(std::span<const FixedText<80>> texts) {
  for (int k = 1; k <= static_cast<int>(texts.size()); ++k) {
    const FixedText<80>& text = texts[static_cast<std::size_t>(k - 1)];
    const int last = text.LastNonBlank();
    // A text with nothing in it is handed over as 79 blanks.
    PassUserFunctionText(k, last == 0 ? std::string(kTextLineChars, ' ') : std::string(text.View().substr(0, last)));
  }
}

double USRFUN(Table1<double, kInterpreterWords, 502>& values, Table1<double, kMaxArgumentSlots, 516>& partials,
              const Table1<int, kMaxArgumentSlots, 516>& positions, int& request, int& status, int& function) {
  // The argument count comes from the engine's own table: while $CON is evaluated KK is not yet the
  // function table.
  const int n = function >= 1 && function <= NWWWRK ? std::clamp(RUNCOM.functionArgCount(function), 0, kMaxArgumentSlots) : 0;
  for (int i = 1; i <= n; ++i) gX[i] = values(positions(i));
  double contextValues[4];
  int contextIntegers[4];
  for (int i = 0; i < 4; ++i) {
    contextValues[i] = UserFunctionRunContext.values(i + 1);
    contextIntegers[i] = UserFunctionRunContext.integers(i + 1);
  }
  for (int i = 0; i <= n; ++i) gY[i] = 0.0;
  CallLibraryFunction(gX, gY, contextValues, contextIntegers, request, status, function - RUNCOM.NSTF0);
  if (status == 0) {
    for (int i = 1; i <= n; ++i) partials(i) = gY[i];
    return gY[0];
  }
  FixedText<80>& text = SESTXT.libraryErrorLines(1);
  GetUserFunctionErrorText(text);
  if (!(text.IsEmptyText() && text.View().substr(1).find_first_not_of(' ') == std::string_view::npos))
    SESTXT.libraryErrorFlag = 1;
  return 0.0;
}

}  // namespace tirmex
