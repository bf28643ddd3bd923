/*
 * Turns trees of named values into value table bytes, and turns trees the program has read back
 * into the same description for comparison. A description is built in two passes: the first counts
 * the names and gives them ids, the second flattens the trees into rows that refer to names by id
 * and to children by row. Both passes fill a raw block, whose byte writer is the single place
 * where the format is produced. Raw blocks can also be filled by hand, with links and counts that
 * no tree could give. The size and offset functions repeat the writer's layout arithmetic, so a
 * change to one must be made in the other.
 */
#include "demo/value_table_builder.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>

#include "scene/value_table.h"

namespace qe {

namespace {

void PutU8(std::vector<uint8_t>& out, uint8_t v) {
  out.push_back(v);
}
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 16) & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 24));
}
void PutZeros(std::vector<uint8_t>& out, size_t n) {
  out.insert(out.end(), n, 0);
}
void PutText(std::vector<uint8_t>& out, const std::string& s) {
  out.insert(out.end(), s.begin(), s.end());
  out.push_back(0);
}

// Size of a node's payload alone, between its head and tail. It must match the switch in
// RawValueBlock::Bytes case by case, or NodeOffset drifts from the second node on.
size_t ValueSize(const RawValueBlock::Node& node) {
  switch (node.kind) {
    case kValueBool:
      return 1;
    case kValueInt:
    case kValueFloat:
      return 4;
    case kValueString:
      return node.text.size() + 1;
    case kValueGroup:
      return 4 + 8 * node.children.size();
    default:
      return 0;
  }
}

// Lays out one description tree children first, appending raw nodes.
uint32_t LayOut(const ValueSpec& spec, const std::map<std::string, uint32_t>& ids,
                RawValueBlock& block) {
  RawValueBlock::Node node;
  node.kind = spec.kind;
  // Throws std::out_of_range for a name that was not counted, so CountNames has to visit the same
  // nodes as this function.
  node.nameId = ids.at(spec.name);
  node.value = spec.value;
  node.text = spec.text;
  for (const ValueSpec& child : spec.children) node.children.push_back(LayOut(child, ids, block));
  // Taken only after the loop, because each child has appended its own subtree by then. For the
  // "nested" sample the rows are X 0, Deep 1, S 2, Inner 3, B 4 and Root 5, so a parent's row is
  // higher than those of its descendants.
  node.row = static_cast<uint32_t>(block.nodes.size());
  block.nodes.push_back(std::move(node));
  return block.nodes.back().row;
}

// Counts each use of a name over the whole tree, the group's own name included; the totals become
// the reference counts of the strings.
void CountNames(const ValueSpec& spec, std::map<std::string, uint32_t>& counts) {
  ++counts[spec.name];
  for (const ValueSpec& child : spec.children) CountNames(child, counts);
}

void Describe(const ValueSpec& spec, std::ostream& os) {
  switch (spec.kind) {
    case kValueBool:
      os << "bool " << spec.name << "=" << spec.value;
      break;
    case kValueNone:
      os << "none " << spec.name;
      break;
    case kValueInt:
      os << "int " << spec.name << "=" << static_cast<int32_t>(spec.value);
      break;
    case kValueFloat: {
      float f;
      std::memcpy(&f, &spec.value, sizeof f);
      // The bits are printed beside the number because different floats can print alike, and specs
      // compare by bits.
      os << "float " << spec.name << "=" << f << " (0x" << std::hex << spec.value << std::dec
         << ")";
      break;
    }
    case kValueString:
      os << "string " << spec.name << "=\"" << spec.text << "\"";
      break;
    case kValueGroup:
      os << "group " << spec.name << " {";
      for (size_t i = 0; i < spec.children.size(); ++i) {
        if (i) os << ", ";
        Describe(spec.children[i], os);
      }
      os << "}";
      break;
    default:
      os << "kind" << spec.kind << " " << spec.name;
      break;
  }
}

}  // namespace

// --- ValueSpec -------------------------------------------------------------------

ValueSpec ValueSpec::Bool(std::string name, bool b) {
  ValueSpec s;
  s.kind = kValueBool;
  s.name = std::move(name);
  s.value = b ? 1 : 0;
  return s;
}

ValueSpec ValueSpec::None(std::string name) {
  ValueSpec s;
  s.kind = kValueNone;
  s.name = std::move(name);
  return s;
}

ValueSpec ValueSpec::Int(std::string name, int32_t i) {
  ValueSpec s;
  s.kind = kValueInt;
  s.name = std::move(name);
  // Negative numbers keep their two's complement bits, so -1 is stored as 0xFFFFFFFF; Describe
  // casts back to print the sign.
  s.value = static_cast<uint32_t>(i);
  return s;
}

ValueSpec ValueSpec::Float(std::string name, float f) {
  uint32_t bits;
  // Copies the bits rather than converting the number: 1.0f becomes 0x3F800000, not 1.
  std::memcpy(&bits, &f, sizeof bits);
  return FloatBits(std::move(name), bits);
}

