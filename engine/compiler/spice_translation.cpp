// SPICE model translation: a ".subckt" block becomes a model definition of the description, a
// ".model" card a small model that calls the model of the system's own library named for its type
// in the conversion file. Every name and value copied from the library is checked first, so that a
// library can only ever add names and numbers to the description, never statements.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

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

// The name and value checks give 1 (message 5, not a name), 2 (206, too long), 3 (14, not a
// number) or 4 (299, too long); each caller has them among its local indexes.
// A name copied into the description, or the index of the check it fails.
int CheckName(std::string_view token) {
  if (static_cast<int>(token.size()) > kSpiceCopiedWidth) return 2;
  return SpiceNameIsSafe(token) ? 0 : 1;
}

int CheckNumber(std::string_view token, std::string& text) {
  if (static_cast<int>(token.size()) > kSpiceCopiedWidth) return 4;
  if (!SpiceNumberText(token, text)) return 3;
  return static_cast<int>(text.size()) > kSpiceCopiedWidth ? 4 : 0;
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

bool SpiceNewLine(SpiceReference& reference) {
  if (!reference.lines.empty() && reference.column == 1) return true;
  if (static_cast<int>(reference.lines.size()) >= kSpiceOutputLines) {
    ERRMSG(1, 478, "max 200");
    return false;
  }
  reference.lines.emplace_back();
  reference.column = 1;
  return true;
}

bool SPIOUT(SpiceReference& reference, std::string_view piece) {
  int length = static_cast<int>(piece.size());
  // Pieces are names and numbers of bounded width: a longer one would be cut in the model file.
  if (length >= kSpiceWrapColumn) {
    ERRMSG(2, 213, piece.substr(0, 60));
    return false;
  }
  if (reference.lines.empty() || (reference.column > 1 && reference.column + length > kSpiceWrapColumn)) {
    if (static_cast<int>(reference.lines.size()) >= kSpiceOutputLines) {
      ERRMSG(1, 478, "max 200");
      return false;
    }
    reference.lines.emplace_back();
    reference.column = 1;
  }
  reference.lines.back() += piece;
  reference.column += length;
  return true;
}

bool SP2TRX(SpiceReference& reference, const std::vector<std::string>& tokens, std::string_view suffix,
            std::string_view subcircuit) {
  TraceScope trace("SP2TRX");
  // Local error indexes: 1 to 4 the name and value checks, 5 -> 479, 6 -> 213, 7 -> 477.
  constexpr int kMessages[8] = {0, 5, 206, 14, 299, 479, 213, 477};
  Failure failure;
  int t = static_cast<int>(tokens.size());
  const std::string element = t > 0 ? tokens[0] : std::string();
  auto out = [&](std::string_view piece) { return SPIOUT(reference, piece); };
  auto name = [&](std::string_view token) {
    int e = CheckName(token);
    return e == 0 ? true : failure.Set(e, Context(token, element));
  };
  auto number = [&](std::string_view token, std::string& text) {
    int e = CheckNumber(token, text);
    return e == 0 ? true : failure.Set(e, Context(token, element));
  };

  auto translate = [&]() -> bool {
    if (t > kSpiceElementTokens) return failure.Set(6, element);
    if (t < 1 || !name(element)) return false;
    char elementLetter = Lower(element[0]);
    char letter = ComponentLetter(elementLetter);
    bool controlled = elementLetter == 'e' || elementLetter == 'f' || elementLetter == 'g' || elementLetter == 'h';
    if (!SpiceNewLine(reference) || !out(std::string(1, letter) + element + "(")) return false;

    if (!controlled) {
      bool source = elementLetter == 'i' || elementLetter == 'v';
      if (t < (letter == 'X' ? 3 : 4)) return failure.Set(5, element);
      int lastNode = source ? 3 : t - 1;
      for (int k = 2; k <= lastNode; ++k) {
        const std::string& node = tokens[static_cast<std::size_t>(k - 1)];
        if (!name(node) || !out(node + (k < lastNode ? "," : ")="))) return false;
      }
      const std::string& value = tokens[static_cast<std::size_t>(t - 1)];
      if (letter != 'X') {
        std::string text;
        return number(value, text) && out(text + ";");
      }
      // The called subcircuit or model: a local model of this subcircuit first, then one that this
      // pass has translated (not the subcircuit being translated), else one for the next pass.
      if (!name(value)) return false;
      std::string local = value + std::string(suffix);
      std::string called = value;
      if (!suffix.empty() && Contains(reference.found, local) && local != subcircuit) {
        called = local;
      } else if (!(Contains(reference.found, value) && value != subcircuit) && !Contains(reference.needed, value)) {
        if (static_cast<int>(reference.needed.size()) >= kSpiceNames) return failure.Set(7, value);
        reference.needed.push_back(value);
      }
      if (called == value && !subcircuit.empty()) {
        std::pair<std::string, std::string> call(std::string(subcircuit), value);
        if (std::find(reference.calls.begin(), reference.calls.end(), call) == reference.calls.end())
          reference.calls.push_back(call);
      }
      if (static_cast<int>(called.size()) > kSpiceCopiedWidth) return failure.Set(2, called);
      return out(called + ";");
    }

    if (t < 4) return failure.Set(5, element);
    if (!name(tokens[1]) || !name(tokens[2]) || !out(tokens[1] + ",") || !out(tokens[2] + ")=")) return false;
    bool voltage = elementLetter == 'e' || elementLetter == 'g';
    int n = SPIPLY(tokens[3]);
    if (n == 0) {
      if (t < (voltage ? 6 : 5)) return failure.Set(5, element);
      std::string value;
      if (!number(tokens[voltage ? 5 : 4], value)) return false;
      if (voltage) {
        if (!name(tokens[3]) || !name(tokens[4])) return false;
        return out(value) && out("*V(" + tokens[3] + "," + tokens[4] + ");");
      }
      if (!name(tokens[3])) return false;
      // A source V1 is the component EV1, whose current is I(EV1).
      return out(value) && out("*I(E" + tokens[3] + ");");
    }

    // POLY(n): n controlling inputs, then the coefficients.
    std::vector<std::string> inputs;
    int k = 4;
    for (int i = 1; i <= n; ++i) {
      if (k >= t) return failure.Set(5, element);
      if (!voltage) {
        const std::string& source = tokens[static_cast<std::size_t>(k++)];
        if (!name(source)) return false;
        inputs.push_back("I(E" + source + ")");
        continue;
      }
      std::string a, b;
      if (tokens[static_cast<std::size_t>(k)][0] == '(') {
        // A node pair in parentheses, which blanks may split over several tokens.
        std::string pair = tokens[static_cast<std::size_t>(k++)];
        while (pair.back() != ')' && k < t) pair += tokens[static_cast<std::size_t>(k++)];
        std::size_t comma = pair.find(',');
        if (pair.back() != ')' || comma == std::string::npos) return failure.Set(1, Context(pair, element));
        a = pair.substr(1, comma - 1);
        b = pair.substr(comma + 1, pair.size() - comma - 2);
      } else {
        if (k + 1 >= t) return failure.Set(5, element);
        a = tokens[static_cast<std::size_t>(k++)];
        b = tokens[static_cast<std::size_t>(k++)];
      }
      if (!name(a) || !name(b)) return false;
      inputs.push_back("V(" + a + "," + b + ")");
    }
    std::vector<std::string> coefficients;
    for (; k < t; ++k) {
      std::string text;
      if (!number(tokens[static_cast<std::size_t>(k)], text)) return false;
      if (!coefficients.empty() && text[0] != '+' && text[0] != '-') text = "+" + text;
      coefficients.push_back(text);
    }
    if (coefficients.empty()) return failure.Set(5, element);
    if (!out(coefficients[0])) return false;
    std::size_t next = 1;
    // The terms in the order of the POLY form: degree one, two, three; coefficients beyond the
    // terms of degree three are not used.
    auto term = [&](std::initializer_list<int> factors) {
      if (next >= coefficients.size()) return true;
      if (!out(coefficients[next++])) return false;
      for (int f : factors)
        if (!out("*" + inputs[static_cast<std::size_t>(f - 1)])) return false;
      return true;
    };
    for (int i = 1; i <= n; ++i)
      if (!term({i})) return false;
    for (int i = 1; i <= n; ++i)
      for (int j = i; j <= n; ++j)
        if (!term({i, j})) return false;
    for (int i = 1; i <= n; ++i)
      for (int j = i; j <= n; ++j)
        for (int m = j; m <= n; ++m)
          if (!term({i, j, m})) return false;
    return out(";");
  };

  bool ok = translate();
  if (failure.index != 0) ERRMSG(failure.index, kMessages[failure.index], failure.text);
  return ok && RUNCOM.KSTAT > 0;
}

bool TRXMOD(const ConversionBlock& block, std::vector<std::string>& parameters, int& nodeCount) {
  TraceScope trace("TRXMOD");
  // Local error indexes: 1 -> 478 (the model head is not in the file).
  constexpr int kMessages[2] = {0, 478};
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
  ERRMSG(1, kMessages[1], block.modelName + " in " + block.modelFile);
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
bool TRXDAT(SpiceReference& reference, std::string_view name, const ConversionBlock& block,
            const std::vector<std::string>& parameters, int modelNodes, std::string_view list,
            std::string_view element) {
  TraceScope trace("TRXDAT");
  // Local error indexes: 1 to 4 the name and value checks, 5 -> 479.
  constexpr int kMessages[6] = {0, 5, 206, 14, 299, 479};
  Failure failure;
  auto out = [&](std::string_view piece) { return SPIOUT(reference, piece); };
  auto write = [&]() -> bool {
    std::vector<std::string> items;
    if (!block.tirmexType.empty()) items.push_back("TYPE=" + block.tirmexType);
    std::size_t position = 0;
    std::string item, value;
    while (NXTARG(list, position, item, value) == 1) {
      if (value.empty()) return failure.Set(5, Context(item, element));
      SPIUPC(item);
      if (!Contains(parameters, item)) continue;
      std::string text;
      int e = CheckName(item);
      if (e == 0) e = CheckNumber(value, text);
      if (e != 0) return failure.Set(e, Context(e <= 2 ? item : value, element));
      items.push_back(item + "=" + text);
    }
    if (!SpiceNewLine(reference) || !out("$MOD:" + std::string(name) + "(")) return false;
    for (int k = 1; k <= block.nodeCount; ++k)
      if (!out(std::to_string(k) + (k < block.nodeCount ? "," : ");"))) return false;
    if (!SpiceNewLine(reference) || !out("X1(")) return false;
    if (modelNodes == 0 && !out(")=")) return false;
    for (int k = 1; k <= modelNodes; ++k) {
      // The SPICE node that becomes node k of the system's model; 0 ties the node to the reference.
      int j = 0;
      for (int i = 1; i <= block.nodeCount && j == 0; ++i)
        if (block.nodes[static_cast<std::size_t>(i - 1)] == k) j = i;
      if (!out(std::to_string(j) + (k < modelNodes ? "," : ")="))) return false;
    }
    if (items.empty()) {
      if (!out(block.modelName + ";")) return false;
    } else {
      if (!out(block.modelName + "(")) return false;
      for (std::size_t i = 0; i < items.size(); ++i)
        if (!out(items[i] + (i + 1 < items.size() ? "," : ");"))) return false;
    }
    return SpiceNewLine(reference) && out("END;");
  };
  bool ok = write();
  if (failure.index != 0) ERRMSG(failure.index, kMessages[failure.index], failure.text);
  return ok && RUNCOM.KSTAT > 0;
}

}  // namespace

bool CHKMOD(SpiceReference& reference, const SpiceCards& cards, std::string_view suffix) {
  TraceScope trace("CHKMOD");
  // Local error indexes: 1 -> 479, 2 -> 477, 3 -> 474, 4 -> 475, 5 and 6 the name checks (5, 206).
  constexpr int kMessages[7] = {0, 479, 477, 474, 475, 5, 206};
  Failure failure;
  auto check = [&]() -> bool {
    std::vector<std::string> tokens = SpiceTokens(cards);
    if (tokens.size() < 2) return true;
    std::string name = tokens[1] + std::string(suffix);
    // Only a requested model is translated, and one definition of it per pass.
    if (!Contains(reference.requested, name) || Contains(reference.found, name)) return true;
    if (int e = CheckName(name); e != 0) return failure.Set(e + 4, name);
    if (tokens.size() < 3) return failure.Set(1, name);
    std::string rest;
    for (std::size_t i = 2; i < tokens.size(); ++i) rest += (i > 2 ? " " : "") + tokens[i];
    std::size_t typeEnd = rest.find_first_of("( ");
    std::string type = rest.substr(0, typeEnd);
    std::string list;
    if (typeEnd != std::string::npos) {
      std::size_t open = rest.find_first_not_of(' ', typeEnd);
      if (open != std::string::npos && rest[open] == '(') {
        // The list closes at the card's end; a list left open has lost its data.
        if (rest.back() != ')') return failure.Set(1, name);
        list = rest.substr(open + 1, rest.size() - open - 2);
      } else if (open != std::string::npos) {
        list = rest.substr(open);
      }
    }
    const ConversionBlock* block = nullptr;
    for (int b = 0; b < SpiceConversion.count && block == nullptr; ++b)
      if (SpiceConversion.blocks[static_cast<std::size_t>(b)].spiceType == type)
        block = &SpiceConversion.blocks[static_cast<std::size_t>(b)];
    // A type that the conversion file does not cover is not translated.
    if (block == nullptr) return true;
    if (block->nodeCount == 0) return failure.Set(3, "spice_type=" + block->spiceType);
    if (block->modelName.empty() || block->modelFile.empty()) return failure.Set(4, "spice_type=" + block->spiceType);
    std::vector<std::string> parameters;
    int modelNodes = 0;
    if (!TRXMOD(*block, parameters, modelNodes)) return false;
    if (static_cast<int>(reference.found.size()) >= kSpiceNames) return failure.Set(2, name);
    if (!TRXDAT(reference, name, *block, parameters, modelNodes, list, tokens[1])) return false;
    reference.found.push_back(name);
    return true;
  };
  bool ok = check();
  if (failure.index != 0) ERRMSG(failure.index, kMessages[failure.index], failure.text);
  return ok && RUNCOM.KSTAT > 0;
}

int CHKSUB(SpiceReference& reference, const SpiceCards& block, bool& ok) {
  TraceScope trace("CHKSUB");
  // Local error indexes: 1 -> 477, 2 -> 479, 3 -> 213, 4 and 5 the name checks (5, 206).
  constexpr int kMessages[6] = {0, 477, 479, 213, 5, 206};
  Failure failure;
  int result = 0;
  auto translate = [&]() -> bool {
    std::vector<SpiceCards> groups = CardGroups(block, 0, block.size());
    if (groups.empty()) return true;
    std::vector<std::string> head = SpiceTokens(groups[0]);
    if (head.size() < 2) return true;
    const std::string& name = head[1];
    // A subcircuit defined twice in the library is translated once per pass.
    if (!Contains(reference.requested, name) || Contains(reference.found, name)) return true;
    result = 1;
    if (static_cast<int>(block.size()) > kSpiceBlockCards) return failure.Set(3, name);
    ++reference.conversionNumber;
    std::string suffix = TwoDigits(reference.conversionNumber);
    SpiceReference::Translation translation{name, reference.pass, 0, -1};
    if (!SpiceNewLine(reference)) return false;
    translation.firstLine = static_cast<int>(reference.lines.size()) - 1;

    // The models local to the subcircuit, named with its suffix.
    for (std::size_t g = 1; g < groups.size(); ++g) {
      if (groups[g][0].text.rfind(".model", 0) != 0) continue;
      std::vector<std::string> tokens = SpiceTokens(groups[g]);
      if (tokens.size() < 2) return failure.Set(2, name);
      std::string local = tokens[1] + suffix;
      if (!Contains(reference.requested, local)) {
        if (static_cast<int>(reference.requested.size()) >= kSpiceNames) return failure.Set(1, local);
        reference.requested.push_back(local);
      }
      if (!CHKMOD(reference, groups[g], suffix)) return false;
    }

    if (static_cast<int>(reference.found.size()) >= kSpiceNames) return failure.Set(1, name);
    reference.found.push_back(name);
    if (!SpiceNewLine(reference)) return false;
    if (head.size() == 2) {
      if (!SPIOUT(reference, "$MOD:" + name + ";")) return false;
    } else {
      if (!SPIOUT(reference, "$MOD:" + name + "(")) return false;
      for (std::size_t k = 2; k < head.size(); ++k) {
        int e = CheckName(head[k]);
        if (e != 0) return failure.Set(e + 3, Context(head[k], name));
        if (!SPIOUT(reference, head[k] + (k + 1 < head.size() ? "," : ");"))) return false;
      }
    }
    for (std::size_t g = 1; g < groups.size(); ++g) {
      const std::string& text = groups[g][0].text;
      if (text.rfind(".model", 0) == 0) continue;
      if (text.rfind(".ends", 0) == 0) break;
      if (!SP2TRX(reference, SpiceTokens(groups[g]), suffix, name)) return false;
    }
    if (!SpiceNewLine(reference) || !SPIOUT(reference, "END;")) return false;
    translation.lastLine = static_cast<int>(reference.lines.size()) - 1;
    reference.translations.push_back(translation);
    return true;
  };
  ok = translate();
  if (failure.index != 0) ERRMSG(failure.index, kMessages[failure.index], failure.text);
  ok = ok && RUNCOM.KSTAT > 0;
  return result;
}

}  // namespace tirmex
