// SPICE model translation: a ".subckt" block becomes a model definition of the description, a
// ".model" card a small model that calls the model of the system's own library named for its type
// in the conversion file. Every name and value copied from the library is checked first, so that a
// library can only ever add names and numbers to the description, never statements.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/spice_conversion.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {
namespace {

using spice::Contains;
using spice::Failure;
using spice::StartsWith;

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// The cards of a block grouped into a card and the continuation cards ("+") that follow it.
std::vector<SpiceCards> CardGroups(const SpiceCards& block, std::size_t from, std::size_t to) {
  std::vector<SpiceCards> groups;
  for (std::size_t i = from; i < to; ++i) {
    if (!block[i].text.empty() && block[i].text[0] == '+' && !groups.empty())
      groups.back().push_back(block[i]);
    else
      groups.push_back(SpiceCards{block[i]});
  }
  return groups;
}

std::string TwoDigits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", (n + 100) % 100);
  return text;
}

// The element letter table: the component letter of an element, or 'X' for the call form.
char ComponentLetter(char elementLetter) {
  constexpr std::string_view kElements = "cefghilrv";
  constexpr std::string_view kComponents = "CEJJEJLRE";
  std::size_t k = kElements.find(Lower(elementLetter));
  return k == std::string_view::npos ? 'X' : kComponents[k];
}

// The checks of a name or a value copied into the description. A routine's errors hold their
// failures in this order.
enum class TokenCheck { kPassed, kNotAName, kNameTooLong, kNotANumber, kNumberTooLong };

TokenCheck CheckName(std::string_view token) {
  if (static_cast<int>(token.size()) > kSpiceCopiedWidth) return TokenCheck::kNameTooLong;
  return SpiceNameIsSafe(token) ? TokenCheck::kPassed : TokenCheck::kNotAName;
}

TokenCheck CheckNumber(std::string_view token, std::string& text) {
  if (static_cast<int>(token.size()) > kSpiceCopiedWidth) return TokenCheck::kNumberTooLong;
  if (!SpiceNumberText(token, text)) return TokenCheck::kNotANumber;
  return static_cast<int>(text.size()) > kSpiceCopiedWidth ? TokenCheck::kNumberTooLong : TokenCheck::kPassed;
}

std::string Context(std::string_view token, std::string_view element) {
  std::string text(token);
  if (!element.empty() && element != token) text += " (" + std::string(element) + ")";
  return text;
}

}  // namespace

bool SpiceNameIsSafe(std::string_view token) {
  if (token.empty()) return false;
  for (char c : token)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

bool SpiceNumberText(std::string_view token, std::string& text) {
  std::size_t i = 0;
  std::size_t n = token.size();
  if (i < n && (token[i] == '+' || token[i] == '-')) ++i;
  int digits = 0;
  while (i < n && std::isdigit(static_cast<unsigned char>(token[i]))) ++i, ++digits;
  if (i < n && token[i] == '.') {
    ++i;
    while (i < n && std::isdigit(static_cast<unsigned char>(token[i]))) ++i, ++digits;
  }
  if (digits == 0) return false;
  bool exponent = false;
  if (i < n && (token[i] == 'e' || token[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < n && (token[j] == '+' || token[j] == '-')) ++j;
    std::size_t k = j;
    while (k < n && std::isdigit(static_cast<unsigned char>(token[k]))) ++k;
    if (k > j) {
      i = k;
      exponent = true;
    }
  }
  std::string mantissa(token.substr(0, i));
  std::string rest;
  for (std::size_t k = i; k < n; ++k) {
    if (!std::isalpha(static_cast<unsigned char>(token[k]))) return false;
    rest += Upper(token[k]);
  }
  // The SPICE scale factors; the letters after one (or any letters without one) are units.
  std::string suffix;
  double factor = 1.0;
  if (StartsWith(rest, "MEG")) {
    suffix = "MG";
    factor = 1e6;
  } else if (StartsWith(rest, "MIL")) {
    factor = 25.4e-6;
  } else if (!rest.empty()) {
    constexpr std::string_view kSpice = "TGKMUNPF";
    constexpr const char* kDescription[] = {"T", "G", "k", "m", "u", "n", "p", "f"};
    constexpr double kFactors[] = {1e12, 1e9, 1e3, 1e-3, 1e-6, 1e-9, 1e-12, 1e-15};
    std::size_t k = kSpice.find(rest[0]);
    if (k != std::string_view::npos) {
      suffix = kDescription[k];
      factor = kFactors[k];
    }
  }
  if ((exponent && factor != 1.0) || (factor != 1.0 && suffix.empty())) {
    // The description cannot write an exponent and a scale suffix together: the value is written out.
    double mantissaValue = 0;
    if (!ConvertNumberItem(mantissa, mantissaValue)) return false;
    char written[40];
    std::snprintf(written, sizeof written, "%.15g", mantissaValue * factor);
    text = written;
  } else {
    text = mantissa + suffix;
  }
  double value = 0;
  return ConvertNumberItem(text, value) && std::isfinite(value);
}

void SPIUPC(std::string& text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = Upper(c);
}

int SPIPLY(std::string_view token) {
  if (token.size() != 7 && token.size() != 8) return 0;
  if (!StartsWith(token, "poly(") || token.back() != ')') return 0;
  int n = 0;
  for (std::size_t i = 5; i + 1 < token.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(token[i]))) return 0;
    n = n * 10 + (token[i] - '0');
  }
  return n;
}

