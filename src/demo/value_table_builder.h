#pragma once
// Builds ".valuetable" block bytes in memory, for tests, fuzz seeds and the
// demo level generator.
//
// Two levels:
//  - ValueSpec trees, a readable description of the objects' values, laid out
//    as the level save lays them out (names sorted by bytes with ids 0, 1 ...,
//    nodes children first). BuildValueTableBlock also says at which row each
//    root group landed, which is what an object record stores.
//  - RawValueBlock, every string and node exactly as given (ids, rows, child
//    rows, header counts), for tables a save would never write: shared or
//    looping children, rows out of range, unsorted or repeated string ids.
//
// The writers here are independent of the program's serialiser on purpose,
// so that a test comparing the two can catch a fault in either.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qe {

struct ValueNode;
struct ValueStore;

// One value of a readable description. `value` is the 32-bit cell of bool,
// int and float values (float as its bits), `text` the string value,
// `children` a group's members in order.
struct ValueSpec {
  int32_t kind = 0;
  std::string name;
  uint32_t value = 0;
  std::string text;
  std::vector<ValueSpec> children;

  static ValueSpec Bool(std::string name, bool b);
  static ValueSpec None(std::string name);
  static ValueSpec Int(std::string name, int32_t i);
  static ValueSpec Float(std::string name, float f);
  static ValueSpec FloatBits(std::string name, uint32_t bits);
  static ValueSpec String(std::string name, std::string text);
  static ValueSpec Group(std::string name, std::vector<ValueSpec> children = {});
  // An object's value table: a group "obj" whose first value is the string
  // "Class" = cls, followed by `more`.
  static ValueSpec Object(const std::string& cls, std::vector<ValueSpec> more = {});

  bool operator==(const ValueSpec& other) const;
  bool operator!=(const ValueSpec& other) const { return !(*this == other); }
};

// Readable one-line form, e.g. `group G {bool B=1, string S="x"}`; also used
// by GoogleTest to print a spec.
std::string ToString(const ValueSpec& spec);
void PrintTo(const ValueSpec& spec, std::ostream* os);

// The description of a tree read by the program (kind, name, value cell,
// text, children; row numbers are not part of it). Bool cells compare as 0/1.
ValueSpec SpecFromNode(const ValueNode& node);
// All roots of a store, in order.
std::vector<ValueSpec> SpecsFromStore(const ValueStore& store);

// The block for these roots as the level save writes it. `rootRows`, when
// given, receives the row of each root (-1 for a root that is not a group;
// such roots are not written, as in a save).
std::vector<uint8_t> BuildValueTableBlock(const std::vector<ValueSpec>& roots,
                                          std::vector<int32_t>* rootRows = nullptr);

// A block written exactly as described.
struct RawValueBlock {
  struct String {
    std::string text;
    uint32_t id = 0;
    uint32_t refCount = 0;
  };
  struct Node {
    int32_t kind = 0;  // written as its low 16 bits
    uint32_t row = 0;  // head and tail row index
    uint32_t nameId = 0;
    uint32_t value = 0;              // bool (low byte), int, float bits
    std::string text;                // string value
    std::vector<uint32_t> children;  // group child rows
  };
  std::vector<String> strings;
  std::vector<Node> nodes;
  // Header counts to write instead of the real ones (corrupt tables).
  std::optional<uint32_t> stringCount;
  std::optional<uint32_t> nodeCount;

  // Adds a string and returns its id (the next free one unless given).
  uint32_t AddString(std::string text, std::optional<uint32_t> id = std::nullopt);
  // Adds a node whose row is its position; returns that row.
  uint32_t AddNode(int32_t kind, uint32_t nameId, uint32_t value = 0, std::string text = {});
  uint32_t AddGroup(uint32_t nameId, std::vector<uint32_t> children);

  std::vector<uint8_t> Bytes() const;

  // Byte offset of node `r` in Bytes() (for tests that cut or patch a table).
  size_t NodeOffset(size_t r) const;
  // Size of the whole string part including its 20-byte header.
  size_t StringPartSize() const;
};

// Small named tables for fuzz seeds and smoke tests: well-formed level values
// and a few odd link patterns (shared child, loop, row out of range).
struct ValueTableSample {
  std::string name;
  std::vector<uint8_t> bytes;
};
std::vector<ValueTableSample> ValueTableSamples();

}  // namespace qe
