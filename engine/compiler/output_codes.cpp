/*
 * Turns the text of an output request, such as V(1,2) or a name with stars in it, into records of
 * integer codes. NEXTOU cuts one item out of the statement, and OUTCOD looks its names up among
 * the model paths, system variables, components and registers to fill one record. WLDOUT serves
 * patterns: for one kind of candidate after another, BRNAME builds readable names and keeps the
 * matches in a table, AINREC copies a row into a record, and AppendOutputRecord puts it in the
 * list store. OUTCOD builds the shared sub-output table on its first call, so the caller's call
 * counter has to start at zero.
 */
#include "engine/compiler/output_codes.hpp"

#include <algorithm>
#include <array>
#include <vector>
#include <cstdio>
#include <string>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/stop_poll.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/compiler/control_lists.hpp"
#include "engine/evaluation/evaluation.hpp"

namespace tirmex {

OutputWorkTables OutputWork;

namespace {

// The "*ALL" groups; an item whose first 8 characters equal entry i (i <= 7) is group 100 + i.
constexpr const char* kWildcardTable[8] = {"V*ALL   ", "I*ALL   ", "%*ALL   ", "T*ALL   ",
                                           "Q*ALL   ", "SYSVAR*A", "BRANCH*A", "CONNEX*A"};
// Counted from 1, the entry of kWildcardTable that OUTCOD hands to COLIST instead of coding it as
// a group number.
constexpr int kConnexEntry = 8;
// A letter's index plus one is the output type: V gives 1, Q gives 5, B gives 7 and C gives 8. The
// ")" only holds the sixth place, since NEXTOU sets no such kind; M is absent and is mapped to the
// branch type separately.
constexpr std::string_view kKindLetters = "VI%TQ)BC";

// A word of the control code, wherever it is now (0 outside it).
int SafeList(long i) {
  const WordTable store = ControlCodeStore();
  return store.Holds(i) ? store(i) : 0;
}

// The component list, read quietly: a description that failed earlier may have left it short.
ComponentList Components() { return ComponentList(WordStore::Quiet(KK), RUNCOM.IPCOMP); }
// IPCOMP is tested first, so that a description without a component list counts as zero components
// and the loops over components do nothing.
int ComponentCount() { return RUNCOM.IPCOMP > 0 ? Components().Count() : 0; }
// The record position of component c (negative for a component the output coder skips).
int ComponentEntry(int c) { return Components().Entry(c); }
ComponentRecord ComponentRecordAt(int position) { return ComponentRecord(WordStore::Quiet(KK), position); }

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }
bool StartsWith(std::string_view text, std::string_view part) { return text.substr(0, part.size()) == part; }

// The model-call names of path m, outermost first.
std::vector<int> PathSlots(int m) {
  // The word at IPPATH holds the number of paths, and pointer words follow it. The name slots of
  // path m lie strictly between its pointer and the next one: pointers 40 and 43 give the slots in
  // words 41 and 42. A path outside the table gives an empty list.
  std::vector<int> slots;
  int ip = RUNCOM.IPPATH;
  if (ip <= 0 || m < 1 || m > SafeList(ip)) return slots;
  int from = SafeList(ip + m), to = SafeList(ip + m + 1);
  for (int p = from + 1; p < to; ++p) slots.push_back(SafeList(p));
  return slots;
}

// A built name: the model-call names of the path, each followed by "(", the form, one ")" each.
std::string BuiltName(int path, const std::string& form) {
  // For a path through the calls A and B, the form V(1) becomes A(B(V(1))). Path 0 is the
  // description itself and leaves the form as it is.
  if (path <= 0) return form;
  std::string name;
  std::vector<int> slots = PathSlots(path);
  for (int s : slots) name += SlotText(s) + "(";
  name += form;
  name.append(slots.size(), ')');
  return name;
}

// The words that NEXTOU reads between delimiters, with the statement's position.
class ItemReader {
 public:
  // The position is held by reference, so each word read moves the caller's place in the statement
  // forward.
  ItemReader(std::string_view text, int& pos, int last) : text_(text), pos_(pos), last_(last) {}
  // The next text up to one of "(", ")", ","; delimiter 1, 2, 3, or 4 at the end of the text.
  std::string Next(int& delimiter) {
    FixedText<kCardWidth> item;
    int length = 0;
    int result = ITEM(text_, last_, pos_, item, length, delimiter, "(),", " ");
    if (result == 0) {
      delimiter = 4;
      return std::string();
    }
    // The length is held at zero or more before the cast, because a negative one would turn into a
    // huge size.
    std::string text(item.View().substr(0, static_cast<std::size_t>(std::max(length, 0))));
    // The flag is not cleared between words. One mark anywhere in the item is therefore still
    // known when the delimiter after the item is judged.
    if (text.find('!') != std::string::npos) bang = true;
    return text;
  }

  bool bang = false;  // a "!" was read in the item

 private:
  std::string_view text_;
  int& pos_;
  int last_;
};

// The first three are the places of the characters in the delimiter list "()," that Next gives to
// ITEM; the fourth is set by Next itself when the text is used up.
constexpr int kOpen = 1, kClose = 2, kComma = 3, kEnd = 4;

// Parses one output item. Text position, nesting depth and the "more" flag belong to the caller,
// because a list inside a model call continues over several items. The path names also stay in the
// item from one call to the next, so the caller has to pass the same item again while "more" is 1.
class NextItem {
 public:
  NextItem(std::string_view text, int& pos, int last, int& depth, int& more, OutputItem& item)
      : reader_(text, pos, last), text_(text), pos_(pos), last_(last), depth_(depth), more_(more), item_(item) {}

  // An item that fails before a word was read has no error text, so a blank stands in for it in
  // the message.
  void Run() {
    if (Decode()) return;
    ERRMSG(error_, kNextouMessages[error_], errorText_.empty() ? std::string_view(" ") : std::string_view(errorText_));
  }