int SPITOK(int& position, int& card, int& first, int& last, const SpiceCards& cards) {
  first = last = 0;
  while (card >= 1 && card <= static_cast<int>(cards.size())) {
    const std::string& text = cards[static_cast<std::size_t>(card - 1)].text;
    int length = static_cast<int>(text.size());
    if (position < 1) position = card > 1 && !text.empty() && text[0] == '+' ? 2 : 1;
    while (position <= length && text[static_cast<std::size_t>(position - 1)] == ' ') ++position;
    if (position > length) {
      // The scan goes on at the next card, after its "+".
      ++card;
      position = 0;
      continue;
    }
    first = position;
    while (position <= length && text[static_cast<std::size_t>(position - 1)] != ' ') ++position;
    last = position - 1;
    return 1;
  }
  return 0;
}

std::vector<std::string> SpiceTokens(const SpiceCards& cards) {
  std::vector<std::string> tokens;
  int position = 1, card = 1, first = 0, last = 0;
  while (SPITOK(position, card, first, last, cards) == 1) {
    const std::string& text = cards[static_cast<std::size_t>(card - 1)].text;
    tokens.push_back(text.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1)));
  }
  return tokens;
}

namespace {

// SPIOUT's errors by local index.
enum SpioutError {
  kSpioutNoError = 0,
  kSpioutLinesFull,    // 478: the model file's lines are used up
  kSpioutPieceTooLong  // 213: a piece wider than a line
};
constexpr int kSpioutMessages[kSpioutPieceTooLong + 1] = {0, 478, 213};

bool SpioutFail(SpioutError error, std::string_view context) {
  ERRMSG(error, kSpioutMessages[error], context);
  return false;
}

}  // namespace

bool SpiceNewLine(SpiceReference& reference) {
  if (!reference.lines.empty() && reference.column == 1) return true;
  if (static_cast<int>(reference.lines.size()) >= kSpiceOutputLines) return SpioutFail(kSpioutLinesFull, "max 200");
  reference.lines.emplace_back();
  reference.column = 1;
  return true;
}

bool SPIOUT(SpiceReference& reference, std::string_view piece) {
  int length = static_cast<int>(piece.size());
  // Pieces are names and numbers of bounded width: a longer one would be cut in the model file.
  if (length >= kSpiceWrapColumn) return SpioutFail(kSpioutPieceTooLong, piece.substr(0, 60));
  if (reference.lines.empty() || (reference.column > 1 && reference.column + length > kSpiceWrapColumn)) {
    if (static_cast<int>(reference.lines.size()) >= kSpiceOutputLines) return SpioutFail(kSpioutLinesFull, "max 200");
    reference.lines.emplace_back();
    reference.column = 1;
  }
  reference.lines.back() += piece;
  reference.column += length;
  return true;
}

namespace {

// One element card of a subcircuit into a component statement of its model.
class ElementTranslation {
 public:
  ElementTranslation(SpiceReference& reference, const std::vector<std::string>& tokens, std::string_view suffix,
                     std::string_view subcircuit)
      : reference_(reference),
        tokens_(tokens),
        suffix_(suffix),
        subcircuit_(subcircuit),
        t_(static_cast<int>(tokens.size())),
        element_(t_ > 0 ? tokens[0] : std::string()) {}
  bool Run();