ValueSpec ValueSpec::FloatBits(std::string name, uint32_t bits) {
  ValueSpec s;
  s.kind = kValueFloat;
  s.name = std::move(name);
  s.value = bits;
  return s;
}

ValueSpec ValueSpec::String(std::string name, std::string text) {
  ValueSpec s;
  s.kind = kValueString;
  s.name = std::move(name);
  s.text = std::move(text);
  return s;
}

ValueSpec ValueSpec::Group(std::string name, std::vector<ValueSpec> children) {
  ValueSpec s;
  s.kind = kValueGroup;
  s.name = std::move(name);
  s.children = std::move(children);
  return s;
}

ValueSpec ValueSpec::Object(const std::string& cls, std::vector<ValueSpec> more) {
  // "Class" is put in before the loop because child order is kept in the rows and counts in
  // comparisons.
  std::vector<ValueSpec> children{ValueSpec::String("Class", cls)};
  for (ValueSpec& v : more) children.push_back(std::move(v));
  return ValueSpec::Group("obj", std::move(children));
}

// Floats compare by their bits, so 0.0 and -0.0 differ while two NaNs with the same bits are
// equal. Children must match in order, not just in content.
bool ValueSpec::operator==(const ValueSpec& o) const {
  return kind == o.kind && name == o.name && value == o.value && text == o.text &&
         children == o.children;
}

std::string ToString(const ValueSpec& spec) {
  std::ostringstream os;
  Describe(spec, os);
  return os.str();
}

void PrintTo(const ValueSpec& spec, std::ostream* os) {
  *os << ToString(spec);
}

ValueSpec SpecFromNode(const ValueNode& node) {
  ValueSpec s;
  s.kind = node.kind;
  s.name = node.name;
  // The cell is copied only for kinds that use it and stays 0 for the rest, so a leftover cell in
  // a string or group node cannot make two equal trees differ. Any nonzero bool becomes 1, as
  // ValueSpec::Bool stores it.
  if (node.kind == kValueBool) {
    s.value = node.value != 0 ? 1 : 0;
  } else if (node.kind == kValueInt || node.kind == kValueFloat) {
    s.value = node.value;
  }
  if (node.kind == kValueString) s.text = node.text;
  for (const auto& child : node.children) s.children.push_back(SpecFromNode(*child));
  return s;
}

std::vector<ValueSpec> SpecsFromStore(const ValueStore& store) {
  std::vector<ValueSpec> out;
  for (const auto& root : store.roots) out.push_back(SpecFromNode(*root));
  return out;
}

// --- Blocks ------------------------------------------------------------------------

std::vector<uint8_t> BuildValueTableBlock(const std::vector<ValueSpec>& roots,
                                          std::vector<int32_t>* rootRows) {
  // The map merges repeated names and keeps them in byte order, which decides the ids below. Upper
  // case sorts before lower case, so "Visible" gets a lower id than "tree01".
  std::map<std::string, uint32_t> counts;
  for (const ValueSpec& root : roots) {
    // Must skip the same roots as the layout loop below, otherwise names of unwritten roots would
    // enter the string part.
    if (root.kind == kValueGroup) CountNames(root, counts);
  }
  RawValueBlock block;
  std::map<std::string, uint32_t> ids;
  for (const auto& [name, count] : counts) {
    // The id equals the string's position. In the "objects" sample "Class" is stored once, with id
    // 1 and count 2, as both groups use it.
    const uint32_t id = static_cast<uint32_t>(block.strings.size());
    block.strings.push_back({name, id, count});
    ids[name] = id;
  }
  if (rootRows) rootRows->clear();
  for (const ValueSpec& root : roots) {
    // Skipped roots still get an entry, so rootRows stays parallel to roots.
    int32_t row = -1;
    if (root.kind == kValueGroup) row = static_cast<int32_t>(LayOut(root, ids, block));
    if (rootRows) rootRows->push_back(row);
  }
  return block.Bytes();
}

uint32_t RawValueBlock::AddString(std::string text, std::optional<uint32_t> id) {
  uint32_t useId = 0;
  if (id) {
    useId = *id;
  } else {
    // One more than the highest id so far, not the first gap: ids 0 and 5 give 6. An empty list
    // gives 0.
    for (const String& s : strings) useId = std::max(useId, s.id + 1);
  }
  // The count is fixed at 1 however many nodes use the name; set refCount on the entry where it
  // matters.
  strings.push_back({std::move(text), useId, 1});
  return useId;
}

uint32_t RawValueBlock::AddNode(int32_t kind, uint32_t nameId, uint32_t value, std::string text) {
  Node node;
  node.kind = kind;
  // Fixed at the time of adding, so reordering nodes later leaves the old row numbers in place.
  node.row = static_cast<uint32_t>(nodes.size());
  node.nameId = nameId;
  node.value = value;
  node.text = std::move(text);
  nodes.push_back(std::move(node));
  return nodes.back().row;
}

uint32_t RawValueBlock::AddGroup(uint32_t nameId, std::vector<uint32_t> children) {
  const uint32_t row = AddNode(kValueGroup, nameId);
  // AddNode has just appended the group, so the last node is the right one. Child rows are stored
  // unchecked, which allows links to missing rows or to the group itself.
  nodes.back().children = std::move(children);
  return row;
}

