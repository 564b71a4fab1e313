#include "platform/dialect/dialect.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/dialect/values.h"
#include "src/base/error.h"
#include "src/base/locale.h"
#include "src/base/text.h"
#include "src/base/variant.h"
#include "src/schema/sql_text.h"

namespace arv::dialect {

namespace {

enum class Kind { kWord, kName, kNumber, kText, kOp };

struct Token {
  Kind kind;
  std::string text;  // a text literal's content, unquoted
  bool Is(Kind k, std::string_view t) const { return kind == k && base::EqualsIgnoreCase(text, t); }
};

using Tokens = std::vector<Token>;

class Failure {
 public:
  explicit Failure(std::string_view query) : query_(query) {}
  base::Error operator()(const std::string& why) const {
    return base::Error("Cannot translate query " + QuotedQuery(query_) + ": " + why);
  }

 private:
  std::string_view query_;
};

bool IsWordStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool IsWordChar(char c) {
  return IsWordStart(c) || std::isdigit(static_cast<unsigned char>(c));
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// {^2024-02-01} and {^2024-02-01 10:30[:00] [AM|PM]} as the stored text; {} is
// the empty date.
std::string DateLiteral(std::string_view body, const Failure& fail) {
  const std::string text = base::Trim(body);
  if (text.empty()) return {};
  const auto date = text[0] == '^' ? base::ParseYearFirst(std::string_view(text).substr(1),
                                                          base::YearFirstForm::kWritten)
                                   : std::nullopt;
  if (!date)
    throw fail(base::Quoted("{" + std::string(body) + "}", 40, '"') + " is not a date literal");
  return date->has_time ? StoredDateTime(date->value) : StoredDate(date->value);
}

Tokens Tokenize(std::string_view q, const Failure& fail) {
  Tokens out;
  std::size_t i = 0;
  const auto op = [&](std::string text, std::size_t length) {
    out.push_back({Kind::kOp, std::move(text)});
    i += length;
  };
  while (i < q.size()) {
    const char c = q[i];
    const char next = i + 1 < q.size() ? q[i + 1] : '\0';
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
    } else if (c == '\'' || c == '"' || c == '[') {
      // Quotes are doubled inside a quoted literal, as every value the
      // system puts in SQL text is.
      const char close = c == '[' ? ']' : c;
      std::string text;
      std::size_t j = i + 1;
      for (;; ++j) {
        if (j >= q.size()) throw fail("a text literal is not closed");
        if (q[j] == close) {
          if (close != ']' && j + 1 < q.size() && q[j + 1] == close) {
            text += close;
            ++j;
            continue;
          }
          break;
        }
        text += q[j];
      }
      out.push_back({Kind::kText, std::move(text)});
      i = j + 1;
    } else if (c == '{') {
      const std::size_t close = q.find('}', i);
      if (close == std::string_view::npos) throw fail("a date literal is not closed");
      out.push_back({Kind::kText, DateLiteral(q.substr(i + 1, close - i - 1), fail)});
      i = close + 1;
    } else if (IsDigit(c) || (c == '.' && IsDigit(next))) {
      std::size_t j = i;
      while (j < q.size() && IsDigit(q[j])) ++j;
      if (j + 1 < q.size() && q[j] == '.' && IsDigit(q[j + 1])) {
        ++j;
        while (j < q.size() && IsDigit(q[j])) ++j;
      } else if (j < q.size() && q[j] == '.' && j == i) {
        ++j;
        while (j < q.size() && IsDigit(q[j])) ++j;
      }
      if (j < q.size() && (q[j] == 'e' || q[j] == 'E')) {
        std::size_t k = j + 1;
        if (k < q.size() && (q[k] == '+' || q[k] == '-')) ++k;
        if (k < q.size() && IsDigit(q[k])) {
          while (k < q.size() && IsDigit(q[k])) ++k;
          j = k;
        }
      }
      if (j < q.size() && IsWordChar(q[j])) throw fail("a malformed number");
      out.push_back({Kind::kNumber, std::string(q.substr(i, j - i))});
      i = j;
    } else if (c == '.' && IsWordStart(next)) {
      std::size_t j = i + 1;
      while (j < q.size() && IsWordChar(q[j])) ++j;
      const std::string word = base::LCase(q.substr(i + 1, j - i - 1));
      const bool closed = j < q.size() && q[j] == '.';
      if (closed && (word == "t" || word == "y")) {
        out.push_back({Kind::kNumber, "1"});
      } else if (closed && (word == "f" || word == "n")) {
        out.push_back({Kind::kNumber, "0"});
      } else if (closed && (word == "null" || word == "and" || word == "or" || word == "not")) {
        out.push_back({Kind::kWord, base::UCase(word)});
      } else {
        op(".", 1);
        continue;
      }
      i = j + 1;
    } else if (IsWordStart(c)) {
      std::size_t j = i;
      while (j < q.size() && IsWordChar(q[j])) ++j;
      out.push_back({Kind::kWord, std::string(q.substr(i, j - i))});
      i = j;
    } else if (c == '=' && next == '=') {
      op("==", 2);
    } else if (c == '!' && next == '=') {
      op("<>", 2);
    } else if (c == '!') {
      out.push_back({Kind::kWord, "NOT"});
      ++i;
    } else if (c == '#') {
      op("<>", 1);
    } else if (c == '<' && (next == '=' || next == '>')) {
      op(next == '=' ? "<=" : "<>", 2);
    } else if (c == '>' && next == '=') {
      op(">=", 2);
    } else if (c == '|' && next == '|') {
      op("||", 2);
    } else if (std::string_view("$=<>(),*+-/%.").find(c) != std::string_view::npos) {
      op(std::string(1, c), 1);
    } else if (c == ';') {
      // A closing semicolon is harmless; a second statement is refused.
      if (q.find_first_not_of(" \t\r\n", i + 1) != std::string_view::npos) {
        throw fail("only one statement may be sent");
      }
      break;
    } else {
      throw fail(std::string("unexpected character '") + c + "'");
    }
  }
  return out;
}

// Words before a parenthesis that are not the name of a function.
bool IsKeyword(const Token& t) {
  static constexpr const char* kWords[] = {
      "select", "where", "and",      "or",   "not",   "on",     "in",  "exists",  "having",
      "when",   "then",  "else",     "case", "from",  "by",     "as",  "join",    "between",
      "like",   "is",    "distinct", "all",  "union", "values", "set", "collate", "escape"};
  if (t.kind != Kind::kWord) return false;
  const std::string word = base::LCase(t.text);
  for (const char* k : kWords) {
    if (word == k) return true;
  }
  return false;
}

bool IsOp(const Token& t, std::string_view text) {
  return t.kind == Kind::kOp && t.text == text;
}

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// Far deeper than any filter a person writes, and below the depth at which
// SQLite's own parser gives up.
constexpr std::size_t kMaxNesting = 100;

bool Opens(const Token& t) {
  return IsOp(t, "(") || t.Is(Kind::kWord, "case");
}

// The partner of each parenthesis and of each case's end, found in one pass
// so that no operand's end is ever searched for twice.
std::vector<std::size_t> MatchBrackets(const Tokens& in, const Failure& fail) {
  std::vector<std::size_t> partner(in.size(), kNone);
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (Opens(in[i])) {
      if (open.size() == kMaxNesting) {
        throw fail("it is nested more than " + std::to_string(kMaxNesting) + " levels deep");
      }
      open.push_back(i);
    } else if (IsOp(in[i], ")") || in[i].Is(Kind::kWord, "end")) {
      const bool paren = IsOp(in[i], ")");
      if (open.empty()) {
        if (paren) throw fail("a parenthesis is not opened");
        continue;
      }
      if (paren != IsOp(in[open.back()], "(")) {
        throw fail(paren ? "a case lacks its end" : "an end closes a parenthesis");
      }
      partner[open.back()] = i;
      partner[i] = open.back();
      open.pop_back();
    }
  }
  if (!open.empty()) {
    throw fail(IsOp(in[open.back()], "(") ? "a parenthesis is not closed" : "a case lacks its end");
  }
  return partner;
}

// The end of the operand that starts at i: a sign, then a literal, a
// (qualified) name, a function call, a case or a parenthesised expression.
std::size_t PrimaryEnd(const Tokens& in, const std::vector<std::size_t>& partner, std::size_t i,
                       const Failure& fail, std::string_view op) {
  const std::size_t end = in.size();
  while (i < end && (IsOp(in[i], "-") || IsOp(in[i], "+"))) ++i;
  if (i >= end) throw fail("operator " + std::string(op) + " lacks its right operand");
  const Token& t = in[i];
  if (Opens(t)) return partner[i] + 1;
  if ((t.kind == Kind::kWord && !IsKeyword(t)) || t.kind == Kind::kName) {
    if (i + 1 < end && IsOp(in[i + 1], "(")) return partner[i + 1] + 1;
    while (i + 2 < end && IsOp(in[i + 1], ".") &&
           (in[i + 2].kind == Kind::kWord || in[i + 2].kind == Kind::kName)) {
      i += 2;
    }
    return i + 1;
  }
  if (t.Is(Kind::kWord, "between") && i + 1 < end && IsOp(in[i + 1], "(")) {
    return partner[i + 1] + 1;
  }
  if (t.kind == Kind::kNumber || t.kind == Kind::kText) return i + 1;
  throw fail("operator " + std::string(op) + " lacks its right operand");
}

// The operators that bind tighter than a comparison, and the dot of a
// qualified name: what an operand is made of.
bool IsArithmetic(const Token& t) {
  static constexpr std::string_view kOps[] = {"+", "-", "*", "/", "%", "||", "."};
  if (t.kind != Kind::kOp) return false;
  for (std::string_view op : kOps) {
    if (t.text == op) return true;
  }
  return false;
}

// The end of the operand of a comparison or of $, which binds looser than
// the arithmetic: primaries joined by * / % || and by + -. With `sum` unset,
// only a term of a sum: primaries joined by * / % ||.
std::size_t OperandEnd(const Tokens& in, const std::vector<std::size_t>& partner, std::size_t i,
                       const Failure& fail, std::string_view op, bool sum = true) {
  std::size_t e = PrimaryEnd(in, partner, i, fail, op);
  while (e < in.size() && in[e].kind == Kind::kOp) {
    const std::string& next = in[e].text;
    const bool joins = next == "*" || next == "/" || next == "%" || next == "||" ||
                       (sum && (next == "+" || next == "-"));
    if (!joins) break;
    e = PrimaryEnd(in, partner, e + 1, fail, next);
  }
  return e;
}

// The translated text as it grows. For each open parenthesis (and each
// operand being translated) it knows where the operand that ends the text
// starts, so an operator finds its left operand without looking back; a
// function call around that operand is noted at the operand's start rather
// than by moving what is already there. Both keep the translation linear.
class Output {
 public:
  Output() : levels_(1) {}