 private:
  // SP2TRX's errors by local index, the token checks' first; kMessages gives their message numbers.
  enum Error {
    kNotAName = 1,   // 5
    kNameTooLong,    // 206
    kNotANumber,     // 14
    kNumberTooLong,  // 299
    kTooFewItems,    // 479
    kTooManyItems,   // 213
    kTooManyCalled   // 477: the subcircuits and models left for the next pass
  };
  static constexpr int kMessages[kTooManyCalled + 1] = {0, 5, 206, 14, 299, 479, 213, 477};
  static_assert(kNumberTooLong == static_cast<int>(TokenCheck::kNumberTooLong));

  bool Fail(Error error, std::string_view context) { return failure_.Set(error, context); }
  bool Checked(TokenCheck check, std::string_view token) {
    return check == TokenCheck::kPassed || Fail(static_cast<Error>(check), Context(token, element_));
  }
  bool Name(std::string_view token) { return Checked(CheckName(token), token); }
  bool Number(std::string_view token, std::string& text) { return Checked(CheckNumber(token, text), token); }
  bool Out(std::string_view piece) { return SPIOUT(reference_, piece); }
  // Token i of the card, counted from 0 (the element's name).
  const std::string& At(int i) const { return tokens_[static_cast<std::size_t>(i)]; }
  bool Translate();
  bool TwoTerminal(char elementLetter, char letter);
  bool Call(const std::string& value);
  bool Controlled(char elementLetter);
  bool Polynomial(int n, bool voltage);
  bool Term(std::initializer_list<int> factors);