 private:
  // NEXTOU's errors by local index; kNextouMessages gives their message numbers.
  enum Error {
    kUnusedFormat = 1,        // 31: 1 to 5 are no longer raised, their indexes kept
    kUnusedLabel = 5,         // 32
    kMissingName,             // 144: "(" with no name before it
    kParenthesisInArguments,  // 13
    kDoubleDelimiter,         // 34
    kTooManyArguments,        // 373
    kUnbalanced,              // 78
    kFormat,                  // 5: a name after a complete item
    kMissingData,             // 374
    kDisplayMark,             // 180: a "!" mark where one item has to stand alone
    kMatrixElement,           // 488
    kTooDeep                  // 210: model calls nested past the path's names
  };
  static constexpr int kNextouMessages[kTooDeep + 1] = {0,  31,  31, 31, 31,  32,  144, 13,
                                                        34, 373, 78, 5,  374, 180, 488, 210};

  // Returns false so that a check can record its error and leave in one statement; Run reports it
  // once, after the parse has unwound.
  bool Fail(Error error) {
    error_ = error;
    return false;
  }

  bool Decode() {
    // The item starts at the depth the previous one left open. A closing parenthesis lowers depth_
    // but not pathCount, so the item keeps the full path it was read in even when its model calls
    // close behind it.
    item_.pathCount = depth_;
    item_.argumentCount = 0;
    item_.kind = ' ';
    item_.pattern.Blank();
    item_.derivative = 0;
    more_ = 0;
    // Patterns are tried before anything is read, since their parentheses and commas are part of
    // the text to match and must not be split.
    if (PatternTaken()) return true;
    bool complete = false;  // the item has been taken; only a "'" or delimiters may follow
    for (;;) {
      int delimiter = kEnd;
      std::string name = reader_.Next(delimiter);
      errorText_ = name;
      // A name ending in "." before "(" is a matrix element. MatrixElement replaces both the name
      // and the delimiter, so the element then passes through the code for a bare name below and
      // not through the branch for "(".
      if (!complete && delimiter == kOpen && !name.empty() && name.back() == '.') {
        if (!MatrixElement(name, delimiter)) return false;
      }
      if (delimiter == kOpen) {
        if (complete) return Fail(name.find('!') != std::string::npos ? kDisplayMark : kFormat);
        if (name.empty()) return Fail(kMissingName);
        char kind = KindOf(name);
        if (kind != ' ') {
          if (!Arguments(kind)) return false;
          complete = true;
          // The arguments are stored, but a derivative mark, closing parentheses of model calls
          // and the comma are still to be read, so the loop goes on.
          continue;
        }
        // A model call: the item continues inside it.
        if (depth_ >= kPathNames) return Fail(kTooDeep);
        item_.pathNames(depth_) = name;
        ++depth_;
        item_.pathCount = depth_;
        continue;
      }
      if (complete) {
        // After V(1) the mark of V(1)' arrives as a word of its own, whereas for a bare name such
        // as X' it is the last character of the name and is cut off in the branch below.
        if (name == "'") {
          item_.derivative = 1;
        } else if (!name.empty()) {
          return Fail(name.find('!') != std::string::npos ? kDisplayMark : kFormat);
        }
      } else {
        if (!name.empty() && name.back() == '\'') {
          item_.derivative = 1;
          name.pop_back();
        }
        // A lone "'" also ends here, since nothing is left once the mark has been removed.
        if (name.empty()) return Fail(delimiter == kClose ? kUnbalanced : kMissingData);
        TakeName(name);
        complete = true;
      }
      if (delimiter == kClose) {
        // Depth 1 means that no model call is open, so there is nothing for this parenthesis to
        // close.
        if (depth_ < 2) return Fail(kUnbalanced);
        --depth_;
        continue;
      }
      more_ = delimiter == kComma ? 1 : 0;
      // An item with a "!" may end the statement but may not be followed by another item.
      if (more_ == 1 && reader_.bang) return Fail(kDisplayMark);
      return true;
    }
  }

  // A "*" that is not part of a group makes the rest of the statement one pattern.
  bool PatternTaken() {
    // Nothing is left to read, so there is no pattern either; the item loop then reports the
    // missing data.
    if (pos_ < 1 || pos_ > last_) return false;
    std::string rest;
    // Blanks are dropped before the tests, so a group or pattern written with spaces is recognised
    // too.
    for (int p = pos_; p <= last_; ++p)
      if (TextAt(text_, p) != ' ') rest += TextAt(text_, p);
    if (rest.find('*') == std::string::npos) return false;
    // One group anywhere in the rest sends the whole rest to the item-by-item reading, even when a
    // free pattern follows it.
    for (const char* group : {"V*ALL", "I*ALL", "%*ALL", "T*ALL", "Q*ALL", "SYSVAR*ALL", "BRANCH*ALL", "CONNEX*ALL"})
      if (Contains(rest, group)) return false;
    item_.pattern = rest;
    // Moving past the last position marks the statement as used up; "more" is still 0, so a
    // pattern is the last item of its statement.
    pos_ = last_ + 1;
    return true;
  }

  // Only an exact match makes a kind. Any other name before "(" is taken as a model call, which is
  // why names with "%" get their kind in TakeName, where no parenthesis is involved.
  static char KindOf(const std::string& name) {
    if (name == "V" || name == "I" || name == "T" || name == "Q") return name[0];
    if (name == "BRANCH") return 'B';
    if (name == "MUTUAL") return 'M';
    if (name == "CONNEX") return 'C';
    return ' ';
  }

  // The arguments of V(...) and its kind up to ")".
  bool Arguments(char kind) {
    item_.kind = kind;
    for (;;) {
      int delimiter = kEnd;
      std::string argument = reader_.Next(delimiter);
      errorText_ = argument;
      if (delimiter == kOpen) return Fail(kParenthesisInArguments);
      // An empty argument means V(1,,2) or V() when a delimiter follows, but a missing ")" when
      // the text has ended.
      if (argument.empty()) return Fail(delimiter == kEnd ? kUnbalanced : kDoubleDelimiter);
      // Tested before the count is raised, so the index never passes the end of the argument
      // table.
      if (item_.argumentCount >= kItemArguments) return Fail(kTooManyArguments);
      item_.arguments(++item_.argumentCount) = argument;
      if (delimiter == kClose) return true;
      if (delimiter == kEnd) return Fail(kUnbalanced);
    }
  }