  // Where the operand that ends the text starts; kNone after an operator.
  std::size_t OperandStart() const {
    const Level& level = levels_.back();
    return level.ends_operand ? level.start : kNone;
  }
  // Whether a token here would start an operand rather than continue one.
  bool AtOperandStart() const { return !levels_.back().ends_operand; }
  const Token* Last() const { return tokens_.empty() ? nullptr : &tokens_.back(); }
  std::size_t Size() const { return tokens_.size(); }
  const Token& operator[](std::size_t i) const { return tokens_[i]; }

  void Push(Token t) {
    const std::size_t at = tokens_.size();
    Level& level = levels_.back();
    if (Opens(t)) {
      // After a name, the parenthesis is its call and belongs to its operand.
      if (level.start == kNone) level.start = at;
      level.ends_operand = true;
      levels_.push_back({});
      levels_.back().bracket = IsOp(t, "(") ? Bracket::kParenthesis : Bracket::kCase;
    } else if (Closes(levels_.back(), t)) {
      // Only the level its own bracket opened: an end that closes no case
      // is a plain word, and an operand's level is closed by its operator.
      levels_.pop_back();
    } else if (IsArithmetic(t)) {
      // A sign may start an operand; between two operands the operator
      // joins them into one.
      if (level.start == kNone) level.start = at;
      level.ends_operand = false;
    } else if (t.kind != Kind::kOp && !IsKeyword(t)) {
      // A name straight after an operand (an alias, a table) starts another.
      if (level.ends_operand || level.start == kNone) level.start = at;
      level.ends_operand = true;
    } else {
      level = {kNone, false, kNone, level.bracket};
    }
    tokens_.push_back(std::move(t));
  }

