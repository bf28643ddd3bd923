#pragma once
// The text form of script value trees, as the value editor shows them in the
// console and the selection export writes them, and the parser that reads an
// edited text back.
//
// A node is written as "\n", optionally its row index ("%6d"), four blanks
// per nesting depth, the kind word and a blank, "<name> = " and the value:
//
//     group Root = {
//         float Height = 12.500000
//         string Class = "CInstance"
//         bool Visible = false
//         int Count = 3
//     }
//
// Bools are "true" / "false", ints "%d", floats "%f" (six decimals, always
// with a '.' whatever the process locale), strings between double quotes.
// A group writes its children one level deeper, then "\n", its own indent
// and "}". Nodes of kinds the script language has no word for (the "no
// value" kind, damaged kinds) are written as "none <name> = " with nothing
// after the "=", and read back as "no value" nodes.
//
// The parser: kind words are compared without regard to case; the name runs
// up to a blank, tab, line break or "="; a string value runs up to the next
// line break, tab or double quote, so it cannot hold any of them. A group's
// "{" is optional, a word beginning with "}" ends it, and the end of the
// text ends every open group successfully. Words of any length are read
// whole; a name or a string longer than a value text holds
// (ValueText::kMaxSize bytes) fails the parse, as does nesting deeper than
// kMaxValueDepth.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "scene/value_table.h"

namespace qe {

// Appends the text form of `node` to `out`. With `lineNumbers`, each node's
// line carries its rowIndex. `depth` sets the indentation of the node's own
// line (the root of a table is written at depth 0).
void AppendValueText(std::string& out, const ValueNode& node, bool lineNumbers, int depth);

// The text form of `node` as a new string.
std::string ValueText(const ValueNode& node, bool lineNumbers = false, int depth = 0);

// The form the console and the ".values.txt" export use: no line numbers,
// depth 0. Matches the selection export's ValueTextPrinter.
std::string ValueTableText(const ValueNode& root);

// The kind word of a node kind ("bool", "int", "float", "string", "group";
// "none" for any other kind).
const char* ValueKindWord(int32_t kind);

// The result of reading a node back.
struct ValueParse {
  bool ok = false;
  // Offset in the parsed text where reading stopped: on failure the point
  // that could not be read (the start of a bad word or value, or where an
  // expected character was missing, the text's length at its end); on
  // success the offset just past the node.
  size_t stop = 0;
  // What went wrong, for the log; empty on success.
  std::string reason;
};

// Reads one node, starting with its kind word, from `text` into `out`. On
// success `out` holds the node (its rowIndex and saveCounter, and those of
// every child, -1). On failure `out` holds what was read so far and must be
// discarded.
ValueParse ParseValueNode(std::string_view text, ValueNode& out);

// Whether `c` ends a word: blank, tab, or a line break ('\n' or '\r').
bool IsValueTextSpace(char c);

}  // namespace qe