  // The name must not be empty, as its first character is read at once; Decode has refused empty
  // names before the call.
  void TakeName(const std::string& name) {
    item_.argumentCount = 1;
    if (name[0] == '%' && name.size() > 1 && name[1] == '*') {
      // A "%*" group keeps its "%" and has no argument of its own.
      item_.arguments(1) = name;
      // The group text stays in arguments(1) although the count is 0, because OUTCOD compares that
      // argument with its group table. The kind also stays blank.
      item_.argumentCount = 0;
    } else if (name[0] == '%') {
      item_.kind = '%';
      // The "%" moves into the kind, so %X is stored as kind "%" with the argument X and is looked
      // up without its sign.
      item_.arguments(1) = name.substr(1);
    } else {
      item_.arguments(1) = name;
    }
  }

  // name + "(" row "," column ")": the row ends at ",", the column at ")", nothing after it.
  bool MatrixElement(std::string& name, int& delimiter) {
    // The element is put together again as one word: from "M." the words 2 and 3 give M.(2,3),
    // which OUTCOD takes apart when it knows the matrices. A word directly behind the ")", a
    // derivative mark included, is refused.
    int d = kEnd;
    std::string row = reader_.Next(d);
    if (d != kComma || row.empty()) return Fail(kMatrixElement);
    std::string column = reader_.Next(d);
    if (d != kClose || column.empty()) return Fail(kMatrixElement);
    std::string after = reader_.Next(d);
    if (!after.empty() || d == kOpen) return Fail(kMatrixElement);
    name += "(" + row + "," + column + ")";
    // The delimiter behind the element replaces the "(" that started it, so Decode goes on as
    // after any bare name.
    delimiter = d;
    return true;
  }

  ItemReader reader_;
  std::string_view text_;
  int& pos_;
  int last_;
  // One more than the number of model calls now open, counted from 1; it outlives the item.
  int& depth_;
  int& more_;
  OutputItem& item_;
  std::string errorText_;  // the item last read, the error's context
  int error_ = 0;
};

// Marks the components that stand for values returned by a procedure. They follow the calling
// component directly: if component 5 calls a procedure that returns two of its arguments, entries
// 6 and 7 become 1 and 2 and the scan resumes at 8. All other entries stay 0.
void BuildSubOutputs(SubOutputTable& subOutputs) {
  subOutputs.Fill(0);
  int count = ComponentCount();
  int c = 1;
  // The last component has no followers to mark, so the scan stops before it; its entry is 0 from
  // the Fill.
  while (c < count && SubOutputTable::InRange(c)) {
    subOutputs(c) = 0;
    const ComponentRecord record = ComponentRecordAt(std::abs(ComponentEntry(c)));
    std::string name = SlotText(std::abs(record.NameSlot()));
    int next = c + 1;
    if (!StartsWith(name, "P##") && !StartsWith(name, "PP#")) {
      int f = record.FunctionNumber();
      int k = record.ArgumentCount();
      // A function number outside the table of heads gives head 0, and the component then counts
      // as having no sub-outputs.
      int head = Table1<int, kFunctionHeads>::InRange(f) ? KFADR(f) : 0;
      int number = 0;
      // The arguments that the procedure returns are sub-outputs, one each.
      const FunctionHead procedure(WordStore::Quiet(KF), head);
      if (head > 0)
        for (int j = 1; j <= k; ++j)
          if (procedure.Returns(j) && SubOutputTable::InRange(next)) subOutputs(next++) = ++number;
    }
    c = next;
  }
}

// The register of the reserved name, 0 when absent.
int RegisterOf(const char* name) {
  // Register numbers start at 1 for the first slot of range 5, hence the + 1; this leaves 0 free
  // to mean "absent".
  int top = RUNCOM.rangeTop(5), slot = 0;
  if (SYMSRC(name, RUNCOM.rangeStart(5), top, slot, kForward, kSearch) != 1) return 0;
  return slot - RUNCOM.rangeStart(5) + 1;
}

// A current source whose type word carries no flag is marked once it is named as an output.
void MarkNamedComponent(int c) {
  int r = std::abs(ComponentEntry(c));
  // The range is checked first because this record is written through KK itself and not through
  // the quiet view used for reading.
  if (!Table1<int, NWWCOD>::InRange(r)) return;
  const ComponentRecord record(KK, r);
  // Only the unmarked value passes the test, so naming the same source again does not flip the
  // sign back.
  if (record.TypeWord() == kTypeJ) record.TypeWord() = -kTypeJ;
}

// Codes one parsed item. Decode finds the path, resolves a matrix element and picks the output
// type; a method for that type then does the lookup and leaves its result in component_, register_
// or the record, from which Finish completes the record.
class OutputCoder {
 public:
  OutputCoder(SubOutputTable& subOutputs, OutputCodeRecord& record, OutputItem& item)
      : subOutputs_(subOutputs), record_(record), item_(item) {}

  void Run(int& callCount) {
    // The message takes its context from CONTXT, where ShowName has written the item, model calls
    // included.
    if (!Decode(callCount)) ERRMSG(error_, kOutcodMessages[error_], ContextObject());
  }

 private:
  // OUTCOD's errors by local index; kOutcodMessages gives their message numbers.
  enum Error {
    kUnknownPath = 1,     // 368
    kArgumentNotAllowed,  // 381: a bare name with arguments
    kUnusedPath,          // 382: no longer raised, its index kept
    kNotAvailable,        // 383
    kTooManyArguments,    // 220
    kUndefinedVariable,   // 372
    kArgumentCount,       // 349
    kNoCurrent,           // 437: a current of a mutual inductance
    kUnknownComponent,    // 370
    kUnknownNodes,        // 372: a CONNEX node
    kBranchArguments,     // 220
    kNotBranch,           // 438
    kUnknownBranch,       // 440
    kNotPortMode,         // 443
    kOnePort,             // 444
    kAcMode,              // 138
    kNotMutual,           // 463
    kMatrixIndexes,       // 494
    kColumnOutside,       // 267
    kRowOutside           // 268
  };
  static constexpr int kOutcodMessages[kRowOutside + 1] = {0,   368, 381, 382, 383, 220, 372, 349, 437, 370, 372,
                                                           220, 438, 440, 443, 444, 138, 463, 494, 267, 268};

