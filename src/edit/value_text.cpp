/*
 * Writes a tree of value nodes as indented text and parses such text back into a tree. Writing is
 * one recursion through AppendNode that appends to a single string. Reading starts in Parser::Run
 * and recurses from Node into Group and back, while one Reader cursor moves forward over the text
 * and is never set back. A failure records its offset and reason once, and the false result then
 * travels up the recursion to Run, which copies both into the ValueParse.
 */
#include "edit/value_text.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <system_error>

namespace qe {

namespace {

void AppendIndent(std::string& out, int depth) {
  // The test also keeps a negative depth from becoming a huge size_t count. Depth 2 gives 8
  // blanks.
  if (depth > 0) out.append(static_cast<size_t>(depth) * 4, ' ');
}

// "%f" of the float as a double, independent of the process locale (the GUI
// toolkit sets the user's locale, which may use a decimal comma; the game
// reads a '.').
void AppendFloat(std::string& out, float f) {
  char buffer[512];
  // Widening to double is exact, so rounding happens only at the sixth decimal: 0.0000001 is
  // written as 0.000000 and reads back as zero.
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer,
                                               static_cast<double>(f), std::chars_format::fixed, 6);
  if (r.ec == std::errc()) {
    out.append(buffer, r.ptr);
  } else {
    out += "0.000000";  // cannot happen: the largest float needs under 50 digits
  }
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values other than EOF, so bytes above 127 must be made
    // unsigned first.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// A cursor over the text with the grammar's reading steps.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  size_t pos() const { return pos_; }
  bool AtEnd() const { return pos_ >= text_.size(); }

  void Skip() {
    while (pos_ < text_.size() && IsValueTextSpace(text_[pos_])) ++pos_;
  }

  // Skip, then the characters up to the next blank, tab or line break
  // (possibly none, at the end of the text). `start` receives where the
  // word begins.
  std::string_view Word(size_t& start) {
    Skip();
    start = pos_;
    while (pos_ < text_.size() && !IsValueTextSpace(text_[pos_])) ++pos_;
    // The returned view points into the parsed text and copies nothing, so it stays valid while
    // the cursor moves on.
    return text_.substr(start, pos_ - start);
  }

  // Skip, then characters up to a blank, tab, line break or "=".
  std::string_view Name(size_t& start) {
    Skip();
    start = pos_;
    while (pos_ < text_.size() && !IsValueTextSpace(text_[pos_]) && text_[pos_] != '=') ++pos_;
    // Stopping at "=" lets "Count=3" parse like "Count = 3". The "=" itself is left for Expect.
    return text_.substr(start, pos_ - start);
  }

