// The network statement decoder: recognises the shape of a network or model-body statement and
// hands it, rewritten into ordinary component form where needed, to the component decoder.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/component_decoding.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {
namespace {

// DEKOD's errors by local index, shared by the rewrites it calls; kDekodMessages gives their
// message numbers.
enum DekodError {
  kMixedArguments = 1,    // 338: named and positional parameters together
  kNameTooLong,           // 206
  kMissingDelimiter,      // 28: before the model name
  kUnknownModel,          // 339
  kNoDefaults,            // 340
  kUnknownDefault,        // 341
  kUnbalanced,            // 27: an argument list
  kArgumentKind,          // 309
  kProcedureParentheses,  // 78
  kProcedureArgument,     // 306: an operator in an argument, or a wrong number of them
  kArgumentNotAllowed,    // 417
  kUnusedIndex,           // 417: no longer raised, its index kept
  kDependentInput,        // 454
  kTableRoom,             // 250
  kUnbalancedStatement,   // 78
  kTooLong                // 3: a rewritten statement that would not fit the statement buffer
};
constexpr int kDekodMessages[kTooLong + 1] = {0,  338, 206, 28,  339, 340, 341, 27, 309,
                                              78, 306, 417, 417, 454, 250, 78,  3};

// The delimiter set handed to the inline-table rewrite: "(" ")", the bytes 6 to 14 that stand for
// the dotted operators, and "+-*/,=:".
constexpr char kDelimiterBytes[18] = {'(', ')', 6, 7, 8, 9, 10, 11, 12, 13, 14, '+', '-', '*', '/', ',', '=', ':'};

enum class StatementShape { Ordinary, ProcedureReference, ModelReference };

StatementText gWork;  // generated statements of a rewrite

int FirstOf(std::string_view text, int length, std::string_view characters) {
  for (int p = 1; p <= length; ++p)
    if (characters.find(TextAt(text, p)) != std::string_view::npos) return p;
  return 0;
}

int gAuxiliaryCounter = 0;  // INSAUX's counter of the auxiliary names of model parameters

bool Report(DekodError index, std::string_view object = "") {
  if (!object.empty()) ShowContextObject(object);
  ERRMSG(index, kDekodMessages[index], ContextObject());
  return false;
}

bool IsNumber(std::string_view text) {
  double real = 0;
  float shortReal = 0;
  int integer = 0;
  return !text.empty() && NUMVAL(text, static_cast<int>(text.size()), real, shortReal, integer) != kNotANumber;
}

// A text depends on system variables when it names a "%" variable or a pre-scanned V#, I#, T# or
// Q# reference.
bool DependsOnSystemVariables(std::string_view text, bool doubleHashEnds) {
  if (text.find('%') != std::string_view::npos) return true;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] != '#' || std::string_view("VITQ").find(text[i - 1]) == std::string_view::npos) continue;
    if (doubleHashEnds && i + 1 < text.size() && text[i + 1] == '#') continue;
    return true;
  }
  return false;
}

// Whether the text is one name token (NXTOKN reads it whole up to its end).
bool SingleNameToken(std::string_view text) {
  if (text.empty()) return false;
  int position = 1, length = 0, code = 0, status = 0;
  char item[kTokenItemChars];
  NXTOKN(text, static_cast<int>(text.size()), position, item, length, code, status);
  return status == 0 && code == kTokenEnd && length == static_cast<int>(text.size());
}

// Splits an argument list at the commas of depth 0; false when a ")" closes more than was opened.
bool SplitArguments(std::string_view list, std::vector<std::string>& parts) {
  parts.clear();
  int depth = 0;
  std::string current;
  for (char c : list) {
    if (c == '(') ++depth;
    if (c == ')' && --depth < 0) return false;
    if (c == ',' && depth == 0) {
      parts.push_back(current);
      current.clear();
      continue;
    }
    current += c;
  }
  parts.push_back(current);
  return true;
}

std::string Join(const std::vector<std::string>& parts) {
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) joined += (i > 0 ? "," : "") + parts[i];
  return joined;
}