  bool Fail(Error error) {
    error_ = error;
    return false;
  }

  bool Decode(int& callCount) {
    record_.Fill(0);
    ++callCount;
    // The table depends on the component list alone, so it is built once and reused by later calls
    // with a higher count.
    if (callCount == 1) BuildSubOutputs(subOutputs_);
    int path = 0;
    bool pathError = false;
    // pathCount is one more than the number of model calls, so a count of 1 means a name of the
    // description itself and needs no path search.
    if (item_.pathCount > 1) {
      std::vector<FixedText<32>> names;
      for (int i = 1; i < item_.pathCount && i <= kPathNames; ++i) names.push_back(item_.pathNames(i));
      FNDNAM(item_.pathCount, path, names);
      // The error waits until ShowName has written the item into the context; path 0 stands in
      // meanwhile.
      pathError = path < 0;
      if (pathError) path = 0;
    }
    path_ = path;
    // This comes before ShowName and the lookups because it replaces M.(r,c) by the element's
    // stored name, which they then treat like any other.
    if (!MatrixStep()) return false;
    ShowName();
    if (pathError) return Fail(kUnknownPath);

    int type = kOutComponent;
    std::size_t letter = kKindLetters.find(item_.kind);
    if (item_.kind != ' ' && letter != std::string_view::npos) type = static_cast<int>(letter) + 1;
    if (item_.kind == 'M') type = kOutBranch;
    std::string first(item_.arguments(1).Trimmed());
    // Lets this group reach the table below, which is searched for the component type alone.
    if (first == "%*ALL") type = kOutComponent;
    if (type == kOutComponent) {
      // Eight characters are compared, so SYSVAR*ALL is recognised by SYSVAR*A, while the short
      // groups need the blanks that fill their argument.
      std::string_view key = item_.arguments(1).View().substr(0, 8);
      for (int i = 1; i <= 8; ++i) {
        if (key != kWildcardTable[i - 1]) continue;
        record_(kRecordPath) = path_;
        if (i == kConnexEntry) {
          record_(kRecordType) = kOutConnex;
          COLIST(record_, path_);
        } else {
          record_(kRecordType) = kOutGroup + i;
        }
        // Groups leave here without Finish, so its mode checks and its default item count are not
        // applied to them.
        return true;
      }
    }
    bool coded = true;
    if (type == kOutComponent) {
      // A mutual inductance or a register is coded by its bare name alone.
      coded = BareName(type);
      if (coded && type == kOutComponent) coded = SystemVariable(type);
    } else if (type <= kOutQ) {
      coded = SystemVariable(type);
    } else if (type == kOutConnex) {
      coded = Connex();
    } else {
      coded = Branch();
    }
    return coded && Finish(type);
  }

  // Matrix elements M.(r,c) become the name of the element.
  bool MatrixStep() {
    std::string text(item_.arguments(1).Trimmed());
    std::size_t dot = text.find(".(");
    // Without matrices or without ".(" the argument is an ordinary name and goes on unchanged.
    if (OutputMatrixCount() == 0 || dot == std::string::npos) return true;
    std::size_t comma = text.find(',', dot);
    std::size_t close = text.find(')', dot);
    if (comma == std::string::npos || close == std::string::npos || close < comma) return Fail(kMatrixIndexes);
    int row = 0, column = 0;
    double real = 0;
    float shortReal = 0;
    std::string rowText = text.substr(dot + 2, comma - dot - 2);
    std::string columnText = text.substr(comma + 1, close - comma - 1);
    if (NUMVAL(rowText, static_cast<int>(rowText.size()), real, shortReal, row) != kIntegerNumber)
      return Fail(kMatrixIndexes);
    if (NUMVAL(columnText, static_cast<int>(columnText.size()), real, shortReal, column) != kIntegerNumber)
      return Fail(kMatrixIndexes);
    // Cut to the longest name a slot can hold before it is compared with the matrix names.
    std::string name = text.substr(0, std::min<std::size_t>(dot, kSlotNameMax));
    int wanted = item_.kind == '%' ? 1 : 10;
    OutputMatrix found;
    bool any = false;
    // The first pass looks for kind 1 when the item has a "%" and for kind 10 otherwise; if that
    // finds nothing, the second pass accepts a matrix of kind 0 for either.
    for (int pass = 0; pass < 2 && !any; ++pass) {
      for (int k = 1; k <= OutputMatrixCount() && !any; ++k) {
        OutputMatrix m;
        if (!OutputMatrixAt(k, m)) continue;
        if (m.path == path_ && m.kind == wanted && m.name.Trimmed() == name) {
          found = m;
          any = true;
        }
      }
      wanted = 0;
    }
    // No matrix of this name on this path is not an error yet; the text stays as written and the
    // later lookups decide.
    if (!any) return true;
    if (row < 1 || row > found.rows) return Fail(kRowOutside);
    if (column < 1 || column > found.columns) return Fail(kColumnOutside);
    // Elements are numbered row by row from 1: in a matrix of 3 columns, element (2,3) has the
    // number 1 * 3 + 3 = 6.
    int e = (row - 1) * found.columns + column;
    int slot;
    // For the two copy kinds the base is a component, and the element's name comes from its
    // record. Otherwise the base is a register code: register r has slot start + r - 1 and element
    // e lies e - 1 further, which gives the - 2.
    if (found.kind == kMatrixInternalCopy || found.kind == kMatrixPlainCopy)
      slot = std::abs(ComponentRecordAt(std::abs(ComponentEntry(found.base + e - 1))).NameSlot());
    else
      slot = RUNCOM.rangeStart(5) + RegisterOfCode(found.base) + e - 2;
    item_.arguments(1) = SlotText(slot);
    return true;
  }

