#pragma once
// Script values of the level's objects, read from and written to the scene
// container's ".valuetable" block.
//
// The block holds a table of name strings and a flat list of nodes in which
// group nodes name their children by position. The level keeps it twice:
//  - a flat, read-only list of ValueEntry rows, used while the object records
//    are decoded (lookups with defaults by row and property name), held in a
//    packed form of 16 bytes a row once the level is loaded (PackFlatRows);
//  - ValueNode trees, one ValueTable per root group, which instances observe,
//    the value editor changes and the level save writes back.
//
// Block layout (little-endian, no alignment):
//   string header (20 bytes): 6 zero bytes, u32 S, 6 zero bytes, u32 S
//   S strings: text with its zero byte, u32 id, u32 reference count
//   node header (18 bytes): 5 zero bytes, u32 N, 5 zero bytes, u32 N
//   N nodes: u16 kind, u8 0, u32 row, u32 1, u32 name id, 3 x u32 0 (27-byte
//            head), the value, then u32 row, u32 0 (8-byte tail)
// Values: bool 1 byte; "no value" nothing; int/float 4 bytes; string text
// with its zero byte; group u32 K then K x (u32 child row, u32 1).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/function_ref.h"
#include "scene/slot_pool.h"

namespace qe {

// Node kinds (16-bit on disk, sign-extended to 32 bits in memory).
enum ValueKind : int32_t {
  kValueBool = 257,
  kValueNone = 258,
  kValueInt = 259,
  kValueFloat = 260,
  kValueString = 261,
  kValueGroup = 262,
};

// Fixed sizes of the block's parts.
constexpr size_t kValueStringHeaderSize = 20;
constexpr size_t kValueNodeHeaderSize = 18;
constexpr size_t kValueNodeHeadSize = 27;
constexpr size_t kValueNodeTailSize = 8;

// Trees read from a block are never nested deeper than this (the root is at
// depth 0). A deeper node is not attached to its group and stays a root of its
// own, so code that walks trees recursively is safe on any file.
constexpr int kMaxValueDepth = 256;

// The child rows of a group in the flat table, as stored: a view of row
// numbers held by the table's owner (the ValueStore that read them). Packed
// to 12 bytes (4-byte alignment), so that a flat row keeps its small fields
// in what would be padding.
#pragma pack(push, 4)
class ValueRows {
 public:
  ValueRows() = default;
  ValueRows(const uint32_t* rows, size_t count)
      : rows_(rows), count_(static_cast<uint32_t>(count)) {}

  const uint32_t* begin() const { return rows_; }
  const uint32_t* end() const { return rows_ + count_; }
  std::reverse_iterator<const uint32_t*> rbegin() const {
    return std::reverse_iterator<const uint32_t*>(end());
  }
  std::reverse_iterator<const uint32_t*> rend() const {
    return std::reverse_iterator<const uint32_t*>(begin());
  }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  uint32_t operator[](size_t i) const { return rows_[i]; }
  friend bool operator==(const ValueRows& a, const ValueRows& b) {
    return a.count_ == b.count_ && std::equal(a.begin(), a.end(), b.begin());
  }
  friend bool operator!=(const ValueRows& a, const ValueRows& b) { return !(a == b); }
  friend bool operator==(const ValueRows& a, const std::vector<uint32_t>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  const uint32_t* rows_ = nullptr;
  uint32_t count_ = 0;
};
#pragma pack(pop)
static_assert(sizeof(ValueRows) == 12, "ValueRows is 12 bytes");

// The block's name strings by id, for the flat table. The texts are views
// into storage of the store that read them (see ValueEntry).
class ValueStrings {
 public:
  size_t size() const { return byId_.size(); }
  bool empty() const { return byId_.empty(); }
  // The text of `id`; null when there is none.
  const std::string_view* Find(uint32_t id) const;
  // The text of `id`; throws std::out_of_range when there is none.
  std::string_view at(uint32_t id) const;
  void clear() { byId_.clear(); }
  // Room for `count` texts without moving the list.
  void Reserve(size_t count) { byId_.reserve(count); }
  // Adds the text of `id` as read, in any order of ids. Seal() must follow
  // before any lookup: it orders the ids, and of a repeated id keeps the
  // text added last.
  void Add(uint32_t id, std::string_view text) { byId_.emplace_back(id, text); }
  void Seal();
  // The ids in ascending order, each with its text.
  const std::vector<std::pair<uint32_t, std::string_view>>& ById() const { return byId_; }