  // Skip, then the character `c` (consumed) if it is next.
  bool Expect(char c) {
    // Blanks are consumed even when `c` is missing, so after a false result pos() is at the
    // offending character or at the end of the text.
    Skip();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // The unread rest.
  std::string_view Rest() const { return text_.substr(pos_); }
  // Callers pass only lengths measured inside Rest(), which keeps pos_ at or below the text's
  // size. Beyond it, substr in Rest() would throw.
  void Advance(size_t n) { pos_ += n; }
  char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

class Parser {
 public:
  explicit Parser(std::string_view text) : reader_(text) {}

  ValueParse Run(ValueNode& out) {
    size_t start = 0;
    const std::string_view kind = reader_.Word(start);
    ValueParse result;
    result.ok = Node(kind, start, out, 0);
    // Text after the node is neither read nor treated as an error. A caller that wants nothing to
    // follow must compare `stop` with the text's length.
    result.stop = result.ok ? reader_.pos() : failAt_;
    if (!result.ok) result.reason = reason_;
    return result;
  }

 private:
  // Returns false so that a caller can record the failure and leave in one statement. Group passes
  // a child's false on without calling this again, so the innermost position and reason survive.
  bool Fail(size_t at, std::string reason) {
    failAt_ = at;
    reason_ = std::move(reason);
    return false;
  }

  static int32_t KindOf(std::string_view word) {
    if (EqualsNoCase(word, "bool")) return kValueBool;
    if (EqualsNoCase(word, "int")) return kValueInt;
    if (EqualsNoCase(word, "float")) return kValueFloat;
    if (EqualsNoCase(word, "string")) return kValueString;
    if (EqualsNoCase(word, "group")) return kValueGroup;
    if (EqualsNoCase(word, "none")) return kValueNone;
    // 0 stands for an unknown word, which works only while no kValue constant is 0.
    return 0;
  }

  // The node whose kind word (`kindWord`, starting at `kindAt`) has been read.
  bool Node(std::string_view kindWord, size_t kindAt, ValueNode& node, int depth) {
    const int32_t kind = KindOf(kindWord);
    if (kind == 0) {
      if (kindWord.empty()) return Fail(kindAt, "kind word expected");
      return Fail(kindAt, "unknown kind word \"" + std::string(kindWord) + "\"");
    }
    // Run hands in the caller's own node, which may still hold an earlier value or children, so
    // the old contents are cleared before anything is read.
    node.kind = kind;
    node.rowIndex = -1;
    node.saveCounter = -1;
    node.value = 0;
    node.text.clear();
    node.children.clear();

    size_t nameAt = 0;
    const std::string_view name = reader_.Name(nameAt);
    if (name.empty()) return Fail(nameAt, "name expected");
    // The limit counts bytes, not characters. Name lookup before "::" ignores functions, so this
    // finds the ValueText that holds kMaxSize and not the function of the same name.
    if (name.size() > ValueText::kMaxSize) return Fail(nameAt, "name too long");
    node.name.assign(name);
    if (!reader_.Expect('=')) return Fail(reader_.pos(), "\"=\" expected");

    switch (kind) {
      case kValueBool:
        return Bool(node);
      case kValueInt:
        return Int(node);
      case kValueFloat:
        return Float(node);
      case kValueString:
        return String(node);
      case kValueGroup:
        return Group(node, depth);
      // Only kValueNone gets here, because unknown words were rejected above.
      default:
        return true;  // "no value": nothing follows the "="
    }
  }

  bool Bool(ValueNode& node) {
    size_t at = 0;
    // The word runs to the next blank, so "true}" is rejected as a whole. A closing brace needs a
    // blank or line break after a bool, but not after a number or a string.
    const std::string_view word = reader_.Word(at);
    if (EqualsNoCase(word, "true")) {
      node.SetBool(true);
    } else if (EqualsNoCase(word, "false")) {
      node.SetBool(false);
    } else {
      return Fail(at, "\"true\" or \"false\" expected");
    }
    return true;
  }

  bool Int(ValueNode& node) {
    reader_.Skip();
    const size_t at = reader_.pos();
    std::string_view rest = reader_.Rest();
    size_t sign = 0;
    if (!rest.empty() && rest[0] == '+') sign = 1;  // from_chars takes only '-'
    int32_t v = 0;
    // Reading stops at the first character that cannot continue the number: "3}" yields 3 and
    // leaves "}" to end the group. 2147483648 is reported as out of range, not wrapped.
    const std::from_chars_result r =
        std::from_chars(rest.data() + sign, rest.data() + rest.size(), v);
    if (r.ec == std::errc::result_out_of_range) return Fail(at, "integer out of range");
    // After a skipped "+", from_chars would still accept a "-", so "+-5" has to be refused here.
    if (r.ec != std::errc() || (sign && rest.size() > 1 && rest[1] == '-')) {
      return Fail(at, "integer expected");
    }
    node.SetInt(v);
    // The distance is taken from the start of `rest`, so a skipped "+" is counted: "+12" advances
    // by 3.
    reader_.Advance(static_cast<size_t>(r.ptr - rest.data()));
    return true;
  }

  bool Float(ValueNode& node) {
    reader_.Skip();
    const size_t at = reader_.pos();
    std::string_view rest = reader_.Rest();
    size_t sign = 0;
    if (!rest.empty() && rest[0] == '+') sign = 1;
    float f = 0.0f;
    // from_chars ignores the locale, so "12,5" reads as 12 and stops at the comma. Within a group,
    // ",5" is then taken as the next kind word and fails. Exponents such as "1e3" are accepted,
    // and "1e39" fails as out of range.
    const std::from_chars_result r = std::from_chars(rest.data() + sign, rest.data() + rest.size(),
                                                     f, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) return Fail(at, "number out of range");
    if (r.ec != std::errc() || (sign && rest.size() > 1 && rest[1] == '-')) {
      return Fail(at, "number expected");
    }
    node.SetFloat(f);
    reader_.Advance(static_cast<size_t>(r.ptr - rest.data()));
    return true;
  }

  bool String(ValueNode& node) {
    if (!reader_.Expect('"')) return Fail(reader_.pos(), "opening '\"' expected");
    const std::string_view rest = reader_.Rest();
    size_t n = 0;
    // There are no escape sequences, so a backslash is an ordinary character. Blanks between the
    // quotes are kept.
    while (n < rest.size() && rest[n] != '"' && rest[n] != '\t' && rest[n] != '\n' &&
           rest[n] != '\r') {
      ++n;
    }
    if (n > ValueText::kMaxSize) return Fail(reader_.pos(), "string too long");
    node.text.assign(rest.substr(0, n));
    reader_.Advance(n);
    // Peek gives '\0' at the end of the text, so an unterminated string fails here as well, with
    // the text read so far already in the node.
    if (reader_.Peek() != '"') return Fail(reader_.pos(), "closing '\"' expected");
    reader_.Advance(1);
    return true;
  }

  bool Group(ValueNode& node, int depth) {
    reader_.Expect('{');  // optional
    for (;;) {
      size_t at = 0;
      const std::string_view word = reader_.Word(at);
      if (word.empty()) return true;  // the end of the text closes the group
      // The whole word is already consumed, so "}}" ends one group, not two.
      if (word[0] == '}') return true;
      // Bounds the recursion between Node and Group, so deeply nested input cannot exhaust the
      // stack. A child of any kind counts, not just a nested group.
      if (depth + 1 > kMaxValueDepth) return Fail(at, "groups nested too deeply");
      auto child = std::make_unique<ValueNode>();
      // The child lives on the heap, so this reference holds even if the vector grows. Adding it
      // before it is parsed leaves a partly read child in the tree on failure.
      ValueNode& c = *child;
      node.children.push_back(std::move(child));
      if (!Node(word, at, c, depth + 1)) return false;
    }
  }

  Reader reader_;
  size_t failAt_ = 0;
  std::string reason_;
};

void AppendNode(std::string& out, const ValueNode& node, bool lineNumbers, int depth) {
  // The break comes before each node, not after it, so the text starts with a line break and ends
  // without one. The parser skips it as a blank.
  out += '\n';
  if (lineNumbers) {
    char number[16];
    // Numbered text is for display only: ParseValueNode would take the number for a kind word and
    // fail.
    std::snprintf(number, sizeof number, "%6d", static_cast<int>(node.rowIndex));
    out += number;
  }
  AppendIndent(out, depth);
  out += ValueKindWord(node.kind);
  out += ' ';
  out += node.name;
  out += " = ";
  switch (node.kind) {
    case kValueBool:
      out += node.BoolValue() ? "true" : "false";
      break;
    case kValueInt:
      out += std::to_string(node.IntValue());
      break;
    case kValueFloat:
      AppendFloat(out, node.FloatValue());
      break;
    case kValueString:
      out += '"';
      out += node.text;
      out += '"';
      break;
    case kValueGroup:
      out += '{';
      for (const std::unique_ptr<ValueNode>& child : node.children) {
        if (child) AppendNode(out, *child, lineNumbers, depth + 1);
      }
      // The closing brace belongs to no row, so its line has no number even with `lineNumbers`. An
      // empty group still takes two lines.
      out += '\n';
      AppendIndent(out, depth);
      out += '}';
      break;
    default:
      break;  // no value
  }
}

}  // namespace

bool IsValueTextSpace(char c) {
  // Narrower than isspace on purpose of the grammar: a form feed or vertical tab counts as part of
  // a word, and the locale has no influence.
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The counterpart of Parser::KindOf. A kind added to one must be added to the other, or written
// text will not read back.
const char* ValueKindWord(int32_t kind) {
  switch (kind) {
    case kValueBool:
      return "bool";
    case kValueInt:
      return "int";
    case kValueFloat:
      return "float";
    case kValueString:
      return "string";
    case kValueGroup:
      return "group";
    default:
      return "none";
  }
}

void AppendValueText(std::string& out, const ValueNode& node, bool lineNumbers, int depth) {
  AppendNode(out, node, lineNumbers, depth);
}

std::string ValueText(const ValueNode& node, bool lineNumbers, int depth) {
  std::string out;
  AppendNode(out, node, lineNumbers, depth);
  return out;
}

std::string ValueTableText(const ValueNode& root) {
  return ValueText(root, false, 0);
}

ValueParse ParseValueNode(std::string_view text, ValueNode& out) {
  // The parser keeps views into `text`, which must stay alive for this call only: names and
  // strings are copied into the nodes, and the reason is an owned string.
  Parser parser(text);
  return parser.Run(out);
}

}  // namespace qe