  void ShowName() {
    std::string name;
    for (int i = 1; i < item_.pathCount && i <= kPathNames; ++i) name += std::string(item_.pathNames(i).Trimmed()) + "(";
    std::string arguments;
    // At least one argument is shown, because a "%*" group has a count of 0 but keeps its text in
    // the first argument.
    for (int i = 1; i <= std::max(item_.argumentCount, 1) && i <= kItemArguments; ++i) {
      if (i > 1) arguments += ",";
      arguments += std::string(item_.arguments(i).Trimmed());
    }
    switch (item_.kind) {
      case 'B': name += "BRANCH(" + arguments + ")"; break;
      case 'M': name += "MUTUAL(" + arguments + ")"; break;
      case 'C': name += "CONNEX(" + arguments + ")"; break;
      case '%': name += "%" + arguments; break;
      case ' ': name += arguments; break;
      default: name += std::string(1, item_.kind) + "(" + arguments + ")"; break;
    }
    for (int i = 1; i < item_.pathCount && i <= kPathNames; ++i) name += ")";
    // The field is blanked first so that the end of a longer, earlier text cannot show behind this
    // one; 73 characters fit in positions 8 to 80.
    for (int c = 8; c <= 80; ++c) CONTXT(c) = ' ';
    for (std::size_t i = 0; i < name.size() && i < 73; ++i) CONTXT(8 + static_cast<int>(i)) = name[i];
  }

  // A bare name: a mutual inductance, a component of type 10 or a named register.
  bool BareName(int& type) {
    if (item_.argumentCount > 1) return Fail(kArgumentNotAllowed);
    int slot = 0, index = 0;
    NAMPOS(item_.arguments(1).View(), slot, path_, index);
    if (index > 0) {
      int word = ComponentRecordAt(std::abs(ComponentEntry(index))).Kind();
      // The changed type tells Decode that the name is settled, so the system variable lookup is
      // skipped.
      if (word == kTypeM) {
        type = kOutBranch;
        component_ = index;
        record_(kRecordFirst) = slot;
        return true;
      }
      // The type is left alone here, and Decode therefore goes on to SystemVariable. Components of
      // other kinds are not outputs by bare name and fall through to the register search.
      if (word == kTypeAssignment) return true;
    }
    int top = RUNCOM.rangeTop(5), position = 0;
    if (SYMSRC(item_.arguments(1).View(), RUNCOM.rangeStart(5), top, position, kForward, kSearch) != 1)
      return Fail(kNotAvailable);
    register_ = position - RUNCOM.rangeStart(5) + 1;
    type = kOutRegister;
    // Registers are not tied to a model path, so a path written around the name is dropped from
    // the record.
    path_ = 0;
    record_(kRecordFirst) = position;
    int y11 = RegisterOf("Y11");
    if (RUNCOM.NAC != 0 && y11 > 0) {
      int ports = RUNCOM.IPPORT(1);
      // With NAC set, the thirteen registers from Y11 on need ports: with none all of them are
      // refused, and with one port only Y11 itself is allowed.
      if (ports == 0 && register_ >= y11 && register_ <= y11 + 12) return Fail(kNotPortMode);
      if (ports == 1 && register_ > y11 && register_ <= y11 + 12) return Fail(kOnePort);
    }
    return true;
  }

  bool SystemVariable(int& type) {
    // The two-element arrays below rely on this limit.
    if (item_.argumentCount > 2) return Fail(kTooManyArguments);
    int n = std::max(item_.argumentCount, 1);
    int slots[2] = {0, 0}, groups[2] = {0, 0};
    NAMTYP(n, std::span<const FixedText<80>>(&item_.arguments(1), static_cast<std::size_t>(n)), slots, type, path_,
           groups);
    // A negative group means that the name is no system variable; only then does the search go on
    // to the components.
    if (groups[0] >= 0) {
      record_(kRecordFirst) = slots[0];
      record_(kRecordSecond) = n > 1 ? slots[1] : 0;
      record_(kRecordCode) = groups[0];
      record_(kRecordSecondCode) = n > 1 ? groups[1] : 0;
      return true;
    }
    if (type != kOutCurrent && type != kOutQ && type != kOutComponent) return Fail(kUndefinedVariable);
    if (type != kOutComponent && item_.argumentCount != 1) return Fail(kArgumentCount);
    int slot = 0, index = 0;
    NAMPOS(item_.arguments(1).View(), slot, path_, index);
    if (index == 0) return Fail(kUnknownComponent);
    // The first letter of the name decides that the component is a mutual inductance.
    if ((type == kOutCurrent || type == kOutQ) && item_.arguments(1)(1) == 'M') return Fail(kNoCurrent);
    // The sign tells a current or charge taken from its component apart from one that is a system
    // variable; BRNAME uses the same negative kinds in Currents.
    type = -type;
    component_ = index;
    record_(kRecordFirst) = slot;
    return true;
  }

  bool Connex() {
    int n = item_.argumentCount;
    // At least one element is kept so that groups[0] can be read even with no arguments.
    std::vector<int> slots(static_cast<std::size_t>(std::max(n, 1)), 0), groups(slots.size(), 0);
    NAMTYP(n, std::span<const FixedText<80>>(&item_.arguments(1), static_cast<std::size_t>(std::max(n, 0))), slots,
           kOutVoltage, path_, groups);
    if (groups[0] < 0) return Fail(kUnknownNodes);
    for (int j = 0; j < n; ++j) record_(kRecordCode + 1 + j) = groups[static_cast<std::size_t>(j)];
    record_(kRecordCode) = n;
    // The count word covers the number of nodes and their codes: three nodes give 3 in
    // kRecordCode, three codes behind it and 4 here. As component_ and register_ stay 0, Finish
    // does not overwrite these words.
    record_(1) = n + 1;
    return true;
  }

  bool Branch() {
    if (item_.argumentCount > 1) return Fail(kBranchArguments);
    int slot = 0, index = 0;
    NAMPOS(item_.arguments(1).View(), slot, path_, index);
    if (index == 0) return Fail(kUnknownBranch);
    // BRANCH and MUTUAL share one output type, so the first letter of the name is checked against
    // the word that was written.
    bool mutual = item_.arguments(1)(1) == 'M';
    if (mutual && item_.kind != 'M') return Fail(kNotBranch);
    if (!mutual && item_.kind == 'M') {
      std::string shown(CONTXT.View().substr(7));
      std::size_t at = shown.find("BRANCH");
      if (at != std::string::npos) shown.replace(at, 6, "MUTUAL");
      for (std::size_t i = 0; i < shown.size() && i < 73; ++i) CONTXT(8 + static_cast<int>(i)) = shown[i];
      return Fail(kNotMutual);
    }
    component_ = index;
    record_(kRecordFirst) = slot;
    return true;
  }