  friend bool operator==(const ValueStrings& a, const ValueStrings& b) {
    return a.byId_ == b.byId_;
  }
  friend bool operator!=(const ValueStrings& a, const ValueStrings& b) { return !(a == b); }
  // The same ids with the same texts as a map of owned texts.
  friend bool operator==(const ValueStrings& a, const std::map<uint32_t, std::string>& b) {
    return a.size() == b.size() &&
           std::equal(a.byId_.begin(), a.byId_.end(), b.begin(), [](const auto& x, const auto& y) {
             return x.first == y.first && x.second == y.second;
           });
  }

 private:
  std::vector<std::pair<uint32_t, std::string_view>> byId_;
};

// One row of the flat table: row r is the r-th node of the block. The value is
// held in the field of the entry's own kind; the others stay zero or empty.
// A row holds no storage of its own: its name and its text view the store's
// `rowTexts` (where `strings` points too), its child rows the store's
// `childRows`. They stay valid as long as the store that read them, until
// it is cleared or read again (and across a move of the store); they do not
// depend on the container block they were read from, which a save replaces.
// A row made by hand must point at storage that outlives it.
struct ValueEntry {
  // The views first, then the child rows (12 bytes) with the kind and the
  // bool beside them, then the two 32-bit values: a row is 56 bytes.
  std::string_view name;
  std::string_view text;  // string value
  ValueRows children;     // child rows of a group, as stored
  int16_t kind = 0;       // as stored (16 bits on disk)
  bool boolValue = false;
  int32_t intValue = 0;
  float floatValue = 0.0f;
};
static_assert(sizeof(ValueEntry) == 56, "ValueEntry is 56 bytes");

// The name or the text of a value node. Read from a block, it views bytes
// that the store keeps for its trees (no allocation and no copy per node);
// set by an edit or copied from another text, it owns a copy of its own
// (copy on edit), so an edit never writes into what other nodes or the flat
// rows view. Either way data() is followed by a zero byte, and the text may
// hold zero bytes of its own (it keeps its size).
//
// Lifetime: a viewing text is valid as long as the storage it views, which
// for trees read from a block is the store's `treeTexts`: until the store is
// cleared or its trees are read again. The trees are destroyed at that same
// moment, so a node held by the store is always safe to read. A copy of a
// text always owns its bytes, so copied trees (undo snapshots, duplicates)
// outlive the store safely; moving a text moves what it holds.
//
// A text is 12 bytes with 4-byte alignment, so that a node's two texts and
// its four 32-bit fields leave no padding: the pointer is kept in two 32-bit
// words (read and written whole through memcpy), the size in the low 30 bits
// of a third word and the two flags in its top bits. A text is therefore at
// most kMaxSize bytes long: setting a longer one throws std::length_error
// and leaves the text as it was, and the reading of a block refuses a longer
// name or string as malformed.
class ValueText {
 public:
  static constexpr size_t kMaxSize = (size_t(1) << 30) - 1;

  ValueText() noexcept { Forget(); }
  explicit ValueText(std::string_view text) : ValueText() { assign(text); }
  ValueText(const ValueText& other) : ValueText() { assign(other.view()); }
  ValueText(ValueText&& other) noexcept {
    std::memcpy(words_, other.words_, sizeof words_);
    other.Forget();
  }
  ~ValueText() { Release(); }
  ValueText& operator=(const ValueText& other) {
    if (this != &other) assign(other.view());
    return *this;
  }
  ValueText& operator=(ValueText&& other) noexcept;
  ValueText& operator=(std::string_view text) {
    assign(text);
    return *this;
  }
  ValueText& operator=(const std::string& text) {
    assign(text);
    return *this;
  }
  ValueText& operator=(const char* text) {
    assign(std::string_view(text));
    return *this;
  }