  // Tokens that belong to the operand being built and change nothing about
  // where it starts.
  void Append(Token t) { tokens_.push_back(std::move(t)); }

  // Puts `function(` before the operand that starts at `at`.
  void Wrap(std::size_t at, const char* function) { wraps_.push_back({at, function}); }

  // Opens the next argument of a call around the operand that ends the
  // text: a + b + c becomes one call with three arguments rather than calls
  // nested as deep as the sum is long, which SQLite's parser could not read.
  void AddTerm() {
    Level& level = levels_.back();
    if (level.sum_close == tokens_.size() - 1) {
      tokens_.pop_back();
    } else {
      Wrap(level.start, kPlusFunction);
    }
    tokens_.push_back({Kind::kOp, ","});
    BeginOperand();
  }
  void EndTerm(std::size_t start) {
    EndOperand(start);
    tokens_.push_back({Kind::kOp, ")"});
    levels_.back().sum_close = tokens_.size() - 1;
  }

  // An operand of its own, such as the right side of an operator.
  void BeginOperand() { levels_.push_back({}); }
  void EndOperand(std::size_t start) {
    levels_.pop_back();
    levels_.back() = {start, true, kNone, levels_.back().bracket};
  }

  Tokens Finish() && {
    // Calls wrapped later around the same start enclose the earlier ones.
    std::stable_sort(wraps_.begin(), wraps_.end(),
                     [](const WrapAt& a, const WrapAt& b) { return a.at < b.at; });
    Tokens out;
    out.reserve(tokens_.size() + 2 * wraps_.size());
    std::size_t w = 0;
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
      std::size_t last = w;
      while (last < wraps_.size() && wraps_[last].at == i) ++last;
      for (std::size_t k = last; k > w; --k) {
        out.push_back({Kind::kWord, wraps_[k - 1].function});
        out.push_back({Kind::kOp, "("});
      }
      w = last;
      out.push_back(std::move(tokens_[i]));
    }
    return out;
  }