  bool Finish(int type) {
    record_(kRecordType) = type;
    if (component_ > 0) {
      record_(kRecordCode) = component_;
      MarkNamedComponent(component_);
    }
    if (register_ > 0) record_(kRecordCode) = RegisterCode(register_);
    int ports = RUNCOM.IPPORT(1);
    if (ports > 0 || RUNCOM.NAC != 0) {
      int y11 = RegisterOf("Y11");
      // BareName has already refused the registers up to Y11 + 12 in this mode, so this check adds
      // those up to Y11 + 15.
      if (ports == 0 && type == kOutRegister && y11 > 0 && register_ >= y11 && register_ <= y11 + 15)
        return Fail(kAcMode);
      // With ports, only component and register outputs are accepted.
      if (ports > 0 && type != kOutComponent && type != kOutRegister) return Fail(kAcMode);
    }
    // The sub-output number, 0 for an ordinary component, takes the place of a second node's code,
    // which a component output does not have.
    if (component_ > 0 && type != kOutRegister) record_(kRecordSecondCode) = subOutputs_(component_);
    record_(kRecordPath) = path_;
    // Connex has set its own count; other records carry three item words.
    if (record_(1) == 0) record_(1) = 3;
    return true;
  }

  SubOutputTable& subOutputs_;
  OutputCodeRecord& record_;
  OutputItem& item_;
  int path_ = 0;
  // Position in the component list, 0 when the item was not resolved to a component.
  int component_ = 0;
  // Register number from 1, 0 when the item is no register.
  int register_ = 0;
  int error_ = 0;
};

// The built names of the candidates of one kind, with their rows.
class Candidates {
 public:
  // The capacity is held to the rows the table really has. The pattern is only viewed, so its text
  // has to outlive this object.
  Candidates(MatchTable& match, int capacity, std::string_view pattern)
      : match_(match), capacity_(std::min(capacity, kMatchRows)), pattern_(pattern) {
    int overflow = 0;
    PATITM(pattern_, segments_, overflow);
  }

  // The word at IPSYS holds the number of groups, and pointers follow it. Each group is a run of
  // word pairs, the coded kind and path and then the name slot: pointers 60 and 64 give pairs at
  // 60 and 62.
  void SystemVariables(int kind) {
    int ip = RUNCOM.IPSYS;
    if (ip <= 0) return;
    int g = SafeList(ip);
    // The list knows three kinds of names, so T (4) shares the names of V (1), Q (5) shares those
    // of I (2), and "%" (3) is stored as 0.
    int wanted = kind % 3;
    static constexpr char kLetters[] = "VI%TQ";
    // Two-node voltages are built only when the pattern has a comma, as no other pattern text asks
    // for them and the number of pairs grows with the square of the nodes.
    bool pairs = kind == 1 && pattern_.find(',') != std::string_view::npos;
    for (int v = 1; v <= g && !Full(); ++v) {
      for (int e = SafeList(ip + 1 + v); e + 1 < SafeList(ip + 2 + v) && !Full(); e += 2) {
        int word = SafeList(e);
        if (NameKind(word) != wanted) continue;
        int path = NamePath(word);
        std::string name = SlotText(SafeList(e + 1));
        if (pairs) {
          NodePairs(v, e, path, name);
          continue;
        }
        std::string form;
        if (kind == 3) {
          if (StartsWith(name, "__")) continue;
          form = "%" + name;
        } else {
          form = std::string(1, kLetters[kind - 1]) + "(" + name + ")";
        }
        // A row holds type, path, first and second name slot, then the two codes, in the order in
        // which AINREC copies it.
        Offer(BuiltName(path, form), {kind, path, SafeList(e + 1), 0, v, 0});
      }
    }
  }

  void Branches() {
    for (int c = 1; c <= ComponentCount() && !Full(); ++c) {
      int r = ComponentEntry(c);
      // Negative entries are components that the output coder skips, so they are not offered
      // either.
      if (r < 0) continue;
      const ComponentRecord record = ComponentRecordAt(r);
      int type = record.Kind();
      if (type < kTypeR || type > kTypeReciprocalG) continue;
      std::string name = SlotText(std::abs(record.NameSlot()));
      // Names with "#" and the port conductances G_P_ are made by the compiler, not written in the
      // description.
      if (Contains(name, "#") || Contains(name, "G_P_")) continue;
      std::string form = (type == kTypeM ? "MUTUAL(" : "BRANCH(") + name + ")";
      Offer(BuiltName(record.Path(), form), {kOutBranch, record.Path(), std::abs(record.NameSlot()), 0, c, 0});
    }
  }

  void Registers(int firstSlot, int lastSlot) {
    for (int s = firstSlot; s <= lastSlot && !Full(); ++s) {
      std::string name = SlotText(s);
      if (name.empty() || Contains(name, "#") || StartsWith(name, "__")) continue;
      int reg = s - RUNCOM.rangeStart(5) + 1;
      Offer(name, {kOutRegister, 0, s, 0, RegisterCode(reg), 0});
    }
  }

  void ValueComponents() {
    for (int c = 1; c <= ComponentCount() && !Full(); ++c) {
      int r = ComponentEntry(c);
      if (r < 0 || ComponentRecordAt(r).Kind() != kTypeAssignment) continue;
      const ComponentRecord record = ComponentRecordAt(r);
      std::string name = SlotText(std::abs(record.NameSlot()));
      if (StartsWith(name, "__")) continue;
      // The row gets type 10 because a 0 in the type word ends the table; AINREC turns it back
      // into 0.
      Offer(BuiltName(record.Path(), name), {10, record.Path(), std::abs(record.NameSlot()), 0, c, 0});
    }
  }