bool PutStatement(const std::string& text, int& length) {
  if (static_cast<int>(text.size()) > kStatementChars) return false;
  for (int q = 1; q <= std::max(length, static_cast<int>(text.size())); ++q)
    StatementBuffer(q) = q <= static_cast<int>(text.size()) ? text[static_cast<std::size_t>(q - 1)] : ' ';
  length = static_cast<int>(text.size());
  return true;
}

// Compiles one generated statement with the component decoder; `generated` marks it as made by a
// decoder (a procedure call).
bool Compile(NetworkScope& scope, const std::string& statement, bool generated) {
  if (static_cast<int>(statement.size()) > kStatementChars) return Report(kTooLong);
  gWork.Blank();
  for (std::size_t i = 0; i < statement.size(); ++i) gWork(static_cast<int>(i) + 1) = statement[i];
  const int length = static_cast<int>(statement.size());
  DECOMP(scope, gWork, 1, generated ? -length : length);
  return RUNCOM.KSTAT > 0;
}

}  // namespace

void ResetStatementDecoderRecords() { gAuxiliaryCounter = 0; }

void ExpandProcedureReference(NetworkScope& scope, int& length, int function, std::span<const int> positions,
                              int count) {
  const std::string text(
      StatementBuffer.View().substr(0, static_cast<std::size_t>(std::clamp(length, 0, kStatementChars))));
  const int head = KFADR(function);
  if (count < 1 || head <= 0 || !Table1<int, kFunctionCodeWords>::InRange(head + 3 + count)) return;
  // While the call is expanded the procedure does not count as one, so that a reference to it
  // inside its own arguments is not expanded again.
  struct HeadNegation {
    int head;
    explicit HeadNegation(int h) : head(h) { Flip(); }
    ~HeadNegation() { Flip(); }
    void Flip() const {
      int& closing = FunctionHead(KF, head).ClosingWord();
      closing = -closing;
    }
  } negation(head);

  char digits[16];
  std::snprintf(digits, sizeof digits, "%04d", RUNCOM.rangeTop(3) - RUNCOM.rangeStart(3) + 2);
  std::string work = std::string("%P##") + digits + "=" + text.substr(0, static_cast<std::size_t>(positions[0]));
  struct Returned {
    std::string name;
    bool branch;
    int argument;
  };
  std::vector<Returned> returned;
  bool dependent = false;
  for (int i = 1; i < count; ++i) {
    const int from = positions[static_cast<std::size_t>(i - 1)] + 1, to = positions[static_cast<std::size_t>(i)] - 1;
    const std::string argument =
        text.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(std::max(to - from + 1, 0)));
    if (!FunctionHead(KF, head).Returns(i)) {
      work += argument;
      dependent = dependent || DependsOnSystemVariables(argument, false);
    } else {
      if (argument.find_first_of("+-*/") != std::string::npos) {
        Report(kProcedureArgument, argument);
        return;
      }
      const bool plain =
          !argument.empty() && DIGVAL(argument[0]) < 0 && argument.find_first_of("(),") == std::string::npos;
      std::string name = argument;
      bool branch = false;
      if (!plain) {
        const bool form = argument.size() >= 11 &&
                          (argument.compare(0, 7, "BRANCH(") == 0 || argument.compare(0, 7, "branch(") == 0) &&
                          argument.back() == ')';
        if (!form) {
          Report(kArgumentNotAllowed, argument);
          return;
        }
        name = argument.substr(7, argument.size() - 8);
        branch = true;
      }
      returned.push_back({name, branch, i});
      char placeholder[16];
      std::snprintf(placeholder, sizeof placeholder, "PP##%04d", (function + i + 1) % 10000);
      work += placeholder;
    }
    work += text[static_cast<std::size_t>(positions[static_cast<std::size_t>(i)] - 1)];
  }
  if (!dependent) work.replace(0, 4, "P###");

  // The call becomes a "%" statement of its own: no variable is defined by it, and the arguments
  // that the procedure returns are no operands of the call.
  const BranchRecord record(KK, scope.KPOS, BranchRecord::NodesOf(kTypeVariable));
  if (!Compile(scope, work, true)) return;
  record.Node(1) = 0;
  if (record.FunctionNumber() == function)
    for (const Returned& r : returned)
      if (r.argument <= record.ArgumentCount()) record.Argument(r.argument) = 0;
  for (const Returned& r : returned) {
    if (dependent && (r.name.empty() || r.name[0] != '%') && !r.branch) {
      Report(kDependentInput, r.name);
      return;
    }
    if (!Compile(scope, r.name + "=0", false)) return;
  }
}