  // A text viewing `text`, which must hold no zero byte, must be followed by
  // one and must outlive every node that holds the view (see above). Every
  // text read from a block is such a text. A view longer than kMaxSize
  // gives an empty text (the reading of a block never asks for one).
  static ValueText Viewing(std::string_view text) noexcept;

  // Takes an owned copy of `text` (which may view this text's own bytes).
  // Throws std::length_error, before anything changes, when `text` is
  // longer than kMaxSize.
  void assign(std::string_view text);
  void clear() noexcept;

  const char* data() const {
    const char* p;
    std::memcpy(&p, words_, sizeof p);
    return p;
  }
  const char* c_str() const { return data(); }
  size_t size() const { return words_[kBitsWord] & kSizeMask; }
  size_t length() const { return size(); }
  bool empty() const { return size() == 0; }
  const char* begin() const { return data(); }
  const char* end() const { return data() + size(); }
  char operator[](size_t i) const { return data()[i]; }
  // True while the text views storage it does not own.
  bool IsView() const { return (words_[kBitsWord] & kOwnedBit) == 0 && size() > 0; }

  std::string_view view() const { return std::string_view(data(), size()); }
  // The text up to its first zero byte: what a C string of it holds, and
  // what a save writes.
  std::string_view CText() const {
    return (words_[kBitsWord] & kHasZeroBit) == 0 ? view() : std::string_view(data());
  }
  operator std::string_view() const { return view(); }
  operator std::string() const { return std::string(data(), size()); }
  std::string str() const { return std::string(data(), size()); }

  friend bool operator==(const ValueText& a, const ValueText& b) { return a.view() == b.view(); }
  friend bool operator!=(const ValueText& a, const ValueText& b) { return a.view() != b.view(); }
  friend bool operator==(const ValueText& a, std::string_view b) { return a.view() == b; }
  friend bool operator!=(const ValueText& a, std::string_view b) { return a.view() != b; }
  friend bool operator==(std::string_view a, const ValueText& b) { return a == b.view(); }
  friend bool operator!=(std::string_view a, const ValueText& b) { return a != b.view(); }
  friend bool operator<(const ValueText& a, const ValueText& b) { return a.view() < b.view(); }
  friend std::string operator+(const ValueText& a, std::string_view b) {
    std::string out(a.view());
    out += b;
    return out;
  }
  friend std::string operator+(std::string_view a, const ValueText& b) {
    std::string out(a);
    out += b.view();
    return out;
  }
  friend std::string operator+(const ValueText& a, const ValueText& b) { return a + b.view(); }
  friend std::ostream& operator<<(std::ostream& out, const ValueText& text);

 private:
  static constexpr char kEmpty[1] = {0};
  // words_[0..1]: the pointer; words_[2]: the size and the flags.
  static constexpr int kBitsWord = sizeof(const char*) / sizeof(uint32_t);
  static constexpr uint32_t kSizeMask = (uint32_t(1) << 30) - 1;
  static constexpr uint32_t kHasZeroBit = uint32_t(1) << 30;  // holds a zero byte of its own
  static constexpr uint32_t kOwnedBit = uint32_t(1) << 31;    // data() is ours to delete

  void Set(const char* data, uint32_t bits) noexcept {
    std::memcpy(words_, &data, sizeof data);
    words_[kBitsWord] = bits;
  }
  void Release() noexcept {
    if (words_[kBitsWord] & kOwnedBit) delete[] data();
  }
  void Forget() noexcept { Set(kEmpty, 0); }