 private:
  enum class Bracket { kOperand, kParenthesis, kCase };
  struct Level {
    std::size_t start = kNone;
    bool ends_operand = false;
    std::size_t sum_close = kNone;        // the ) of a sum that is the whole operand
    Bracket bracket = Bracket::kOperand;  // what opened the level
  };
  static bool Closes(const Level& level, const Token& t) {
    return (level.bracket == Bracket::kParenthesis && IsOp(t, ")")) ||
           (level.bracket == Bracket::kCase && t.Is(Kind::kWord, "end"));
  }
  struct WrapAt {
    std::size_t at;
    const char* function;
  };
  Tokens tokens_;
  std::vector<Level> levels_;
  std::vector<WrapAt> wraps_;
};

std::string FunctionName(const std::string& name) {
  const std::string lower = base::LCase(name);
  // The dialect's trim cuts trailing blanks only, its alltrim both sides.
  if (lower == "alltrim") return "trim";
  if (lower == "trim") return "rtrim";
  if (lower == "nvl") return "ifnull";
  if (lower == "len") return "length";
  if (lower == "between") return kBetweenFunction;
  return name;
}

// What to add once the operand of an operator, ending at `end`, is
// translated: the close of a call, or the collation of a comparison.
struct Closer {
  std::size_t end;
  const char* collation = nullptr;  // or the close of a call
  std::size_t start = kNone;        // the start of the call's operand
  bool term = false;                // the call is a sum
};

bool IsComparison(const Token& t) {
  static constexpr std::string_view kOps[] = {"=", "==", "<>", "<", ">", "<=", ">="};
  if (t.kind != Kind::kOp) return false;
  for (std::string_view op : kOps) {
    if (t.text == op) return true;
  }
  return false;
}