  SpiceReference& reference_;
  const std::vector<std::string>& tokens_;
  std::string_view suffix_;
  std::string_view subcircuit_;
  int t_;
  std::string element_;
  std::vector<std::string> inputs_;        // the controlling inputs of a POLY form
  std::vector<std::string> coefficients_;  // its coefficients, signed after the first
  std::size_t next_ = 1;                   // the coefficient of the next term
  Failure failure_;
};

bool ElementTranslation::Translate() {
  if (t_ > kSpiceElementTokens) return Fail(kTooManyItems, element_);
  if (t_ < 1 || !Name(element_)) return false;
  const char elementLetter = Lower(element_[0]);
  const char letter = ComponentLetter(elementLetter);
  const bool controlled = elementLetter == 'e' || elementLetter == 'f' || elementLetter == 'g' || elementLetter == 'h';
  if (!SpiceNewLine(reference_) || !Out(std::string(1, letter) + element_ + "(")) return false;
  return controlled ? Controlled(elementLetter) : TwoTerminal(elementLetter, letter);
}

// A two-terminal element or an independent source: its nodes, then its value; for the call form
// the nodes, then the subcircuit or model it calls.
bool ElementTranslation::TwoTerminal(char elementLetter, char letter) {
  const bool source = elementLetter == 'i' || elementLetter == 'v';
  if (t_ < (letter == 'X' ? 3 : 4)) return Fail(kTooFewItems, element_);
  const int lastNode = source ? 3 : t_ - 1;
  for (int k = 2; k <= lastNode; ++k) {
    const std::string& node = At(k - 1);
    if (!Name(node) || !Out(node + (k < lastNode ? "," : ")="))) return false;
  }
  const std::string& value = At(t_ - 1);
  if (letter == 'X') return Call(value);
  std::string text;
  return Number(value, text) && Out(text + ";");
}

// The called subcircuit or model: a local model of this subcircuit first, then one that this pass
// has translated (not the subcircuit being translated), else one for the next pass.
bool ElementTranslation::Call(const std::string& value) {
  if (!Name(value)) return false;
  const std::string local = value + std::string(suffix_);
  std::string called = value;
  if (!suffix_.empty() && Contains(reference_.found, local) && local != subcircuit_) {
    called = local;
  } else if (!(Contains(reference_.found, value) && value != subcircuit_) && !Contains(reference_.needed, value)) {
    if (static_cast<int>(reference_.needed.size()) >= kSpiceNames) return Fail(kTooManyCalled, value);
    reference_.needed.push_back(value);
  }
  if (called == value && !subcircuit_.empty()) {
    std::pair<std::string, std::string> call(std::string(subcircuit_), value);
    if (std::find(reference_.calls.begin(), reference_.calls.end(), call) == reference_.calls.end())
      reference_.calls.push_back(call);
  }
  if (static_cast<int>(called.size()) > kSpiceCopiedWidth) return Fail(kNameTooLong, called);
  return Out(called + ";");
}

// A controlled source: its two nodes, then a gain times the controlling voltage or current, or the
// POLY form.
bool ElementTranslation::Controlled(char elementLetter) {
  if (t_ < 4) return Fail(kTooFewItems, element_);
  if (!Name(At(1)) || !Name(At(2)) || !Out(At(1) + ",") || !Out(At(2) + ")=")) return false;
  const bool voltage = elementLetter == 'e' || elementLetter == 'g';
  const int n = SPIPLY(At(3));
  if (n != 0) return Polynomial(n, voltage);
  if (t_ < (voltage ? 6 : 5)) return Fail(kTooFewItems, element_);
  std::string value;
  if (!Number(At(voltage ? 5 : 4), value)) return false;
  if (voltage) {
    if (!Name(At(3)) || !Name(At(4))) return false;
    return Out(value) && Out("*V(" + At(3) + "," + At(4) + ");");
  }
  if (!Name(At(3))) return false;
  // A source V1 is the component EV1, whose current is I(EV1).
  return Out(value) && Out("*I(E" + At(3) + ");");
}

// POLY(n): n controlling inputs, then the coefficients.
bool ElementTranslation::Polynomial(int n, bool voltage) {
  int k = 4;
  for (int i = 1; i <= n; ++i) {
    if (k >= t_) return Fail(kTooFewItems, element_);
    if (!voltage) {
      const std::string& source = At(k++);
      if (!Name(source)) return false;
      inputs_.push_back("I(E" + source + ")");
      continue;
    }
    std::string a, b;
    if (At(k)[0] == '(') {
      // A node pair in parentheses, which blanks may split over several tokens.
      std::string pair = At(k++);
      while (pair.back() != ')' && k < t_) pair += At(k++);
      const std::size_t comma = pair.find(',');
      if (pair.back() != ')' || comma == std::string::npos) return Fail(kNotAName, Context(pair, element_));
      a = pair.substr(1, comma - 1);
      b = pair.substr(comma + 1, pair.size() - comma - 2);
    } else {
      if (k + 1 >= t_) return Fail(kTooFewItems, element_);
      a = At(k++);
      b = At(k++);
    }
    if (!Name(a) || !Name(b)) return false;
    inputs_.push_back("V(" + a + "," + b + ")");
  }
  for (; k < t_; ++k) {
    std::string text;
    if (!Number(At(k), text)) return false;
    if (!coefficients_.empty() && text[0] != '+' && text[0] != '-') text = "+" + text;
    coefficients_.push_back(text);
  }
  if (coefficients_.empty()) return Fail(kTooFewItems, element_);
  if (!Out(coefficients_[0])) return false;
  // The terms in the order of the POLY form: degree one, two, three; coefficients beyond the
  // terms of degree three are not used.
  for (int i = 1; i <= n; ++i)
    if (!Term({i})) return false;
  for (int i = 1; i <= n; ++i)
    for (int j = i; j <= n; ++j)
      if (!Term({i, j})) return false;
  for (int i = 1; i <= n; ++i)
    for (int j = i; j <= n; ++j)
      for (int m = j; m <= n; ++m)
        if (!Term({i, j, m})) return false;
  return Out(";");
}

// The next coefficient times the inputs numbered in factors; nothing once the coefficients are used.
bool ElementTranslation::Term(std::initializer_list<int> factors) {
  if (next_ >= coefficients_.size()) return true;
  if (!Out(coefficients_[next_++])) return false;
  for (int f : factors)
    if (!Out("*" + inputs_[static_cast<std::size_t>(f - 1)])) return false;
  return true;
}

bool ElementTranslation::Run() {
  const bool ok = Translate();
  if (failure_.index != 0) ERRMSG(failure_.index, kMessages[failure_.index], failure_.text);
  return ok && RUNCOM.KSTAT > 0;
}

}  // namespace

bool SP2TRX(SpiceReference& reference, const std::vector<std::string>& tokens, std::string_view suffix,
            std::string_view subcircuit) {
  TraceScope trace("SP2TRX");
  ElementTranslation translation(reference, tokens, suffix, subcircuit);
  return translation.Run();
}