  void MatrixElements() {
    for (int k = 1; k <= OutputMatrixCount() && !Full(); ++k) {
      OutputMatrix m;
      if (!OutputMatrixAt(k, m)) continue;
      std::string prefix =
          (m.kind == kMatrixInternalCopy || m.kind == kMatrixInternal ? "%" : "") + std::string(m.name.Trimmed()) + ".(";
      for (int row = 1; row <= m.rows && !Full(); ++row)
        for (int column = 1; column <= m.columns && !Full(); ++column) {
          // The same row-by-row numbering as in MatrixStep: with 4 columns, element (2,3) is
          // number 7 and lies at base + 6.
          int e = (row - 1) * m.columns + column;
          int q = m.base + e - 1;
          std::string form = prefix + std::to_string(row) + "," + std::to_string(column) + ")";
          // The base tells where the elements live: below the registers it is a place in the
          // component list, otherwise a register code. Internal matrices in the component list are
          // coded by the element's first connection and not by its component number.
          if (IsBelowRegisters(m.base)) {
            const ComponentRecord record = ComponentRecordAt(std::abs(ComponentEntry(q)));
            int slot = std::abs(record.NameSlot());
            if (m.kind == kMatrixInternalCopy || m.kind == kMatrixInternal)
              Offer(BuiltName(m.path, form), {kOutPercent, m.path, slot, 0, record.Connection(1), 0});
            else
              Offer(BuiltName(m.path, form), {10, m.path, slot, 0, q, 0});
          } else if (IsRegisterCode(m.base)) {
            Offer(BuiltName(m.path, form),
                  {kOutRegister, m.path, RUNCOM.rangeStart(5) + RegisterOfCode(q) - 1, 0, q, 0});
          }
        }
    }
  }

  // The negative kind goes into the row unchanged, as SystemVariable does for a single item of
  // this sort.
  void Currents(int kind) {
    const char* letter = kind == -kOutCurrent ? "I(" : "Q(";
    for (int c = 1; c <= ComponentCount() && !Full(); ++c) {
      int r = ComponentEntry(c);
      if (r < 0) continue;
      const ComponentRecord record = ComponentRecordAt(r);
      int type = record.Kind();
      // A branch with a current variable of its own is named by that variable instead.
      if (type < kTypeR || type > kTypeReciprocalG || record.Connection(3) > 0) continue;
      std::string name = SlotText(std::abs(record.NameSlot()));
      Offer(BuiltName(record.Path(), letter + name + ")"), {kind, record.Path(), std::abs(record.NameSlot()), 0, c, 0});
    }
  }

  void End() {
    // AINREC stops at this zero. A table filled to its capacity has no end mark, so its reader
    // depends on the row limit instead.
    if (rows_ < capacity_) match_.row(1, rows_ + 1) = 0;
  }

 private:
  bool Full() const { return rows_ >= capacity_; }

  // Pairs the name with every name of the other groups on the same path. SystemVariables calls
  // this for each group in turn, so both V(1,2) and V(2,1) are offered.
  void NodePairs(int a, int entryA, int path, const std::string& nameA) {
    int ip = RUNCOM.IPSYS;
    int g = SafeList(ip);
    for (int b = 1; b <= g && !Full(); ++b) {
      if (b == a) continue;
      for (int e = SafeList(ip + 1 + b); e + 1 < SafeList(ip + 2 + b) && !Full(); e += 2) {
        int word = SafeList(e);
        if (NameKind(word) != 1 || NamePath(word) != path) continue;
        std::string form = "V(" + nameA + "," + SlotText(SafeList(e + 1)) + ")";
        Offer(BuiltName(path, form), {kOutVoltage, path, SafeList(entryA + 1), SafeList(e + 1), a, b});
      }
    }
  }

  void Offer(const std::string& name, std::array<int, 6> row) {
    // The row count grows only for a match, so rows are filled without gaps.
    if (Full() || !PATMAT(pattern_, name, segments_)) return;
    ++rows_;
    for (int w = 1; w <= 6; ++w) match_.row(w, rows_) = row[static_cast<std::size_t>(w - 1)];
  }

  MatchTable& match_;
  int capacity_;
  std::string_view pattern_;
  PatternSegments segments_;
  int rows_ = 0;
};

// AppendOutputRecord's error by local index, reported for the routine that appends.
enum AppendRecordError { kListStoreFull = 1 };  // 213: no room in the list store for the record
constexpr int kListStoreFullMessage = 213;

}  // namespace

// For A(V(1),I(R1)) the first call opens A, returns V(1) with depth 2 and sets "more" to 1. The
// second call starts inside A, returns I(R1), meets the last ")" and brings depth back to 1 with
// "more" at 0.
void NEXTOU(std::string_view text, int& pos, int last, int& depth, int& more, OutputItem& item) {
  TraceScope trace("NEXTOU");
  NextItem next(text, pos, last, depth, more, item);
  next.Run();
}

void OUTCOD(SubOutputTable& subOutputs, int& callCount, OutputCodeRecord& record, OutputItem& item) {
  TraceScope trace("OUTCOD");
  OutputCoder coder(subOutputs, record, item);
  coder.Run(callCount);
}

bool AppendOutputRecord(int listHead, int& recordCount, const OutputCodeRecord& record) {
  // The clamp keeps the five leading words plus the items inside the record; the usual count of 3
  // hands over 8 words.
  int items = std::clamp(record(1), 0, kOutputRecordWords - 5);
  // The room is checked before ITMOUT writes. On false the error has been reported, and the caller
  // should append no more.
  if (ListStore.count + 4 + items > kListStoreWords) {
    ERRMSG(kListStoreFull, kListStoreFullMessage, " ");
    return false;
  }
  ITMOUT(ListStore.count, listHead, recordCount, ListStore.word,
         std::span<const int>(record.Data(), static_cast<std::size_t>(5 + items)).subspan(0));
  return true;
}