// One pass over the tokens; the operands of the rewritten operators are
// closed on a stack instead of by recursion, so no text can exhaust the
// stack.
Tokens Translate(const Tokens& in, const Failure& fail) {
  const std::vector<std::size_t> partner = MatchBrackets(in, fail);
  Output out;
  std::vector<Closer> closers;
  const auto close = [&](std::size_t i) {
    while (!closers.empty() && closers.back().end <= i) {
      const Closer c = closers.back();
      closers.pop_back();
      if (c.collation != nullptr) {
        out.Append({Kind::kWord, "COLLATE"});
        out.Append({Kind::kWord, c.collation});
      } else if (c.term) {
        out.EndTerm(c.start);
      } else {
        out.EndOperand(c.start);
        out.Append({Kind::kOp, ")"});
      }
    }
  };
  // Text compares as the dialect does: trailing blanks do not count, except
  // for ==, which is exact.
  const auto single_text = [&](std::size_t begin, std::size_t end) {
    return end == begin + 1 && in[begin].kind == Kind::kText;
  };
  for (std::size_t i = 0; i < in.size();) {
    close(i);
    const Token& t = in[i];
    const bool call = i + 1 < in.size() && IsOp(in[i + 1], "(");
    if (t.kind == Kind::kWord && call &&
        (!IsKeyword(t) || (t.Is(Kind::kWord, "between") && out.AtOperandStart()))) {
      // between(x, lo, hi) stands where an operand starts; the operator
      // form between lo and hi follows its operand.
      out.Push({Kind::kWord, FunctionName(t.text)});
      ++i;
    } else if (t.Is(Kind::kWord, "default") && !(out.Last() != nullptr && IsOp(*out.Last(), "."))) {
      out.Push({Kind::kName, t.text});
      ++i;
    } else if (t.Is(Kind::kWord, "between")) {
      out.Push({Kind::kWord, "BETWEEN"});
      const std::size_t low = OperandEnd(in, partner, i + 1, fail, "between");
      if (low >= in.size() || !in[low].Is(Kind::kWord, "and")) throw fail("between lacks its and");
      const std::size_t high = OperandEnd(in, partner, low + 1, fail, "between");
      if (single_text(low + 1, high)) closers.push_back({high, "RTRIM"});
      if (single_text(i + 1, low)) closers.push_back({low, "RTRIM"});
      ++i;
    } else if (IsOp(t, "$")) {
      // Case-sensitive containment; SQLite's like would ignore case.
      const std::size_t start = out.OperandStart();
      if (start == kNone) throw fail("operator $ lacks its left operand");
      out.Wrap(start, kContainsFunction);
      out.Append({Kind::kOp, ","});
      out.BeginOperand();
      closers.push_back({OperandEnd(in, partner, i + 1, fail, "$"), nullptr, start});
      ++i;
    } else if (IsOp(t, "+") && out.OperandStart() != kNone) {
      // The dialect's + joins texts; SQLite's would add them as numbers.
      const std::size_t start = out.OperandStart();
      out.AddTerm();
      closers.push_back({OperandEnd(in, partner, i + 1, fail, "+", false), nullptr, start, true});
      ++i;
    } else if (IsComparison(t)) {
      const std::size_t start = out.OperandStart();
      if (start == kNone) throw fail("operator " + t.text + " lacks its left operand");
      const bool left_text = out.Size() == start + 1 && out[start].kind == Kind::kText;
      out.Push({Kind::kOp, t.text == "==" ? "=" : t.text});
      const std::size_t end = OperandEnd(in, partner, i + 1, fail, t.text);
      if (t.text == "==") {
        closers.push_back({end, "BINARY"});
      } else if (left_text || single_text(i + 1, end)) {
        closers.push_back({end, "RTRIM"});
      }
      ++i;
    } else {
      out.Push(t);
      ++i;
    }
  }
  close(in.size());
  return std::move(out).Finish();
}

std::string Render(const Tokens& tokens) {
  std::string sql;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (i > 0) {
      const Token& prev = tokens[i - 1];
      const bool glue = IsOp(prev, "(") || IsOp(prev, ".") || IsOp(t, ")") || IsOp(t, ",") ||
                        IsOp(t, ".") ||
                        (IsOp(t, "(") && (prev.kind == Kind::kWord || prev.kind == Kind::kName) &&
                         !IsKeyword(prev));
      if (!glue) sql += ' ';
    }
    switch (t.kind) {
      case Kind::kText:
        sql += schema::Quote(t.text);
        break;
      case Kind::kName:
        sql += schema::QuoteName(t.text);
        break;
      default:
        sql += t.text;
    }
  }
  return sql;
}

bool IsPlainName(const Token& t) {
  return (t.kind == Kind::kWord && !IsKeyword(t)) || t.kind == Kind::kName;
}

// One item of a select list, tokens [begin, end): a column of the table named
// plainly (vc, t.vc, vc as x, vc x), all of them (*, t.*), or anything else;
// for a column, also its name in the table.
SelectItem KindOfItem(const Tokens& tokens, std::size_t begin, std::size_t end,
                      const Token& qualifier, std::string& column) {
  std::size_t i = begin;
  if (i + 2 < end && IsPlainName(tokens[i]) && IsOp(tokens[i + 1], ".")) {
    if (!base::EqualsIgnoreCase(tokens[i].text, qualifier.text)) {
      return SelectItem::kExpression;
    }
    i += 2;
  }
  if (i + 1 == end && IsOp(tokens[i], "*")) return SelectItem::kAll;
  if (i >= end || !IsPlainName(tokens[i])) return SelectItem::kExpression;
  const std::string& name = tokens[i].text;
  if (++i == end) {
    column = name;
    return SelectItem::kColumn;
  }
  if (tokens[i].Is(Kind::kWord, "as")) ++i;
  if (i + 1 == end && (IsPlainName(tokens[i]) || tokens[i].kind == Kind::kText)) {
    column = name;
    return SelectItem::kColumn;
  }
  return SelectItem::kExpression;
}