bool TRXMOD(const ConversionBlock& block, std::vector<std::string>& parameters, int& nodeCount) {
  TraceScope trace("TRXMOD");
  // TRXMOD's one error: the model's head is not in the file.
  enum Error { kNoModelHead = 1 };
  constexpr int kMessages[kNoModelHead + 1] = {0, 478};
  constexpr std::size_t kHeadLimit = 16000;
  parameters.clear();
  nodeCount = 0;
  std::vector<std::string> lines;
  if (!ReadTextFile(FindSpiceFile(block.modelFile), lines)) return false;
  // The file's characters without blanks; a "#" begins a comment, as in any description.
  std::string text;
  for (const std::string& line : lines) {
    std::size_t comment = line.find('#');
    for (std::size_t i = 0; i < line.size() && i < comment; ++i)
      if (line[i] != ' ' && line[i] != '\t' && line[i] != '\0') text += line[i];
  }
  // A model subsection head counts by its first three letters: "$MOD:", "$MODEL:" and "$MODELS:"
  // all open one.
  std::size_t at = 0;
  while ((at = text.find("$MOD", at)) != std::string::npos) {
    at += 4;
    while (at < text.size() && std::isalpha(static_cast<unsigned char>(text[at]))) ++at;
    if (at >= text.size() || text[at] != ':') continue;
    ++at;
    std::size_t end = text.find(';', at);
    if (end == std::string::npos || end - at > kHeadLimit) break;
    std::string head = text.substr(at, end - at);
    std::size_t nameEnd = head.find_first_of("(:=,");
    if (head.substr(0, nameEnd) != block.modelName) continue;
    std::size_t p = nameEnd;
    if (p != std::string::npos && head[p] == '(') {
      std::size_t close = head.find(')', p);
      if (close == std::string::npos) break;
      std::string nodes = head.substr(p + 1, close - p - 1);
      if (!nodes.empty()) nodeCount = static_cast<int>(std::count(nodes.begin(), nodes.end(), ',')) + 1;
      p = close + 1;
    }
    if (p < head.size() && (head[p] == ':' || head[p] == '=' || head[p] == ',')) ++p;
    while (p < head.size()) {
      std::size_t comma = head.find(',', p);
      std::string item = head.substr(p, comma == std::string::npos ? std::string::npos : comma - p);
      if (!item.empty() && item[0] != '%') parameters.push_back(item);
      if (comma == std::string::npos) break;
      p = comma + 1;
    }
    return true;
  }
  ERRMSG(kNoModelHead, kMessages[kNoModelHead], block.modelName + " in " + block.modelFile);
  return false;
}

namespace {

// The parameter list of a ".model" card, item by item ("name = value", blanks around "=" allowed,
// items separated by blanks or commas): 1 and the next item, 0 at the end of the list.
int NXTARG(std::string_view list, std::size_t& position, std::string& name, std::string& value) {
  auto skip = [&]() {
    while (position < list.size() && (list[position] == ' ' || list[position] == ',')) ++position;
  };
  auto word = [&]() {
    std::size_t start = position;
    while (position < list.size() && list[position] != ' ' && list[position] != ',' && list[position] != '=')
      ++position;
    return std::string(list.substr(start, position - start));
  };
  skip();
  if (position >= list.size()) return 0;
  name = word();
  while (position < list.size() && list[position] == ' ') ++position;
  value.clear();
  if (position < list.size() && list[position] == '=') {
    ++position;
    while (position < list.size() && list[position] == ' ') ++position;
    value = word();
  }
  return 1;
}

// Writes the translation of a ".model" card: a model with the SPICE nodes that calls the model of
// the system's own library.
class ModelCardTranslation {
 public:
  ModelCardTranslation(SpiceReference& reference, std::string_view name, const ConversionBlock& block,
                       const std::vector<std::string>& parameters, int modelNodes, std::string_view list,
                       std::string_view element)
      : reference_(reference),
        name_(name),
        block_(block),
        parameters_(parameters),
        modelNodes_(modelNodes),
        list_(list),
        element_(element) {}
  bool Run();