void WLDOUT(std::string_view pattern, MatchTable& match, OutputCodeRecord& record, int listHead, int& recordCount) {
  TraceScope trace("WLDOUT");
  bool windows = RUNCOM.IECHO != 0;
  if (windows) {
    char text[256];
    Windows().FormatEchoMessage(0, 5, "", text);
    Windows().SetEchoCounter(1, 50, text);
  }
  // The counter runs on across expansions, so the echo pane keeps counting up.
  static int expansions = 0;
  record.Fill(0);
  // Set once for the whole expansion, since AINREC fills the type word and the words behind it but
  // not this count.
  record(1) = 3;
  // Skips the reserved register names at the head of the range, so a pattern such as * brings only
  // the names behind them.
  const int firstRegister = RUNCOM.rangeStart(5) + RUNCOM.reservedNameCount;
  bool going = true;
  // Kind 6 covers the five kinds of system variables; -2 and -5 are currents and charges of
  // branches without a variable of their own. BRNAME has no candidates for 8 and returns an empty
  // table.
  for (int kind : {6, 7, 8, 9, 10, 11, -2, -5}) {
    // The table is refilled for each kind, so the row limit applies to one kind at a time.
    BRNAME(match, kMatchRows, firstRegister, RUNCOM.rangeTop(5), kind, pattern);
    for (int i = 1; going && AINREC(match, i, record); ++i) {
      going = AppendOutputRecord(listHead, recordCount, record);
      if (going && windows) {
        int aborted = 0;
        // A request to stop is polled after each record, but only when the echo is on; the records
        // appended so far stay in the list.
        going = !REQSTP(++expansions, aborted) && aborted == 0 && RUNCOM.KSTAT > 0;
      }
    }
    if (!going) break;
  }
  if (windows) Windows().SetEchoCounter(0, 0, "");
}

void BRNAME(MatchTable& match, int capacity, int firstRegisterSlot, int lastRegisterSlot, int kind,
            std::string_view pattern) {
  // A kind that none of the branches below handles leaves no rows, and End then marks the table as
  // empty.
  Candidates candidates(match, capacity, pattern);
  if (kind >= 1 && kind <= 5) {
    candidates.SystemVariables(kind);
  } else if (kind == 6) {
    for (int k = 1; k <= 5; ++k) candidates.SystemVariables(k);
  } else if (kind == 7) {
    candidates.Branches();
  } else if (kind == 9) {
    // The predefined registers and the end mark "@0" are no outputs of the description.
    int first = firstRegisterSlot;
    while (first <= lastRegisterSlot && SlotText(first) == "@0") ++first;
    candidates.Registers(first, lastRegisterSlot);
  } else if (kind == 10) {
    candidates.ValueComponents();
  } else if (kind == 11) {
    candidates.MatrixElements();
  } else if (kind == -kOutCurrent || kind == -kOutQ) {
    candidates.Currents(kind);
  }
  candidates.End();
}

void PATITM(std::string_view pattern, PatternSegments& segments, int& overflow) {
  overflow = 0;
  segments.first.Fill(0);
  segments.last.Fill(0);
  int n = LastNonBlank(pattern);
  int count = 0, start = 1;
  // The step to n + 1 closes the last segment as if a star stood there. For V(*1) the segments are
  // 1 to 2 and 4 to 5. A leading star gives the empty segment 1 to 0, which differs from the 0 and
  // 0 of an unused entry.
  for (int p = 1; p <= n + 1; ++p) {
    if (p <= n && TextAt(pattern, p) != '*') continue;
    if (count == kPatternSegments) {
      overflow = 1;
      break;
    }
    ++count;
    segments.first(count) = start;
    segments.last(count) = p - 1;
    start = p + 1;
  }
}

bool PATMAT(std::string_view pattern, std::string_view name, const PatternSegments& segments) {
  int n = LastNonBlank(pattern);
  // A pattern of one to ten stars and nothing else accepts any name without looking at the
  // segments.
  bool stars = n > 0 && n <= 10;
  for (int p = 1; p <= n && stars; ++p) stars = TextAt(pattern, p) == '*';
  if (stars) return true;
  // A working copy in which matched text is blanked. For V(*) and the name V(OUT), the segment V(
  // blanks the first two places, then ) blanks all six, and nothing is left over.
  std::string work(name.substr(0, static_cast<std::size_t>(LastNonBlank(name))));
  auto occursAt = [&work](const std::string& segment, std::size_t at) {
    return at + segment.size() <= work.size() && work.compare(at, segment.size(), segment) == 0;
  };
  for (int s = 1; s <= kPatternSegments; ++s) {
    int first = segments.first(s), last = segments.last(s);
    if (first == 0 && last == 0) break;
    if (first > last) continue;
    std::string segment(pattern.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1)));
    std::size_t at = work.find(segment);
    if (at == std::string::npos) return false;
    // A pattern that does not begin with a star ties its first segment to the start of the name.
    if (s == 1 && TextAt(pattern, 1) != '*' && at != 0) return false;
    while (occursAt(segment, at + 1)) work[at++] = ' ';
    std::size_t end = at + segment.size();
    // Blanks the name from its start, including the text a star stands for, so a later segment
    // without blanks can only be found behind this one.
    std::fill(work.begin(), work.begin() + static_cast<long>(end), ' ');
    while (occursAt(segment, end) && end + segment.size() <= static_cast<std::size_t>(n)) {
      std::fill(work.begin() + static_cast<long>(end), work.begin() + static_cast<long>(end + segment.size()), ' ');
      end += segment.size();
    }
  }
  // A closing star accepts whatever is left; otherwise any character still standing means that the
  // name goes on past the pattern.
  if (TextAt(pattern, n) == '*') return true;
  return work.find_first_not_of(' ') == std::string::npos;
}

bool AINREC(const MatchTable& match, int i, OutputCodeRecord& record) {
  // The row limit ends the reading of a completely filled table, which has no zero row.
  if (i < 1 || i > kMatchRows) return false;
  int type = match.row(1, i);
  if (type == 0) return false;
  record(kRecordType) = type == 10 ? 0 : type;
  for (int w = 2; w <= 6; ++w) record(kRecordType + w - 1) = match.row(w, i);
  return true;
}

bool ApplyTimeDerivative(OutputCodeRecord& record, const OutputItem& item) {
  if (item.derivative == 0) return true;
  const int type = record(kRecordType);
  // Only the types from voltage to Q can be differentiated, which rules out components, registers,
  // groups and the negative current types. Both codes are tested before either is changed, so a
  // false result leaves the record as it was.
  if (type < kOutVoltage || type > kOutQ || record(kRecordCode) > kDerivativeCodeOffset ||
      record(kRecordSecondCode) > kDerivativeCodeOffset)
    return false;
  // A code of 0 means that there is no second node and has to stay 0.
  for (int w : {kRecordCode, kRecordSecondCode})
    if (record(w) > 0) record(w) = TimeDerivativeCode(record(w));
  return true;
}

}  // namespace tirmex