// A plain select from one table (no join, grouping, union or distinct): its
// rows can be changed, so it is also rendered with the table's rowid as its
// last column, and its select list is told apart item by item.
void DescribeSingleTable(const Tokens& tokens, Translation& result) {
  int depth = 0;
  std::size_t from = 0;
  std::vector<std::size_t> commas;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (IsOp(t, "(")) ++depth;
    if (IsOp(t, ")")) --depth;
    if (depth != 0) continue;
    for (const char* w : {"distinct", "union", "group", "having", "join", "intersect", "except"}) {
      if (t.Is(Kind::kWord, w)) return;
    }
    if (from == 0 && t.Is(Kind::kWord, "from")) from = i;
    if (IsOp(t, ",")) {
      if (from != 0) return;
      commas.push_back(i);
    }
  }
  if (from == 0 || from + 1 >= tokens.size()) return;
  const Token& table = tokens[from + 1];
  if ((table.kind != Kind::kWord && table.kind != Kind::kName) || IsKeyword(table)) return;
  std::size_t i = from + 2;
  if (i < tokens.size() && tokens[i].Is(Kind::kWord, "as")) ++i;
  Token qualifier = table;
  const auto ends_from = [](const Token& t) {
    return t.Is(Kind::kWord, "where") || t.Is(Kind::kWord, "order") || t.Is(Kind::kWord, "limit");
  };
  if (i < tokens.size() && !ends_from(tokens[i])) {
    if (tokens[i].kind != Kind::kWord && tokens[i].kind != Kind::kName) return;
    qualifier = tokens[i++];
  }
  if (i < tokens.size() && !ends_from(tokens[i])) return;
  result.single_table = true;
  result.table = table.text;
  commas.push_back(from);
  std::size_t begin = 1;
  for (std::size_t comma : commas) {
    std::string column;
    result.items.push_back(KindOfItem(tokens, begin, comma, qualifier, column));
    result.item_columns.push_back(std::move(column));
    begin = comma + 1;
  }
  Tokens head(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(from));
  head.insert(head.end(), {{Kind::kOp, ","}, qualifier, {Kind::kOp, "."}});
  Tokens tail = {{Kind::kWord, "AS"}, {Kind::kWord, kRowidColumn}};
  tail.insert(tail.end(), tokens.begin() + static_cast<std::ptrdiff_t>(from), tokens.end());
  result.rowid_head = Render(head);
  result.rowid_tail = " " + Render(tail);
}

// Stock SQLite has none of the dialect's functions, and a driver that owns
// the connection registers none: each call becomes an expression of SQLite's
// own. Where one needs an argument twice, a scalar subquery names the
// arguments once, so nested calls cost no more than they are long.
class StockCalls {
 public:
  // `locale` gives ttoc and dtoc without 1 the user's format; without one
  // they are refused.
  StockCalls(const Failure& fail, const base::Locale* locale) : fail_(fail), locale_(locale) {}

  static bool Rewrites(const Token& t) {
    if (t.kind != Kind::kWord) return false;
    const std::string name = base::LCase(t.text);
    return name == kBetweenFunction || name == kContainsFunction || name == kPlusFunction ||
           name == "empty" || name == "ttoc" || name == "dtoc" || name == "inlist";
  }

  // A call's tokens collected without recursion: the calls inside an
  // argument are rewritten before the call around them.
  Tokens Rewrite(Tokens in) const {
    struct Call {
      std::string name;
      std::vector<Tokens> arguments;
      int depth = 0;
    };
    std::vector<Call> calls;
    Tokens out;
    const auto sink = [&]() -> Tokens& {
      return calls.empty() ? out : calls.back().arguments.back();
    };
    for (std::size_t i = 0; i < in.size(); ++i) {
      Token& t = in[i];
      if (Rewrites(t) && i + 1 < in.size() && IsOp(in[i + 1], "(")) {
        calls.push_back({base::LCase(t.text), {Tokens{}}, 0});
        ++i;
        continue;
      }
      if (!calls.empty()) {
        Call& call = calls.back();
        if (IsOp(t, "(")) {
          ++call.depth;
        } else if (IsOp(t, ")") && call.depth == 0) {
          Tokens expression = Expression(call.name, call.arguments);
          calls.pop_back();
          Tokens& into = sink();
          into.insert(into.end(), std::make_move_iterator(expression.begin()),
                      std::make_move_iterator(expression.end()));
          continue;
        } else if (IsOp(t, ")")) {
          --call.depth;
        } else if (IsOp(t, ",") && call.depth == 0) {
          call.arguments.emplace_back();
          continue;
        }
      }
      sink().push_back(std::move(t));
    }
    return out;
  }