 private:
  // TRXDAT's errors by local index, the token checks' first; kMessages gives their message numbers.
  enum Error {
    kNotAName = 1,   // 5
    kNameTooLong,    // 206
    kNotANumber,     // 14
    kNumberTooLong,  // 299
    kMissingValue    // 479
  };
  static constexpr int kMessages[kMissingValue + 1] = {0, 5, 206, 14, 299, 479};
  static_assert(kNumberTooLong == static_cast<int>(TokenCheck::kNumberTooLong));

  bool Fail(Error error, std::string_view context) { return failure_.Set(error, context); }
  bool Out(std::string_view piece) { return SPIOUT(reference_, piece); }
  bool Items();
  bool Write();

  SpiceReference& reference_;
  std::string_view name_;
  const ConversionBlock& block_;
  const std::vector<std::string>& parameters_;
  int modelNodes_;
  std::string_view list_;
  std::string_view element_;
  std::vector<std::string> items_;  // the parameters handed to the library's model, "NAME=value"
  Failure failure_;
};

// The type, then the card's parameters that the library's model has, checked.
bool ModelCardTranslation::Items() {
  if (!block_.tirmexType.empty()) items_.push_back("TYPE=" + block_.tirmexType);
  std::size_t position = 0;
  std::string item, value;
  while (NXTARG(list_, position, item, value) == 1) {
    if (value.empty()) return Fail(kMissingValue, Context(item, element_));
    SPIUPC(item);
    if (!Contains(parameters_, item)) continue;
    std::string text;
    TokenCheck check = CheckName(item);
    if (check == TokenCheck::kPassed) check = CheckNumber(value, text);
    if (check != TokenCheck::kPassed) {
      const Error error = static_cast<Error>(check);
      return Fail(error, Context(error <= kNameTooLong ? item : value, element_));
    }
    items_.push_back(item + "=" + text);
  }
  return true;
}

bool ModelCardTranslation::Write() {
  if (!Items()) return false;
  if (!SpiceNewLine(reference_) || !Out("$MOD:" + std::string(name_) + "(")) return false;
  for (int k = 1; k <= block_.nodeCount; ++k)
    if (!Out(std::to_string(k) + (k < block_.nodeCount ? "," : ");"))) return false;
  if (!SpiceNewLine(reference_) || !Out("X1(")) return false;
  if (modelNodes_ == 0 && !Out(")=")) return false;
  for (int k = 1; k <= modelNodes_; ++k) {
    // The SPICE node that becomes node k of the system's model; 0 ties the node to the reference.
    int j = 0;
    for (int i = 1; i <= block_.nodeCount && j == 0; ++i)
      if (block_.nodes[static_cast<std::size_t>(i - 1)] == k) j = i;
    if (!Out(std::to_string(j) + (k < modelNodes_ ? "," : ")="))) return false;
  }
  if (items_.empty()) {
    if (!Out(block_.modelName + ";")) return false;
  } else {
    if (!Out(block_.modelName + "(")) return false;
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (!Out(items_[i] + (i + 1 < items_.size() ? "," : ");"))) return false;
  }
  return SpiceNewLine(reference_) && Out("END;");
}

bool ModelCardTranslation::Run() {
  const bool ok = Write();
  if (failure_.index != 0) ERRMSG(failure_.index, kMessages[failure_.index], failure_.text);
  return ok && RUNCOM.KSTAT > 0;
}

bool TRXDAT(SpiceReference& reference, std::string_view name, const ConversionBlock& block,
            const std::vector<std::string>& parameters, int modelNodes, std::string_view list,
            std::string_view element) {
  TraceScope trace("TRXDAT");
  ModelCardTranslation translation(reference, name, block, parameters, modelNodes, list, element);
  return translation.Run();
}

// A ".model" card of the library: translated when it is requested and its type is in the
// conversion file.
class ModelCardCheck {
 public:
  ModelCardCheck(SpiceReference& reference, const SpiceCards& cards, std::string_view suffix)
      : reference_(reference), cards_(cards), suffix_(suffix) {}
  bool Run();

 private:
  // CHKMOD's errors by local index; kMessages gives their message numbers.
  enum Error {
    kIncompleteCard = 1,  // 479
    kTooManyModels,       // 477
    kNodeList,            // 474: the conversion block gives no nodes
    kNoLibraryModel,      // 475: nor a model and its file
    kNotAName,            // 5
    kNameTooLong          // 206
  };
  static constexpr int kMessages[kNameTooLong + 1] = {0, 479, 477, 474, 475, 5, 206};