  uint32_t words_[kBitsWord + 1];
};
static_assert(sizeof(ValueText) == sizeof(const char*) + sizeof(uint32_t) &&
                  alignof(ValueText) == alignof(uint32_t),
              "a value text is its pointer and one 32-bit word, with 4-byte alignment");

struct ValueNode;

// A group's children, in order: the vector operations its users need over
// one allocation that holds the 32-bit size and capacity followed by the
// items, so that a node spends 8 bytes on it (a pointer) instead of 16. A
// list that never held a child (a leaf's, most nodes') takes no allocation.
class ValueChildren {
 public:
  using value_type = std::unique_ptr<ValueNode>;
  using iterator = value_type*;
  using const_iterator = const value_type*;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  ValueChildren() = default;
  ValueChildren(const ValueChildren&) = delete;
  ValueChildren& operator=(const ValueChildren&) = delete;
  ValueChildren(ValueChildren&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  ValueChildren& operator=(ValueChildren&& other) noexcept;
  // Takes the nodes of `from`, in order.
  ValueChildren& operator=(std::vector<value_type>&& from);
  ~ValueChildren() { Free(); }

  size_t size() const { return block_ ? block_->size : 0; }
  bool empty() const { return size() == 0; }
  size_t capacity() const { return block_ ? block_->capacity : 0; }
  value_type& operator[](size_t i) { return Items()[i]; }
  const value_type& operator[](size_t i) const { return Items()[i]; }
  value_type& back() { return Items()[block_->size - 1]; }
  const value_type& back() const { return Items()[block_->size - 1]; }
  value_type* data() { return block_ ? Items() : nullptr; }
  const value_type* data() const { return block_ ? Items() : nullptr; }
  iterator begin() { return data(); }
  iterator end() { return block_ ? Items() + block_->size : nullptr; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return block_ ? Items() + block_->size : nullptr; }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

  void push_back(value_type&& node) {
    if (block_ == nullptr || block_->size == block_->capacity) Grow(size() + 1);
    new (Items() + block_->size) value_type(std::move(node));
    ++block_->size;
  }
  // Room for `count` children without a move of the items.
  void reserve(size_t count) {
    if (count > capacity()) Reallocate(count);
  }
  // Destroys the children; the allocation stays for new ones.
  void clear();

 private:
  // The start of the allocation; the items follow it.
  struct Block {
    uint32_t size;
    uint32_t capacity;
  };
  static_assert(sizeof(Block) % alignof(value_type) == 0, "the items follow the counts aligned");

  value_type* Items() { return reinterpret_cast<value_type*>(block_ + 1); }
  const value_type* Items() const { return reinterpret_cast<const value_type*>(block_ + 1); }
  void Grow(size_t needed);
  void Reallocate(size_t capacity);
  void Free();

  Block* block_ = nullptr;  // null until the list first holds room for a child
};

// One script value. A group owns its children. Bool, int and float values
// share one 32-bit cell (`value`), read through the accessors by kind; the raw
// cell is written back bit for bit, so odd float bit patterns survive a save.
struct ValueNode {
  // A level holds one node per value: they come from a pool.
  QE_POOLED_ALLOCATION(ValueNode, 1024)

  ValueNode() = default;
  ValueNode(const ValueNode&) = delete;
  ValueNode& operator=(const ValueNode&) = delete;
  // Frees the subtree without recursion, so a very deep tree cannot exhaust
  // the stack.
  ~ValueNode();

  // The 32-bit fields first, side by side, then the two 12-byte texts and
  // the child list's pointer: a node is 48 bytes, without padding.
  int32_t kind = kValueInt;
  uint32_t value = 0;        // bool (0 or 1), int or float bits, by kind
  int32_t rowIndex = -1;     // row it was read from / written to; -1 when new
  int32_t saveCounter = -1;  // -1 when read; set while saving
  ValueText name;
  ValueText text;          // string value (kind 261)
  ValueChildren children;  // kind 262 only, in order