 private:
  static Token Sql(std::string text) { return {Kind::kWord, std::move(text)}; }
  static Token Op(const char* text) { return {Kind::kOp, text}; }
  static std::string Name(std::size_t i) { return "arv_" + std::to_string(i + 1) + "_"; }

  static void Parenthesised(Tokens& out, Tokens& argument) {
    out.push_back(Op("("));
    out.insert(out.end(), std::make_move_iterator(argument.begin()),
               std::make_move_iterator(argument.end()));
    out.push_back(Op(")"));
  }

  // (SELECT <body> FROM (SELECT (a) AS arv_1_, ...)), the body naming the
  // arguments arv_1_, arv_2_, ...
  static Tokens Bound(std::vector<Tokens>& arguments, Tokens body) {
    Tokens out = {Op("("), Sql("SELECT")};
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), {Sql("FROM"), Op("("), Sql("SELECT")});
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      if (i > 0) out.push_back(Op(","));
      Parenthesised(out, arguments[i]);
      out.insert(out.end(), {Sql("AS"), Sql(Name(i))});
    }
    out.insert(out.end(), {Op(")"), Op(")")});
    return out;
  }

  void Count(const std::string& name, const std::vector<Tokens>& arguments, std::size_t least,
             std::size_t most) const {
    bool blank = false;
    for (const Tokens& a : arguments) blank = blank || a.empty();
    if (blank || arguments.size() < least || arguments.size() > most) {
      throw fail_(name + " is called with " + std::to_string(blank ? 0 : arguments.size()) +
                  " arguments");
    }
  }

  Tokens Expression(const std::string& name, std::vector<Tokens>& arguments) const {
    const std::size_t any = static_cast<std::size_t>(-1);
    Tokens out;
    if (name == kBetweenFunction) {
      Count("between", arguments, 3, 3);
      out.push_back(Op("("));
      Parenthesised(out, arguments[0]);
      out.insert(out.end(), {Sql("COLLATE"), Sql("RTRIM"), Sql("BETWEEN")});
      Parenthesised(out, arguments[1]);
      out.push_back(Sql("AND"));
      Parenthesised(out, arguments[2]);
      out.push_back(Op(")"));
    } else if (name == "inlist") {
      Count(name, arguments, 2, any);
      out.push_back(Op("("));
      Parenthesised(out, arguments[0]);
      out.insert(out.end(), {Sql("COLLATE"), Sql("RTRIM"), Sql("IN"), Op("(")});
      for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (i > 1) out.push_back(Op(","));
        Parenthesised(out, arguments[i]);
      }
      out.insert(out.end(), {Op(")"), Op(")")});
    } else if (name == kContainsFunction) {
      // An empty text is contained in nothing; instr would find it at 1.
      Count("$", arguments, 2, 2);
      out.insert(out.end(), {Op("("), Sql("instr"), Op("(")});
      Parenthesised(out, arguments[1]);
      out.insert(out.end(), {Op(","), Sql("nullif"), Op("(")});
      Parenthesised(out, arguments[0]);
      out.insert(out.end(),
                 {Op(","), {Kind::kText, ""}, Op(")"), Op(")"), Op(">"), Sql("0"), Op(")")});
    } else if (name == "empty") {
      // The unary + drops the column's affinity, so a text '0' is not the
      // number 0; NULL is not empty.
      Count(name, arguments, 1, 1);
      out.insert(out.end(), {Sql("coalesce"), Op("("), Op("+")});
      Parenthesised(out, arguments[0]);
      out.insert(out.end(), {Sql("COLLATE"),
                             Sql("RTRIM"),
                             Sql("IN"),
                             Op("("),
                             Sql("0"),
                             Op(","),
                             {Kind::kText, ""},
                             Op(")"),
                             Op(","),
                             Sql("0"),
                             Op(")")});
    } else if (name == "ttoc" || name == "dtoc") {
      Count(name, arguments, 1, 2);
      const bool sortable =
          arguments.size() == 2 && arguments[1].size() == 1 && arguments[1][0].text == "1";
      if (!sortable && locale_ == nullptr) {
        throw fail_(name + " without the argument 1 shows the user's own date format, which " +
                    "is not known here");
      }
      arguments.resize(1);
      const std::string text =
          sortable ? "strftime('" + std::string(name == "ttoc" ? "%Y%m%d%H%M%S" : "%Y%m%d") +
                         "', " + Name(0) + ")"
                   : UserDate(name == "ttoc");
      // A blank date is an empty text, not NULL.
      out = Bound(arguments, {Sql("CASE"),
                              Sql("WHEN"),
                              Sql("trim"),
                              Op("("),
                              Sql(Name(0)),
                              Op(","),
                              {Kind::kText, " "},
                              Op(")"),
                              Op("="),
                              {Kind::kText, ""},
                              Sql("THEN"),
                              {Kind::kText, ""},
                              Sql("ELSE"),
                              Sql(text),
                              Sql("END")});
    } else {
      // The dialect's +: texts are joined, numbers added.
      Count("+", arguments, 2, any);
      Tokens body = {Sql("CASE"),
                     Sql("WHEN"),
                     Sql("typeof"),
                     Op("("),
                     Sql(Name(0)),
                     Op(")"),
                     Sql("IN"),
                     Op("("),
                     {Kind::kText, "integer"},
                     Op(","),
                     {Kind::kText, "real"},
                     Op(")"),
                     Sql("THEN")};
      for (const char* join : {"+", "||"}) {
        for (std::size_t i = 0; i < arguments.size(); ++i) {
          if (i > 0) body.push_back(Op(join));
          body.push_back(Sql(Name(i)));
        }
        body.push_back(Sql(*join == '+' ? "ELSE" : "END"));
      }
      out = Bound(arguments, std::move(body));
    }
    return out;
  }

  // The user's short date (and long time) of the first argument, as
  // base::Locale writes them: d-M-yyyy H:mm:ss or M/d/yyyy h:mm:ss AM/PM.
  std::string UserDate(bool with_time) const {
    const std::string v = Name(0);
    const std::string day = "CAST(strftime('%d', " + v + ") AS INTEGER)";
    const std::string month = "CAST(strftime('%m', " + v + ") AS INTEGER)";
    const std::string separator = std::string(" || '") + locale_->date_separator + "' || ";
    std::string text = (locale_->day_first ? day : month) + separator +
                       (locale_->day_first ? month : day) + separator + "strftime('%Y', " + v + ")";
    if (!with_time) return text;
    const std::string hour = "CAST(strftime('%H', " + v + ") AS INTEGER)";
    text += " || ' ' || " + (locale_->twelve_hour ? "((" + hour + " + 11) % 12 + 1)" : hour) +
            " || strftime(':%M:%S', " + v + ")";
    if (locale_->twelve_hour) text += " || CASE WHEN " + hour + " < 12 THEN ' AM' ELSE ' PM' END";
    return text;
  }

  const Failure& fail_;
  const base::Locale* locale_;
};

}  // namespace