  bool Fail(Error error, std::string_view context) { return failure_.Set(error, context); }
  bool Check();
  // The card's parameter list: the text in its parentheses, or all after the type.
  bool ParameterList(const std::vector<std::string>& tokens, std::string& type, std::string& list);

  SpiceReference& reference_;
  const SpiceCards& cards_;
  std::string_view suffix_;
  std::string name_;
  Failure failure_;
};

bool ModelCardCheck::ParameterList(const std::vector<std::string>& tokens, std::string& type, std::string& list) {
  if (tokens.size() < 3) return Fail(kIncompleteCard, name_);
  std::string rest;
  for (std::size_t i = 2; i < tokens.size(); ++i) rest += (i > 2 ? " " : "") + tokens[i];
  const std::size_t typeEnd = rest.find_first_of("( ");
  type = rest.substr(0, typeEnd);
  if (typeEnd == std::string::npos) return true;
  const std::size_t open = rest.find_first_not_of(' ', typeEnd);
  if (open != std::string::npos && rest[open] == '(') {
    // The list closes at the card's end; a list left open has lost its data.
    if (rest.back() != ')') return Fail(kIncompleteCard, name_);
    list = rest.substr(open + 1, rest.size() - open - 2);
  } else if (open != std::string::npos) {
    list = rest.substr(open);
  }
  return true;
}

bool ModelCardCheck::Check() {
  const std::vector<std::string> tokens = SpiceTokens(cards_);
  if (tokens.size() < 2) return true;
  name_ = tokens[1] + std::string(suffix_);
  // Only a requested model is translated, and one definition of it per pass.
  if (!Contains(reference_.requested, name_) || Contains(reference_.found, name_)) return true;
  if (const TokenCheck check = CheckName(name_); check != TokenCheck::kPassed)
    return Fail(check == TokenCheck::kNameTooLong ? kNameTooLong : kNotAName, name_);
  std::string type, list;
  if (!ParameterList(tokens, type, list)) return false;
  const ConversionBlock* block = nullptr;
  for (int b = 0; b < SpiceConversion.count && block == nullptr; ++b)
    if (SpiceConversion.blocks[static_cast<std::size_t>(b)].spiceType == type)
      block = &SpiceConversion.blocks[static_cast<std::size_t>(b)];
  // A type that the conversion file does not cover is not translated.
  if (block == nullptr) return true;
  if (block->nodeCount == 0) return Fail(kNodeList, "spice_type=" + block->spiceType);
  if (block->modelName.empty() || block->modelFile.empty())
    return Fail(kNoLibraryModel, "spice_type=" + block->spiceType);
  std::vector<std::string> parameters;
  int modelNodes = 0;
  if (!TRXMOD(*block, parameters, modelNodes)) return false;
  if (static_cast<int>(reference_.found.size()) >= kSpiceNames) return Fail(kTooManyModels, name_);
  if (!TRXDAT(reference_, name_, *block, parameters, modelNodes, list, tokens[1])) return false;
  reference_.found.push_back(name_);
  return true;
}

bool ModelCardCheck::Run() {
  const bool ok = Check();
  if (failure_.index != 0) ERRMSG(failure_.index, kMessages[failure_.index], failure_.text);
  return ok && RUNCOM.KSTAT > 0;
}

// A ".subckt" block of the library: when requested, a model definition with the subcircuit's
// nodes, its local models first.
class SubcircuitTranslation {
 public:
  SubcircuitTranslation(SpiceReference& reference, const SpiceCards& block) : reference_(reference), block_(block) {}
  // Whether the block was one to translate; ok false after an error.
  int Run(bool& ok);

 private:
  // CHKSUB's errors by local index; kMessages gives their message numbers.
  enum Error {
    kTooManyModels = 1,  // 477
    kIncompleteCard,     // 479
    kTooManyCards,       // 213
    kNotAName,           // 5
    kNameTooLong         // 206
  };
  static constexpr int kMessages[kNameTooLong + 1] = {0, 477, 479, 213, 5, 206};

  bool Fail(Error error, std::string_view context) { return failure_.Set(error, context); }
  bool Translate();
  bool LocalModels(const std::vector<SpiceCards>& groups, const std::string& suffix);
  bool Head(const std::vector<std::string>& head);