  bool BoolValue() const { return value != 0; }
  int32_t IntValue() const;
  float FloatValue() const;
  void SetBool(bool b) { value = b ? 1u : 0u; }
  void SetInt(int32_t i);
  void SetFloat(float f);
};

// A root group with its subtree.
using ValueTable = ValueNode;

// A flat row in 16 bytes instead of 56, for a level's table held while the
// level is open: its name and text as places in the store's `rowTexts`, its
// child rows as a place in `childRows`. Made by PackFlatRows only.
struct PackedValueRow {
  uint32_t nameAt = 0;    // where the name lies in rowTexts
  uint16_t nameSize = 0;  // its length (0: no name)
  int16_t kind = 0;       // as stored
  uint32_t cell = 0;      // bool (0 or 1), int or float bits; string: where the
                          // text lies; group: where its child rows begin
  uint32_t count = 0;     // string: the text's length; group: its child rows
};
static_assert(sizeof(PackedValueRow) == 16, "PackedValueRow is 16 bytes");

// All of a level's script values.
struct ValueStore {
  ValueStrings strings;             // string id -> text (flat table)
  std::vector<ValueEntry> entries;  // the flat table
  // What the flat rows and `strings` view: the name strings and the texts of
  // the string rows, each with its zero byte, and the child rows of the
  // groups, one run per group. Both are sized from the block before it is
  // read, so they never move while the rows are made; a move of the store
  // keeps them where they are.
  std::shared_ptr<char[]> rowTexts;
  std::unique_ptr<uint32_t[]> childRows;
  // What the trees' names and texts view: after BuildValueStore the same
  // buffer as `rowTexts` (so a text read once serves both), after
  // BuildTrees one of its own. It is let go only together with the trees
  // (Clear, or trees read again), never by a new flat read, so a tree never
  // outlives what it views. An edit gives a node an owned copy instead and
  // never writes here.
  std::shared_ptr<const char[]> treeTexts;
  std::vector<std::unique_ptr<ValueNode>> roots;  // owns every tree
  // The flat table in its packed form, after PackFlatRows (`entries` is then
  // empty); its names and texts lie in `rowTexts`, of `rowTextsSize` bytes,
  // and its child rows in `childRows`.
  std::vector<PackedValueRow> packedRows;
  size_t rowTextsSize = 0;
  // Used while saving: name -> use count, then -> new string id. std::string
  // orders by unsigned bytes, which is the order the block's names are in.
  std::map<std::string, uint32_t> nameMap;
  int32_t saveRowCounter = 0;