std::vector<ResultColumn> ResultColumns(const Translation& translation, int count) {
  const auto columns = static_cast<std::size_t>(count);
  std::size_t stars = 0;
  for (SelectItem item : translation.items) stars += item == SelectItem::kAll ? 1 : 0;
  const std::size_t others = translation.items.size() - stars;
  // Every * of a single-table select stands for the same columns.
  const std::size_t per_star = stars == 0 || columns < others ? 0 : (columns - others) / stars;
  std::vector<ResultColumn> out;
  for (std::size_t k = 0; k < translation.items.size(); ++k) {
    const SelectItem item = translation.items[k];
    if (item == SelectItem::kAll) {
      out.insert(out.end(), per_star, ResultColumn{SelectItem::kColumn, {}});
    } else {
      out.push_back({item, k < translation.item_columns.size() ? translation.item_columns[k] : ""});
    }
  }
  if (out.size() != columns) out.assign(columns, ResultColumn{SelectItem::kExpression, {}});
  return out;
}

std::string QuotedQuery(std::string_view query) {
  // Enough to recognise the query by, even with a long condition.
  return base::Quoted(query, 200, '"');
}

Translation TranslateQuery(std::string_view query, Target target, const base::Locale* locale) {
  const Failure fail(query);
  const Tokens in = Tokenize(query, fail);
  if (in.empty()) throw fail("the query is empty");
  // A record source only reads: whatever else it was sent must not run.
  if (!in[0].Is(Kind::kWord, "select")) {
    throw base::Error("Query " + QuotedQuery(query) +
                      " is not a select: only a select can be run as a record source (it starts "
                      "with " +
                      base::Quoted(in[0].text) + ")");
  }
  Translation result;
  if (target == Target::kUnchanged) {
    result.plain_sql = std::string(query);
    DescribeSingleTable(in, result);
    return result;
  }
  Tokens out = Translate(in, fail);
  if (target == Target::kStockSqlite) out = StockCalls(fail, locale).Rewrite(std::move(out));
  result.plain_sql = Render(out);
  DescribeSingleTable(out, result);
  return result;
}

}  // namespace arv::dialect