  SpiceReference& reference_;
  const SpiceCards& block_;
  std::string name_;
  int result_ = 0;
  Failure failure_;
};

// The models local to the subcircuit, named with its suffix.
bool SubcircuitTranslation::LocalModels(const std::vector<SpiceCards>& groups, const std::string& suffix) {
  for (std::size_t g = 1; g < groups.size(); ++g) {
    if (groups[g][0].text.rfind(".model", 0) != 0) continue;
    const std::vector<std::string> tokens = SpiceTokens(groups[g]);
    if (tokens.size() < 2) return Fail(kIncompleteCard, name_);
    const std::string local = tokens[1] + suffix;
    if (!Contains(reference_.requested, local)) {
      if (static_cast<int>(reference_.requested.size()) >= kSpiceNames) return Fail(kTooManyModels, local);
      reference_.requested.push_back(local);
    }
    if (!CHKMOD(reference_, groups[g], suffix)) return false;
  }
  return true;
}

// The model's head: its name, and the subcircuit's nodes as its own.
bool SubcircuitTranslation::Head(const std::vector<std::string>& head) {
  if (!SpiceNewLine(reference_)) return false;
  if (head.size() == 2) return SPIOUT(reference_, "$MOD:" + name_ + ";");
  if (!SPIOUT(reference_, "$MOD:" + name_ + "(")) return false;
  for (std::size_t k = 2; k < head.size(); ++k) {
    if (const TokenCheck check = CheckName(head[k]); check != TokenCheck::kPassed)
      return Fail(check == TokenCheck::kNameTooLong ? kNameTooLong : kNotAName, Context(head[k], name_));
    if (!SPIOUT(reference_, head[k] + (k + 1 < head.size() ? "," : ");"))) return false;
  }
  return true;
}

bool SubcircuitTranslation::Translate() {
  const std::vector<SpiceCards> groups = CardGroups(block_, 0, block_.size());
  if (groups.empty()) return true;
  const std::vector<std::string> head = SpiceTokens(groups[0]);
  if (head.size() < 2) return true;
  name_ = head[1];
  // A subcircuit defined twice in the library is translated once per pass.
  if (!Contains(reference_.requested, name_) || Contains(reference_.found, name_)) return true;
  result_ = 1;
  if (static_cast<int>(block_.size()) > kSpiceBlockCards) return Fail(kTooManyCards, name_);
  ++reference_.conversionNumber;
  const std::string suffix = TwoDigits(reference_.conversionNumber);
  SpiceReference::Translation translation{name_, reference_.pass, 0, -1};
  if (!SpiceNewLine(reference_)) return false;
  translation.firstLine = static_cast<int>(reference_.lines.size()) - 1;
  if (!LocalModels(groups, suffix)) return false;
  if (static_cast<int>(reference_.found.size()) >= kSpiceNames) return Fail(kTooManyModels, name_);
  reference_.found.push_back(name_);
  if (!Head(head)) return false;
  for (std::size_t g = 1; g < groups.size(); ++g) {
    const std::string& text = groups[g][0].text;
    if (text.rfind(".model", 0) == 0) continue;
    if (text.rfind(".ends", 0) == 0) break;
    if (!SP2TRX(reference_, SpiceTokens(groups[g]), suffix, name_)) return false;
  }
  if (!SpiceNewLine(reference_) || !SPIOUT(reference_, "END;")) return false;
  translation.lastLine = static_cast<int>(reference_.lines.size()) - 1;
  reference_.translations.push_back(translation);
  return true;
}

int SubcircuitTranslation::Run(bool& ok) {
  ok = Translate();
  if (failure_.index != 0) ERRMSG(failure_.index, kMessages[failure_.index], failure_.text);
  ok = ok && RUNCOM.KSTAT > 0;
  return result_;
}

}  // namespace

bool CHKMOD(SpiceReference& reference, const SpiceCards& cards, std::string_view suffix) {
  TraceScope trace("CHKMOD");
  ModelCardCheck check(reference, cards, suffix);
  return check.Run();
}

int CHKSUB(SpiceReference& reference, const SpiceCards& block, bool& ok) {
  TraceScope trace("CHKSUB");
  SubcircuitTranslation translation(reference, block);
  return translation.Run(ok);
}

}  // namespace tirmex