void RewriteModelReference(NetworkScope& scope, int& length) {
  std::string s = "#" + std::string(StatementBuffer.View().substr(
                            0, static_cast<std::size_t>(std::clamp(length, 0, kStatementChars))));
  const bool hasList = s.back() == ')';
  int open = -1;  // the "(" of the final parameter list (0-based)
  int named = 0, separators = 0;
  int i = static_cast<int>(s.size()) - 1;
  if (hasList) {
    for (int depth = 0; i >= 0; --i) {
      const char c = s[static_cast<std::size_t>(i)];
      if (c == ')') ++depth;
      if (c == '(' && --depth == 0) {
        open = i;
        break;
      }
      if (depth == 1 && c == '=' && ++named != separators + 1) {
        Report(kMixedArguments);
        return;
      }
      if (depth == 1 && c == ',') ++separators;
    }
    if (open < 0) {
      Report(kUnbalanced);
      return;
    }
    i = open - 1;
  }
  int stop = -1;
  for (; i >= 0; --i) {
    const char c = s[static_cast<std::size_t>(i)];
    if (c == ')' || c == '=' || c == ':') {
      stop = i;
      break;
    }
    if (hasList && open + 1 - i >= 33) {
      Report(kNameTooLong);
      return;
    }
  }
  if (stop < 0) {
    Report(kMissingDelimiter);
    return;
  }
  const int nameEnd = hasList ? open : static_cast<int>(s.size());
  int position = 1, itemLength = 0, code = 0, status = 0;
  char item[kTokenItemChars];
  const std::string tail = s.substr(static_cast<std::size_t>(stop + 1), static_cast<std::size_t>(nameEnd - stop - 1));
  NXTOKN(tail, static_cast<int>(tail.size()), position, item, itemLength, code, status);
  const std::string model(item, static_cast<std::size_t>(std::clamp(itemLength, 0, kTokenItemChars)));
  if (static_cast<int>(model.size()) > kSlotNameMax || status != 0) {
    Report(kNameTooLong, model);
    return;
  }
  int top2 = RUNCOM.rangeTop(2), slot = 0;
  const int r = SYMSRC(model, RUNCOM.rangeStart(2), top2, slot, kForward, kSearch) == 1 ? ModelHeadPosition(slot) : 0;
  if (r == 0) {
    Report(kUnknownModel, model);
    return;
  }
  const ModelHeader header(KK, r);
  const int P = header.ParameterCount();
  const int X = header.CopyVariables();
  const int defaults = header.DefaultSlot();

  std::string list = hasList
                         ? s.substr(static_cast<std::size_t>(open + 1), s.size() - static_cast<std::size_t>(open) - 2)
                         : std::string();
  if (P > 0) {
    if (!hasList || named > 0) {
      if (hasList && named != separators + 1) {
        Report(kMixedArguments);
        return;
      }
      // Defaults exist only where a DEF statement made the parameters registers.
      if (defaults == 0 || !ModelHasDefaults(slot)) {
        Report(kNoDefaults, model);
        return;
      }
      std::vector<std::string> entries;
      for (int k = 0; k < P; ++k) entries.push_back(SlotText(defaults + k));
      if (hasList) {
        std::vector<bool> replaced(entries.size(), false);
        std::vector<std::string> given;
        if (!SplitArguments(list, given)) {
          Report(kUnbalanced);
          return;
        }
        for (const std::string& parameter : given) {
          const std::size_t equals = parameter.find('=');
          const std::string name = parameter.substr(0, equals);
          ShowContextObject(name);
          std::size_t k = 0;
          while (k < entries.size() &&
                 (replaced[k] || entries[k].size() < 2 || entries[k][0] != '#' || entries[k].substr(1) != name))
            ++k;
          if (k == entries.size()) {
            Report(kUnknownDefault, name);
            return;
          }
          entries[k] = parameter.substr(equals + 1);
          replaced[k] = true;
        }
        ShowContextObject("");
      }
      list = Join(entries);
    }
    std::vector<std::string> parameters;
    if (list.empty()) {
      // An empty list gives no parameter: the component decoder counts the missing ones.
    } else if (!SplitArguments(list, parameters)) {
      Report(kUnbalanced);
      return;
    }
    for (std::size_t k = 0; k < parameters.size(); ++k) {
      std::string& parameter = parameters[k];
      const bool dependent = DependsOnSystemVariables(parameter, true);
      bool kept = (!dependent && IsNumber(parameter)) || (parameter.size() <= 32 && SingleNameToken(parameter));
      if (kept) {
        const int kind = UNPACK(slot, static_cast<int>(k) + 1);
        if (kind == -1) {
          Report(kArgumentKind, parameter);
          return;
        }
        if (kind == 3 && parameter[0] != '%') kept = false;
      }
      if (kept) continue;
      char aux[10] = {};
      INSAUX(std::span<char>(aux, 9), gAuxiliaryCounter);
      std::string name(aux, 9);
      if (!dependent) name = "A" + name.substr(2);
      if (!Compile(scope, name + "=" + parameter, false)) return;
      parameter = name;
    }
    list = Join(parameters);
    s = hasList ? s.substr(0, static_cast<std::size_t>(open) + 1) + list + ")" : s + "(" + list + ")";
  }
  if (X > 0) {
    std::string placeholders;
    for (int k = 0; k < X; ++k) placeholders += ",#";
    if (s.back() == ')' && (P > 0 || hasList)) {
      s.pop_back();
      if (s.back() == '(') placeholders.erase(0, 1);
      s += placeholders + ")";
    } else {
      s += "(" + placeholders.substr(1) + ")";
    }
  }
  if (!PutStatement(s, length)) Report(kTooLong);
}