  // Empties everything (level close).
  void Clear();
};

// Fills the strings and the flat table from a ".valuetable" block.
// `data == nullptr` means the level has no such block: both are left empty and
// "\nValuetable not found" goes to the trace output. Every count, string end,
// child list and value length is checked against `size`: a malformed block
// keeps the strings and the rows read before the fault (a row counts once its
// head and value are complete), sends "\nMalformed valuetable: <reason>" to
// the trace output and returns false (false too when the block is missing);
// `fault`, when given, receives the reason (empty on success). Child rows are
// kept as stored; the lookups skip those outside the table.
bool BuildFlatTable(ValueStore& store, const uint8_t* data, size_t size,
                    std::string* fault = nullptr);

// Destroys the existing trees and builds new ones from the block (none when
// `data == nullptr`). Child rows that are out of range, that name a node
// already placed in a group, that would close a cycle or that would nest
// deeper than kMaxValueDepth are not followed (trace line); every node read
// ends up either in exactly one group or as a root. Roots are the unattached
// nodes in node order. Returns false when the block is missing or malformed
// (as for BuildFlatTable; the nodes read before the fault are kept) or when
// any child row was not followed; `fault` receives the first reason. At most
// a few link problems are traced one by one, the rest as a count.
bool BuildTrees(ValueStore& store, const uint8_t* data, size_t size, std::string* fault = nullptr);

// BuildFlatTable and BuildTrees together from one reading of the block (what
// a level load needs): the same strings, rows and trees, and the same trace
// lines except that a malformed block is reported once. Returns false, with
// the reason in `fault`, when the block is missing or malformed; child rows
// that are not followed are traced but leave the result true.
bool BuildValueStore(ValueStore& store, const uint8_t* data, size_t size,
                     std::string* fault = nullptr);

// BuildFlatTable and BuildTrees for a block held in a vector: null means the
// level has no ".valuetable" block, while an empty vector is a block that is
// present but holds nothing (malformed). With the pointer forms, pass a
// non-null pointer and size 0 for such a block.
bool BuildFlatTableFromBlock(ValueStore& store, const std::vector<uint8_t>* block,
                             std::string* fault = nullptr);
bool BuildTreesFromBlock(ValueStore& store, const std::vector<uint8_t>* block,
                         std::string* fault = nullptr);

// Puts the flat rows read by BuildValueStore or BuildFlatTable into their
// packed form (`packedRows`) and lets the rows go: what a level keeps while
// it is open, in less than a third of the memory. The flat lookups below,
// FlatRowCount and FlatRowsOf give the same as before; `strings`, which
// only the reading of rows needs, is emptied. Returns whether the
// rows were packed: rows that view storage other than the store's own (made
// by hand), or a name of 64 KiB or more, stay as they are.
bool PackFlatRows(ValueStore& store);
// The number of flat rows, packed or not.
size_t FlatRowCount(const ValueStore& store);
// The flat rows of the store: `entries` itself, or, when they were packed,
// the same rows made again in `copy` (they view the store's storage, as the
// rows did: valid until the store is cleared or read again).
struct FlatRowsCopy {
  std::vector<ValueEntry> rows;
};
const std::vector<ValueEntry>& FlatRowsOf(const ValueStore& store, FlatRowsCopy& copy);

// The flat row `row`, packed or not, as a flat row (viewing the store's
// storage, as the rows do); a row out of range gives an empty row.
ValueEntry FlatRowAt(const ValueStore& store, uint32_t row);
// Calls `visit(name, childRow)` for each child row of the group at `row`, in
// stored order, packed or not; child rows out of range are skipped, and a
// row out of range or not a group has none. Stops when `visit` returns false.
void ForEachChildRow(const ValueStore& store, uint32_t row,
                     FunctionRef<bool(std::string_view name, uint32_t childRow)> visit);

// The first root, in list order, whose rowIndex equals `rowIndex`; null if none.
ValueNode* FindRoot(const ValueStore& store, int32_t rowIndex);

// Flat lookups in the group at `row`: the value of its first child whose name
// equals `name` exactly, else the default. A child of another kind gives that
// lookup's own field, which is zero/empty for other kinds (only GetFloat
// converts an int). Rows out of range, and child rows out of range, are
// treated as absent.
//   GetString: default "CInstance" for "Class", empty otherwise.
//   GetFloat:  default 1.0 for "Diffuse", 0 otherwise.
//   GetInt:    default 0.
//   GetBool:   default true for "Visible" and "Shadow", false otherwise.
std::string GetString(const ValueStore& store, uint32_t row, std::string_view name);
float GetFloat(const ValueStore& store, uint32_t row, std::string_view name);
int32_t GetInt(const ValueStore& store, uint32_t row, std::string_view name);
bool GetBool(const ValueStore& store, uint32_t row, std::string_view name);
bool HasProperty(const ValueStore& store, uint32_t row, std::string_view name);

// Deletes the children, makes the node an int of value 0 (no text) and sets
// rowIndex and saveCounter to -1. The name is kept.
void ClearNode(ValueNode& node);
// Destroys the node with its subtree (same as letting the pointer go).
void DestroyNode(std::unique_ptr<ValueNode> node);

// The new contents of the ".valuetable" block for the store's trees: every
// root group's subtree, names sorted by bytes with ids 0, 1, 2 ..., nodes in
// post-order. Rebuilds `nameMap` (name -> new id), sets every written node's
// saveCounter and its rowIndex to its new row, and leaves saveRowCounter at
// the number of rows. Roots that are not groups are not written; their
// rowIndex becomes -1 so nothing refers to a row they no longer have.
std::vector<uint8_t> SerializeValueTables(ValueStore& store);

// The same, written where `place(n)` says: it is asked once, for the exact
// size n of the contents, and must return room for n bytes, which are then
// all written. Returns n. Writing over the old block's own bytes is safe: no
// value refers to them.
size_t SerializeValueTablesTo(ValueStore& store, FunctionRef<uint8_t*(size_t)> place);

}  // namespace qe