size_t RawValueBlock::StringPartSize() const {
  size_t size = kValueStringHeaderSize;
  // Text, its terminating zero, then 4 bytes each for id and count: "Class" takes 14 bytes.
  for (const String& s : strings) size += s.text.size() + 1 + 8;
  return size;
}

size_t RawValueBlock::NodeOffset(size_t r) const {
  size_t at = StringPartSize() + kValueNodeHeaderSize;
  // A row past the end stops at the last node and so gives the end of the block. Sizes come from
  // the actual nodes, whatever nodeCount says.
  for (size_t i = 0; i < r && i < nodes.size(); ++i) {
    at += kValueNodeHeadSize + ValueSize(nodes[i]) + kValueNodeTailSize;
  }
  return at;
}

// Writes the string part, then the node part, each behind a header that carries its count twice.
// The "one_bool" sample comes to 141 bytes: 40 for the strings, 18 for the node header, 36 for the
// bool and 47 for the group.
std::vector<uint8_t> RawValueBlock::Bytes() const {
  std::vector<uint8_t> out;
  // An override changes only the header; all the strings present are still written.
  const uint32_t s = stringCount.value_or(static_cast<uint32_t>(strings.size()));
  PutZeros(out, 6);
  PutU32(out, s);
  PutZeros(out, 6);
  PutU32(out, s);
  for (const String& str : strings) {
    PutText(out, str.text);
    PutU32(out, str.id);
    PutU32(out, str.refCount);
  }
  const uint32_t n = nodeCount.value_or(static_cast<uint32_t>(nodes.size()));
  PutZeros(out, 5);
  PutU32(out, n);
  PutZeros(out, 5);
  PutU32(out, n);
  for (const Node& node : nodes) {
    PutU16(out, static_cast<uint16_t>(node.kind & 0xFFFF));
    PutU8(out, 0);
    PutU32(out, node.row);
    PutU32(out, 1);
    PutU32(out, node.nameId);
    PutZeros(out, 12);
    switch (node.kind) {
      case kValueBool:
        PutU8(out, static_cast<uint8_t>(node.value & 0xFF));
        break;
      case kValueInt:
      case kValueFloat:
        PutU32(out, node.value);
        break;
      case kValueString:
        PutText(out, node.text);
        break;
      case kValueGroup:
        PutU32(out, static_cast<uint32_t>(node.children.size()));
        for (uint32_t c : node.children) {
          PutU32(out, c);
          PutU32(out, 1);
        }
        break;
      // None and unknown kinds have no payload, so the tail follows the head directly.
      default:
        break;
    }
    // The tail repeats the row from the head.
    PutU32(out, node.row);
    PutU32(out, 0);
  }
  return out;
}

std::vector<ValueTableSample> ValueTableSamples() {
  std::vector<ValueTableSample> out;
  // No objects have values: headers only.
  out.push_back({"empty", BuildValueTableBlock({})});
  // One group holding one bool: the smallest useful table.
  out.push_back(
      {"one_bool", BuildValueTableBlock({ValueSpec::Group("G", {ValueSpec::Bool("B", true)})})});
  // Two objects with every kind of value, as the load looks them up.
  out.push_back(
      {"objects",
       BuildValueTableBlock(
           {ValueSpec::Group("tree01",
                             {ValueSpec::String("Class", "CInstance"),
                              ValueSpec::Bool("Visible", false), ValueSpec::Float("Diffuse", 0.75f),
                              ValueSpec::Int("Height", 12), ValueSpec::None("Marker")}),
            ValueSpec::Group(
                "trigger",
                {ValueSpec::String("Class", "CStartTrigger"), ValueSpec::Int("R", 10),
                 ValueSpec::Int("G", 20), ValueSpec::Int("B", 30),
                 ValueSpec::Float("FogPower", 2.0f), ValueSpec::Float("FogHalf", 0.5f)})})});
  // Groups inside groups.
  out.push_back(
      {"nested",
       BuildValueTableBlock({ValueSpec::Group(
           "Root", {ValueSpec::Group("Inner", {ValueSpec::Group("Deep", {ValueSpec::Int("X", -1)}),
                                               ValueSpec::String("S", "")}),
                    ValueSpec::Bool("B", true)})})});
  // Two groups naming the same child, a group naming itself, a row past the end.
  {
    RawValueBlock raw;
    const uint32_t a = raw.AddString("A");
    const uint32_t v = raw.AddString("V");
    // This node gets row 0 and the groups below rows 1, 2 and 3; the second group therefore also
    // links to the first.
    const uint32_t child = raw.AddNode(kValueInt, v, 7);
    raw.AddGroup(a, {child});
    raw.AddGroup(a, {child, 1, 99});
    // The next node's row is the current node count, so it can be named as a child before the
    // group exists.
    const uint32_t self = static_cast<uint32_t>(raw.nodes.size());
    raw.AddGroup(a, {self});
    out.push_back({"odd_links", raw.Bytes()});
  }
  return out;
}

}  // namespace qe
