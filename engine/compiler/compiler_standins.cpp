// Compiler routines that the driver and the network decoders call and that are not built yet.
#include <cstdlib>
#include <string>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/compiler/output_files.hpp"
#include "engine/compiler/output_standins.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {


// No matrices yet.
bool NETMAT(int, int& newLength, NetworkScope&) {
  newLength = 0;
  return false;
}
void MATOPS(int&, int) {}
void MatrixElementReferences(StatementText&, int, int&, int) {}
int PARMAT(int, int& newLength, int& address) {
  newLength = 0;
  address = 0;
  return 0;
}

}  // namespace tirmex

// Output items and codes: top-level items only, until the output compiler lands.
namespace tirmex {

OutputWorkTables OutputWork;

namespace {
std::string Trim(std::string s) {
  std::string t;
  for (char c : s)
    if (c != ' ') t += c;
  return t;
}
int SlotIn(int range, const std::string& name) {
  int top = RUNCOM.rangeTop(range), slot = 0;
  return SYMSRC(name, RUNCOM.rangeStart(range), top, slot, kForward, kSearch) == 1 ? slot : 0;
}
}  // namespace

void NEXTOU(std::string_view text, int& pos, int last, int& depth, int& more, OutputItem& item) {
  item.kind = ' ';
  item.pattern.Blank();
  item.argumentCount = 0;
  item.derivative = 0;
  item.pathCount = depth;
  int level = 0, p = pos;
  std::string s;
  for (; p <= last; ++p) {
    char c = TextAt(text, p);
    if (c == '(') ++level;
    if (c == ')') --level;
    if (c == ',' && level == 0) break;
    s += c;
  }
  more = p <= last ? 1 : 0;
  pos = p + 1;
  s = Trim(s);
  if (!s.empty() && s.back() == '\'') {
    item.derivative = 1;
    s.pop_back();
  }
  if (s.find('*') != std::string::npos && s.find("*ALL") == std::string::npos) {
    item.pattern = s;
    more = 0;
    return;
  }
  std::size_t open = s.find('(');
  if (open == std::string::npos || s.back() != ')') {
    if (!s.empty() && s[0] == '%' && s != "%*ALL") {
      item.kind = '%';
      s.erase(0, 1);
    }
    item.arguments(1) = s;
    item.argumentCount = 1;
    return;
  }
  std::string name = s.substr(0, open);
  std::string inner = s.substr(open + 1, s.size() - open - 2);
  if (name.size() == 1 && std::string("VITQ").find(name[0]) != std::string::npos)
    item.kind = name[0];
  else if (name == "BRANCH")
    item.kind = 'B';
  else if (name == "MUTUAL")
    item.kind = 'M';
  else if (name == "CONNEX")
    item.kind = 'C';
  std::size_t from = 0;
  while (item.argumentCount < kItemArguments) {
    std::size_t comma = inner.find(',', from);
    item.arguments(++item.argumentCount) = inner.substr(from, comma == std::string::npos ? comma : comma - from);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
}

void OUTCOD(SubOutputTable&, int& callCount, OutputRecord& record, OutputItem& item) {
  TraceScope trace("OUTCOD");
  record.Fill(0);
  ++callCount;
  record(1) = 3;
  const int B = RUNCOM.CodeBoundary;
  std::string name(item.arguments(1).Trimmed());
  int type = 0;
  switch (item.kind) {
    case 'V': type = 1; break;
    case 'I': type = 2; break;
    case '%': type = 3; break;
    case 'T': type = 4; break;
    case 'Q': type = 5; break;
    case 'B': case 'M': type = 7; break;
    case 'C': type = 8; break;
    default: type = 0;
  }
  static const char* const kGroups[7] = {"V*ALL", "I*ALL", "%*ALL", "T*ALL", "Q*ALL", "SYSVAR*A", "BRANCH*A"};
  if (type == 0)
    for (int g = 0; g < 7; ++g)
      if (name.compare(0, std::string(kGroups[g]).size(), kGroups[g]) == 0) {
        record(1) = 0;
        record(kRecordType) = 100 + g + 1;
        return;
      }
  int error = 0, number = 0;
  auto component = [&](int& index) {
    int slot = 0;
    NAMPOS(name, slot, 0, index);
    return slot;
  };
  if (type >= 1 && type <= 5) {
    if (item.argumentCount > 2) {
      error = 5, number = 220;
    } else if (int slot = SlotIn(4, name); slot > 0) {
      record(kRecordFirst) = slot;
      record(kRecordCode) = slot - RUNCOM.rangeStart(4) + 1;
      if (item.argumentCount == 2) {
        int second = SlotIn(4, std::string(item.arguments(2).Trimmed()));
        record(kRecordSecond) = second;
        record(kRecordSecondCode) = second > 0 ? second - RUNCOM.rangeStart(4) + 1 : 0;
      }
    } else if (type == 2 || type == 5) {
      int index = 0, s = component(index);
      if (s == 0) error = 9, number = 370;
      type = -type;
      record(kRecordFirst) = s;
      record(kRecordCode) = index;
    } else {
      error = 6, number = 372;
    }
  } else if (type == 7) {
    int index = 0, s = component(index);
    if (s == 0) error = 13, number = 440;
    record(kRecordFirst) = s;
    record(kRecordCode) = index;
  } else if (type == 0) {
    int index = 0, s = component(index);
    int r = index > 0 ? std::abs(KK(RUNCOM.IPCOMP + index)) : 0;
    if (s > 0 && (std::abs(KK(r)) % 1000 == 8 || std::abs(KK(r)) % 1000 == 10)) {
      type = std::abs(KK(r)) % 1000 == 8 ? 7 : 0;
      record(kRecordFirst) = s;
      record(kRecordCode) = index;
    } else if (int slot = SlotIn(5, name); slot > 0) {
      type = 9;
      record(kRecordFirst) = slot;
      record(kRecordCode) = B + slot - RUNCOM.rangeStart(5) + 1;
    } else {
      error = 4, number = 383;
    }
  }
  record(kRecordType) = type;
  if (error != 0) ERRMSG(error, number, ContextObject());
}

void WLDOUT(std::string_view, OutputRecord&, int, int&) {}

bool AppendOutputRecord(int listHead, int& recordCount, const OutputRecord& record) {
  int n = record(1);
  if (ListStore.count + 4 + n > kListStoreWords) {
    ERRMSG(1, 213, " ");
    return false;
  }
  ++recordCount;
  ListStore.word(listHead) = recordCount;
  for (int i = 0; i < 4 + n; ++i) ListStore.word(ListStore.count + 1 + i) = record(2 + i);
  ListStore.count += 4 + n;
  return true;
}

// No DC sweep until the analysis parameters land.
void DcSweepReference(int& type, int& code) {
  type = 0;
  code = 0;
}

int OUTEXC(int& pos, int& last) {
  int marks = 0;
  while (marks < 2) {
    int p = last;
    while (p >= pos && StatementBuffer(p) == ' ') --p;
    if (p < pos || StatementBuffer(p) != '!') break;
    ++marks;
    last = p - 1;
  }
  return marks;
}

int LBL(int&, int&, int& labelNumber) {
  labelNumber = 0;
  return 0;
}

int ISDAT(SubOutputTable&, int&, int&, int, std::span<int>, int& mode) {
  mode = 0;
  return 0;
}

int KOLUMN(int& pos, int& last) {
  static const char* const kColumns[6] = {"REAL", "IMAG", "MAGN", "ANGLE", "DB", "DELAY"};
  std::string_view text = StatementBuffer.View();
  int open = STMPOS("(", pos, last, text);
  if (open <= pos) return 0;
  std::string head(text.substr(static_cast<std::size_t>(pos - 1), static_cast<std::size_t>(open - pos)));
  for (int c = 1; c <= 6; ++c) {
    if (head != kColumns[c - 1]) continue;
    int p = last;
    while (p > open && StatementBuffer(p) == ' ') --p;
    if (StatementBuffer(p) != ')') {
      TraceScope trace("KOLUMN");
      ERRMSG(1, 15, ContextObject());
      return 0;
    }
    pos = open + 1;
    last = p - 1;
    return c;
  }
  return 0;
}

}  // namespace tirmex