int UNPACK(int modelSlot, int k) {
  const int r = ModelHeadPosition(modelSlot);
  if (r == 0) return -1;
  const ModelHeader header(KK, r);
  if (k < 1 || k > header.ParameterCount()) return -1;
  if (IsMatrixStamp(modelSlot)) return 0;
  return header.ArgumentKind(k);
}

namespace {

// One statement of a network or model body: a matrix definition, a procedure reference, a model
// reference (written X... or with a user prefix) or a component, after the rewrites of element
// references, inline tables, ZEROREF calls and LAPLACE.
class NetworkStatement {
 public:
  NetworkStatement(NetworkScope& scope, int& length) : scope_(scope), length_(length) {}
  void Run();

 private:
  bool Fail(DekodError error) {
    error_ = error;
    return false;
  }
  bool Balanced() const;
  // False when the statement was a matrix definition, after an error, or when the run stopped.
  bool Prepare(bool& procedureCandidate, bool& xStatement);
  StatementShape Shape(bool procedureCandidate, bool xStatement, int& function, int* positions, int& count);
  // False after an error, or when the statement is done or the run stopped.
  bool Decode();

  NetworkScope& scope_;
  int& length_;
  int error_ = 0;
};

bool NetworkStatement::Balanced() const {
  const std::string_view text = StatementBuffer.View();
  int balance = 0;
  for (int p = 1; p <= length_; ++p) {
    char c = TextAt(text, p);
    if (c == '(') ++balance;
    if (c == ')') --balance;
  }
  return balance == 0;
}

bool NetworkStatement::Prepare(bool& procedureCandidate, bool& xStatement) {
  const std::string_view text = StatementBuffer.View();
  const int assignment = FirstOf(text, length_, "=:");
  procedureCandidate = length_ >= 4 && assignment == 0;
  int saved = 0;
  char savedCharacter = ' ';
  if (!procedureCandidate) {
    const std::string_view head = text.substr(0, 2);
    xStatement = head[0] == 'X' || head[0] == 'x' || head == "BL" || head == "bl";
    // The model name after "=" or ":" must not be taken for a node or branch quantity.
    if (xStatement && assignment > 0 && assignment < length_) {
      saved = assignment + 1;
      savedCharacter = StatementBuffer(saved);
      StatementBuffer(saved) = '\1';
    }
  }
  bool fits = PRESCN(StatementBuffer, length_, "VITQ");
  if (saved > 0) {
    int at = FirstOf(StatementBuffer.View(), length_, std::string_view("\1", 1));
    if (at > 0) StatementBuffer(at) = savedCharacter;
  }
  if (!fits) return false;
  int newLength = 0;
  if (NETMAT(length_, newLength, scope_)) {
    if (RUNCOM.KSTAT > 0) length_ = newLength;
    return false;
  }
  if (RUNCOM.KSTAT <= 0) return false;
  const int model = CONTXT.View().substr(4, 3) == "NET" ? 0 : RUNCOM.rangeTop(2) + 1;
  MATOPS(length_, model);
  if (RUNCOM.KSTAT <= 0) return false;
  if (TABREF(length_) == 0) return Fail(kTableRoom);
  return true;
}

// A model reference is written X... (or BL...) or begins with a user prefix; its name stands
// before the first "(" with no "=" or ":" before it.
StatementShape NetworkStatement::Shape(bool procedureCandidate, bool xStatement, int& function, int* positions,
                                       int& count) {
  if (procedureCandidate) {
    const ProcedureArguments found = PROARG(length_, function, std::span<int>(positions, NWWFAR + 2), count);
    if (found == kProcedureReference) return StatementShape::ProcedureReference;
    if (found == kProcedureUnbalanced) Fail(kProcedureParentheses);
    if (found == kProcedureArgumentCount) Fail(kProcedureArgument);
    if (error_ != 0) return StatementShape::Ordinary;
  }
  bool prefixed = false;
  if (!xStatement) {
    int modelSlot = UserPrefixModel(StatementBuffer.View().substr(0, 8));
    if (modelSlot > 0) {
      TOKEDT(modelSlot, length_);
      if (RUNCOM.KSTAT <= 0) return StatementShape::Ordinary;
      prefixed = true;
    }
  }
  if (xStatement || prefixed) {
    const std::string_view now = StatementBuffer.View();
    int open = 0;
    for (int p = 1; p <= std::min(32, length_) && open == 0; ++p)
      if (TextAt(now, p) == '(') open = p;
    if (open == 2 || (open > 2 && FirstOf(now, open - 1, "=:") == 0)) return StatementShape::ModelReference;
  }
  return StatementShape::Ordinary;
}

bool NetworkStatement::Decode() {
  if (SAME(length_, scope_.SYSFST)) {
    scope_.RCODE = 19;
    return false;
  }
  if (RUNCOM.KSTAT <= 0) return false;
  gWork.Blank();
  if (!Balanced()) return Fail(kUnbalancedStatement);
  bool procedureCandidate = false, xStatement = false;
  if (!Prepare(procedureCandidate, xStatement)) return false;
  int newLength = length_;
  TABEXP(length_, newLength, std::string_view(kDelimiterBytes, sizeof kDelimiterBytes));
  if (RUNCOM.KSTAT <= 0) return false;
  length_ = newLength;
  int function = 0, count = 0;
  int positions[NWWFAR + 2] = {};
  const StatementShape shape = Shape(procedureCandidate, xStatement, function, positions, count);
  if (error_ != 0 || RUNCOM.KSTAT <= 0) return false;
  // One place per statement shape: the rewrites of the short forms plug in here.
  switch (shape) {
    case StatementShape::ProcedureReference:
      ExpandProcedureReference(scope_, length_, function, std::span<const int>(positions, NWWFAR + 2), count);
      return false;
    case StatementShape::ModelReference:
      RewriteModelReference(scope_, length_);
      if (RUNCOM.KSTAT <= 0) return false;
      break;
    case StatementShape::Ordinary: break;
  }
  if (!ThresholdsCompiled) THRARG(scope_, StatementBuffer, 1, length_);
  ThresholdsCompiled = false;
  if (RUNCOM.KSTAT <= 0) return false;
  LAPDAT(scope_, 1, length_);
  if (RUNCOM.KSTAT <= 0) return false;
  DECOMP(scope_, StatementBuffer, 1, length_);
  return true;
}

void NetworkStatement::Run() {
  scope_.RCODE = -1;
  ShowContextObject("");
  if (!Decode() && error_ != 0) ERRMSG(error_, kDekodMessages[error_], ContextObject());
}

}  // namespace

void DEKOD(NetworkScope& scope, int& length) {
  TraceScope trace("DEKOD");
  NetworkStatement statement(scope, length);
  statement.Run();
}

}  // namespace tirmex
