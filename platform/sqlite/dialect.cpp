/*
 * Turns a query in the system's dialect into SQLite text in three passes. Tokenize splits it,
 * turning logical literals, dot-words and date literals into plain tokens as it goes. Translate
 * rewrites operators and function names, calling itself for each right operand. Render joins the
 * tokens back into text, quoting texts and names. TranslateQuery refuses anything but one select,
 * and AddRowid then gives a plain one-table select its table's rowid. Every error comes from a
 * Failure, which puts the query's text in the message.
 */
#include "platform/sqlite/dialect.h"

#include <cctype>
#include <vector>

#include "platform/sqlite/values.h"
#include "src/base/error.h"
#include "src/base/variant.h"
#include "src/schema/sql_text.h"

namespace arv::sqlite {

namespace {

// kText tokens are written as quoted literals and kName tokens as quoted identifiers; the other
// kinds are written as they stand.
enum class Kind { kWord, kName, kNumber, kText, kOp };

struct Token {
  Kind kind;
  std::string text;  // a text literal's content, unquoted
  // Only the token's text is lower-cased, so `t` must already be lower case to match.
  bool Is(Kind k, std::string_view t) const { return kind == k && base::LCase(text) == t; }
};

using Tokens = std::vector<Token>;

// Holds only a view of the query, so the query text must outlive every Failure made from it.
class Failure {
 public:
  explicit Failure(std::string_view query) : query_(query) {}
  base::Error operator()(const std::string& why) const {
    return base::Error("Cannot translate query \"" + std::string(query_) + "\": " + why);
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
  // Blank braces give the empty text, the empty date.
  const std::string text = base::Trim(body);
  if (text.empty()) return {};
  const auto bad = [&]() { return fail("\"{" + std::string(body) + "}\" is not a date literal"); };
  if (text[0] != '^') throw bad();
  std::size_t i = 1;
  int parts[6] = {0, 0, 0, 0, 0, 0};
  // Reads at most four digits into `out` and reports whether any were read; a fifth digit stays
  // unread and then fails the separator or end check.
  const auto number = [&](int& out) {
    const std::size_t start = i;
    out = 0;
    while (i < text.size() && IsDigit(text[i]) && i - start < 4) out = out * 10 + (text[i++] - '0');
    return i > start;
  };
  if (!number(parts[0])) throw bad();
  for (int p = 1; p < 3; ++p) {
    // Date parts may be split by '-', '/' or '.'. For example, ^2024-02-01 gives 2024, 2 and 1.
    if (i >= text.size() || (text[i] != '-' && text[i] != '/' && text[i] != '.')) throw bad();
    ++i;
    if (!number(parts[p])) throw bad();
  }
  bool time = false;
  // A run of spaces, 'T' or commas starts the time. The hour is required, and minutes and seconds
  // follow only after a ':'.
  if (i < text.size() && (text[i] == ' ' || text[i] == 'T' || text[i] == ',')) {
    while (i < text.size() && (text[i] == ' ' || text[i] == 'T' || text[i] == ',')) ++i;
    time = true;
    if (!number(parts[3])) throw bad();
    for (int p = 4; p < 6 && i < text.size() && text[i] == ':'; ++p) {
      ++i;
      if (!number(parts[p])) throw bad();
    }
    const std::string rest = base::LCase(base::Trim(text.substr(i)));
    if (rest == "pm" || rest == "am") {
      if (parts[3] < 1 || parts[3] > 12) throw bad();
      // For example, 12 AM becomes 0, 12 PM stays 12 and 10 PM becomes 22.
      parts[3] = parts[3] % 12 + (rest == "pm" ? 12 : 0);
      i = text.size();
    }
  }
  // Text that is left over, such as a suffix other than AM or PM, fails here, and so do an invalid
  // calendar date and an hour, minute or second out of range.
  if (i != text.size() || !base::DateTime::IsValidDate(parts[0], parts[1], parts[2]) ||
      parts[3] > 23 || parts[4] > 59 || parts[5] > 59) {
    throw bad();
  }
  const base::DateTime value =
      base::DateTime::FromParts(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
  return time ? StoredDateTime(value) : StoredDate(value);
}

Tokens Tokenize(std::string_view q, const Failure& fail) {
  Tokens out;
  std::size_t i = 0;
  // Pushes an operator token and moves past its `length` characters in the query.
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
      // Both ' and " delimit a text literal, not an identifier. A ']' inside brackets cannot be
      // doubled, so it always ends the literal.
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
      // The literal runs to the first '}', and its body becomes the stored date text here, so
      // later passes see an ordinary text.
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
      // An exponent is taken only when digits follow it, as in 1.5e-3. Otherwise the 'e' stays and
      // is refused below as a word character, like the 'a' in 12abc.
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
        // Any other dot, as in t.col, stays an operator. `op` has already moved past it, so
        // `continue` skips the jump to j + 1, and the word is read on the next pass.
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
  // Such words may stand before '(' as in in (...) or exists (...), and are then not function
  // calls.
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

// Returns the index of the ')' that matches the '(' at `open`, looking no further than `end`.
std::size_t MatchForward(const Tokens& in, std::size_t open, std::size_t end, const Failure& fail) {
  int depth = 0;
  for (std::size_t i = open; i < end; ++i) {
    if (IsOp(in[i], "(")) ++depth;
    if (IsOp(in[i], ")") && --depth == 0) return i;
  }
  throw fail("a parenthesis is not closed");
}

// The end of the operand that starts at i: a sign, then a literal, a
// (qualified) name, a function call or a parenthesised expression.
std::size_t PrimaryEnd(const Tokens& in, std::size_t i, std::size_t end, const Failure& fail,
                       std::string_view op) {
  while (i < end && (IsOp(in[i], "-") || IsOp(in[i], "+"))) ++i;
  // For example, for - t.amount + 1 starting at '-', the sign is skipped and the result is the
  // index just past amount.
  if (i >= end) throw fail("operator " + std::string(op) + " lacks its right operand");
  const Token& t = in[i];
  if (IsOp(t, "(")) return MatchForward(in, i, end, fail) + 1;
  if ((t.kind == Kind::kWord && !IsKeyword(t)) || t.kind == Kind::kName) {
    if (i + 1 < end && IsOp(in[i + 1], "(")) return MatchForward(in, i + 1, end, fail) + 1;
    while (i + 2 < end && IsOp(in[i + 1], ".") &&
           (in[i + 2].kind == Kind::kWord || in[i + 2].kind == Kind::kName)) {
      i += 2;
    }
    return i + 1;
  }
  // between(...) counts as one operand here, although between is a keyword.
  if (t.Is(Kind::kWord, "between") && i + 1 < end && IsOp(in[i + 1], "(")) {
    return MatchForward(in, i + 1, end, fail) + 1;
  }
  if (t.kind == Kind::kNumber || t.kind == Kind::kText) return i + 1;
  throw fail("operator " + std::string(op) + " lacks its right operand");
}

// Where the operand that ends the translated text so far starts.
std::size_t LeftPrimaryStart(const Tokens& out, const Failure& fail, std::string_view op) {
  // Walks back from the end of the text already translated, so the left operand is found in its
  // rewritten form.
  if (out.empty()) throw fail("operator " + std::string(op) + " lacks its left operand");
  std::size_t i = out.size() - 1;
  // A closing parenthesis is matched backwards, and a function name just before its '(' belongs to
  // the operand. For example, output ending in upper(name) gives the index of upper.
  if (IsOp(out[i], ")")) {
    int depth = 0;
    for (;; --i) {
      if (IsOp(out[i], ")")) ++depth;
      if (IsOp(out[i], "(") && --depth == 0) break;
      if (i == 0) throw fail("a parenthesis is not opened");
    }
    if (i > 0 && out[i - 1].kind == Kind::kWord && !IsKeyword(out[i - 1])) --i;
  } else if (out[i].kind == Kind::kOp || IsKeyword(out[i])) {
    throw fail("operator " + std::string(op) + " lacks its left operand");
  }
  // Qualifiers belong to the operand too: for t.name the start moves from name back to t.
  while (i >= 2 && IsOp(out[i - 1], ".") &&
         (out[i - 2].kind == Kind::kWord || out[i - 2].kind == Kind::kName)) {
    i -= 2;
  }
  return i;
}

// between(x, lo, hi) stands where an operand starts; the operator form
// between (lo) and (hi) follows its operand.
bool IsBetweenCall(const Tokens& in, std::size_t i, const Tokens& out) {
  if (!in[i].Is(Kind::kWord, "between") || i + 1 >= in.size() || !IsOp(in[i + 1], "(")) {
    return false;
  }
  if (out.empty()) return true;
  const Token& prev = out.back();
  // The call form stands where an operand starts: at the very beginning, after an operator other
  // than ')', or after a keyword such as where. After x, as in x between (1) and (2), it is the
  // operator.
  return (prev.kind == Kind::kOp && prev.text != ")") || IsKeyword(prev);
}

std::string FunctionName(const std::string& name) {
  // Matching ignores case; names that are not mapped keep their spelling.
  const std::string lower = base::LCase(name);
  // The dialect's trim cuts trailing blanks only, its alltrim both sides.
  if (lower == "alltrim") return "trim";
  if (lower == "trim") return "rtrim";
  if (lower == "nvl") return "ifnull";
  if (lower == "len") return "length";
  if (lower == "between") return kBetweenFunction;
  return name;
}

bool IsSingleText(const Tokens& t) {
  return t.size() == 1 && t[0].kind == Kind::kText;
}

void Append(Tokens& out, Tokens more) {
  for (Token& t : more) out.push_back(std::move(t));
}

// Text compares as the dialect does: trailing blanks do not count, except
// for ==, which is exact.
void Collate(Tokens& out, const char* collation) {
  out.push_back({Kind::kWord, "COLLATE"});
  out.push_back({Kind::kWord, collation});
}

// Rewrites tokens [begin, end) and returns them. Each right operand and each between bound is
// translated by a call to itself, while a left operand is taken from what `out` already holds.
Tokens Translate(const Tokens& in, std::size_t begin, std::size_t end, const Failure& fail) {
  Tokens out;
  for (std::size_t i = begin; i < end;) {
    const Token& t = in[i];
    const bool call = i + 1 < end && IsOp(in[i + 1], "(");
    // A word before '(' becomes a function name unless it is a keyword; between still counts as a
    // call where an operand starts.
    if (t.kind == Kind::kWord && call && (!IsKeyword(t) || IsBetweenCall(in, i, out))) {
      out.push_back({Kind::kWord, FunctionName(t.text)});
      ++i;
    } else if (t.Is(Kind::kWord, "default") && !(!out.empty() && IsOp(out.back(), "."))) {
      out.push_back({Kind::kName, t.text});
      ++i;
    } else if (t.Is(Kind::kWord, "between")) {
      out.push_back({Kind::kWord, "BETWEEN"});
      ++i;
      // Each bound is one operand, and a bound that is a single text gets RTRIM collation. For
      // example, x between 'a' and 'c' gives x BETWEEN 'a' COLLATE RTRIM AND 'c' COLLATE RTRIM.
      for (int bound = 0; bound < 2; ++bound) {
        const std::size_t e = PrimaryEnd(in, i, end, fail, "between");
        Tokens value = Translate(in, i, e, fail);
        const bool text = IsSingleText(value);
        Append(out, std::move(value));
        if (text) Collate(out, "RTRIM");
        i = e;
        if (bound == 0) {
          if (i >= end || !in[i].Is(Kind::kWord, "and")) throw fail("between lacks its and");
          out.push_back({Kind::kWord, "AND"});
          ++i;
        }
      }
    } else if (IsOp(t, "$")) {
      // Case-sensitive containment; SQLite's like would ignore case.
      const std::size_t start = LeftPrimaryStart(out, fail, "$");
      // The left operand is cut from the output and wrapped with the right one, so 'ab' $ name
      // becomes vfp_contains('ab', name).
      Tokens left(out.begin() + static_cast<std::ptrdiff_t>(start), out.end());
      out.resize(start);
      const std::size_t e = PrimaryEnd(in, i + 1, end, fail, "$");
      out.push_back({Kind::kWord, kContainsFunction});
      out.push_back({Kind::kOp, "("});
      Append(out, std::move(left));
      out.push_back({Kind::kOp, ","});
      Append(out, Translate(in, i + 1, e, fail));
      out.push_back({Kind::kOp, ")"});
      i = e;
    } else if (t.kind == Kind::kOp &&
               (t.text == "=" || t.text == "==" || t.text == "<>" || t.text == "<" ||
                t.text == ">" || t.text == "<=" || t.text == ">=")) {
      // A left operand counts as text only when it is a single text token.
      const std::size_t start = LeftPrimaryStart(out, fail, t.text);
      const bool left_text = out.size() - start == 1 && out[start].kind == Kind::kText;
      out.push_back({Kind::kOp, t.text == "==" ? "=" : t.text});
      const std::size_t e = PrimaryEnd(in, i + 1, end, fail, t.text);
      Tokens right = Translate(in, i + 1, e, fail);
      const bool right_text = IsSingleText(right);
      Append(out, std::move(right));
      // == is written as = with BINARY collation, so name == 'ab ' compares exactly. The other
      // comparisons get RTRIM only when one side is a single text literal.
      if (t.text == "==") {
        Collate(out, "BINARY");
      } else if (left_text || right_text) {
        Collate(out, "RTRIM");
      }
      i = e;
    } else {
      // Everything else, + included, passes through unchanged.
      out.push_back(t);
      ++i;
    }
  }
  return out;
}

std::string Render(const Tokens& tokens) {
  std::string sql;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (i > 0) {
      const Token& prev = tokens[i - 1];
      // A space is left out after '(' or '.', before ')', ',' or '.', and before the '(' of a
      // call, so vfp_contains ( a , b ) renders as vfp_contains(a, b).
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

// A plain select from one table (no join, grouping, union or distinct) gets
// the table's rowid as its last column, so its rows can be changed.
void AddRowid(Tokens& tokens, Translation& result) {
  if (tokens.empty() || !tokens[0].Is(Kind::kWord, "select")) return;
  int depth = 0;
  std::size_t from = 0;
  // Only tokens outside parentheses count, so a join or distinct inside a subquery does not
  // disqualify the outer select.
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (IsOp(t, "(")) ++depth;
    if (IsOp(t, ")")) --depth;
    if (depth != 0) continue;
    for (const char* w : {"distinct", "union", "group", "having", "join", "intersect", "except"}) {
      if (t.Is(Kind::kWord, w)) return;
    }
    if (from == 0 && t.Is(Kind::kWord, "from")) from = i;
    // A comma after from means more than one table, so the rows cannot be changed.
    if (from != 0 && IsOp(t, ",")) return;
  }
  if (from == 0 || from + 1 >= tokens.size()) return;
  const Token& table = tokens[from + 1];
  if ((table.kind != Kind::kWord && table.kind != Kind::kName) || IsKeyword(table)) return;
  std::size_t i = from + 2;
  if (i < tokens.size() && tokens[i].Is(Kind::kWord, "as")) ++i;
  // An alias, with or without AS, qualifies the rowid; without one the table name does.
  Token qualifier = table;
  const auto ends_from = [](const Token& t) {
    return t.Is(Kind::kWord, "where") || t.Is(Kind::kWord, "order") || t.Is(Kind::kWord, "limit");
  };
  if (i < tokens.size() && !ends_from(tokens[i])) {
    if (tokens[i].kind != Kind::kWord && tokens[i].kind != Kind::kName) return;
    qualifier = tokens[i++];
  }
  // Only where, order or limit may follow the table and its alias.
  if (i < tokens.size() && !ends_from(tokens[i])) return;
  result.single_table = true;
  result.table = table.text;
  const Tokens extra = {{Kind::kOp, ","},       qualifier,           {Kind::kOp, "."},
                        {Kind::kWord, "rowid"}, {Kind::kWord, "AS"}, {Kind::kWord, kRowidColumn}};
  // Inserted just before from, the rowid becomes the last select column. For example, select a
  // from t x where b = 1 becomes select a, x.rowid AS arv_rowid_ from t x where b = 1.
  tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(from), extra.begin(), extra.end());
}

}  // namespace

Translation TranslateQuery(std::string_view query) {
  const Failure fail(query);
  const Tokens in = Tokenize(query, fail);
  // Empty covers a query of only blanks or a lone semicolon.
  if (in.empty()) throw fail("the query is empty");
  // A record source only reads: whatever else it was sent must not run.
  if (!in[0].Is(Kind::kWord, "select")) {
    throw base::Error("Query \"" + std::string(query) +
                      "\" is not a select: only a select can be run as a record source (it "
                      "starts with '" +
                      in[0].text + "')");
  }
  Tokens out = Translate(in, 0, in.size(), fail);
  Translation result;
  // plain_sql is rendered before AddRowid inserts anything, so it keeps the query's own column
  // list.
  result.plain_sql = Render(out);
  AddRowid(out, result);
  result.sql = result.single_table ? Render(out) : result.plain_sql;
  return result;
}

}  // namespace arv::sqlite
