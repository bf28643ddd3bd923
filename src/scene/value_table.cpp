#include "scene/value_table.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "base/function_ref.h"
#include "base/log.h"

namespace qe {

namespace {

// The smallest node: a 27-byte head, no value, an 8-byte tail. Used to bound
// how many nodes a block of a given size can possibly hold, so a corrupt
// count never makes us reserve more than the data could fill.
constexpr size_t kMinNodeSize = kValueNodeHeadSize + kValueNodeTailSize;
// Link problems are reported one by one up to this many, then summed up, so a
// hostile file cannot flood the trace output.
constexpr size_t kMaxReportedLinkFaults = 8;

// Bounds-checked little-endian reads over the block's bytes. Every read
// either succeeds completely or leaves the position where it was.
class Cursor {
 public:
  Cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t Pos() const { return pos_; }
  size_t Left() const { return size_ - pos_; }

  bool Skip(size_t n) {
    if (n > Left()) return false;
    pos_ += n;
    return true;
  }
  bool U8(uint8_t& out) {
    if (Left() < 1) return false;
    out = data_[pos_++];
    return true;
  }
  bool U16(uint16_t& out) {
    if (Left() < 2) return false;
    out = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
  }
  bool U32(uint32_t& out) {
    if (Left() < 4) return false;
    out = static_cast<uint32_t>(data_[pos_]) | (static_cast<uint32_t>(data_[pos_ + 1]) << 8) |
          (static_cast<uint32_t>(data_[pos_ + 2]) << 16) |
          (static_cast<uint32_t>(data_[pos_ + 3]) << 24);
    pos_ += 4;
    return true;
  }
  // Text up to its zero byte, which must lie inside the block; the position
  // ends past the zero.
  bool CString(std::string& out) {
    const void* end = Left() ? std::memchr(data_ + pos_, 0, Left()) : nullptr;
    if (!end) return false;
    const size_t len = static_cast<const uint8_t*>(end) - (data_ + pos_);
    out.assign(reinterpret_cast<const char*>(data_ + pos_), len);
    pos_ += len + 1;
    return true;
  }
  // The same, viewing the text in the block.
  bool CString(std::string_view& out) {
    const void* end = Left() ? std::memchr(data_ + pos_, 0, Left()) : nullptr;
    if (!end) return false;
    const size_t len = static_cast<const uint8_t*>(end) - (data_ + pos_);
    out = std::string_view(reinterpret_cast<const char*>(data_ + pos_), len);
    pos_ += len + 1;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Where the rows' texts and child rows go while a table is read: room for
// everything the block could hold, so the views handed out never move.
struct RowStorage {
  char* texts = nullptr;
  size_t textsUsed = 0;
  uint32_t* children = nullptr;
  size_t childrenUsed = 0;

  // A copy of a text read from the block, with its zero byte: every text so
  // kept came from the block with its zero byte, so they fit the room.
  std::string_view Keep(std::string_view text) {
    char* to = texts + textsUsed;
    if (!text.empty()) std::memcpy(to, text.data(), text.size());
    to[text.size()] = 0;
    textsUsed += text.size() + 1;
    return std::string_view(to, text.size());
  }
};

// How the reading of a row's value ended.
enum class ValueRead { kDone, kCutShort, kTextTooLong };

// Reads the row's value by its kind into the entry's field of that kind.
// Kinds without a value, and kinds this program does not know, have no value
// bytes. A string longer than a node's text can hold is refused before it is
// kept.
ValueRead ReadValue(Cursor& in, ValueEntry& entry, RowStorage& storage) {
  switch (entry.kind) {
    case kValueBool: {
      uint8_t b = 0;
      if (!in.U8(b)) return ValueRead::kCutShort;
      entry.boolValue = b != 0;
      return ValueRead::kDone;
    }
    case kValueInt: {
      uint32_t bits = 0;
      if (!in.U32(bits)) return ValueRead::kCutShort;
      entry.intValue = static_cast<int32_t>(bits);
      return ValueRead::kDone;
    }
    case kValueFloat: {
      uint32_t bits = 0;
      if (!in.U32(bits)) return ValueRead::kCutShort;
      std::memcpy(&entry.floatValue, &bits, sizeof(float));
      return ValueRead::kDone;
    }
    case kValueString: {
      std::string_view text;
      if (!in.CString(text)) return ValueRead::kCutShort;
      if (text.size() > ValueText::kMaxSize) return ValueRead::kTextTooLong;
      entry.text = storage.Keep(text);
      return ValueRead::kDone;
    }
    case kValueGroup: {
      uint32_t count = 0;
      if (!in.U32(count)) return ValueRead::kCutShort;
      // Each child takes an 8-byte pair: check the list fits before taking
      // room (the room holds one row for every 8 bytes of the block).
      if (count > in.Left() / 8) return ValueRead::kCutShort;
      uint32_t* to = storage.children + storage.childrenUsed;
      for (uint32_t i = 0; i < count; ++i) {
        uint32_t one = 0;
        in.U32(to[i]);
        in.U32(one);
      }
      storage.childrenUsed += count;
      entry.children = ValueRows(to, count);
      return ValueRead::kDone;
    }
    default:
      return ValueRead::kDone;
  }
}

// The bool, int or float cell of a tree node, bit for bit as stored.
uint32_t ValueBits(const ValueEntry& entry) {
  switch (entry.kind) {
    case kValueBool:
      return entry.boolValue ? 1u : 0u;
    case kValueInt:
      return static_cast<uint32_t>(entry.intValue);
    case kValueFloat: {
      uint32_t bits = 0;
      std::memcpy(&bits, &entry.floatValue, sizeof bits);
      return bits;
    }
    default:
      return 0;
  }
}

// Parses the whole block in one pass into the store's string map and flat
// rows (with the storage they view); `storedRows` receives each row's stored
// row index (offset 3), which only the trees keep. On a fault the strings and
// the rows read before it are kept (a row counts once its head and value are
// complete); the result names the problem and is empty when the whole table
// was read.
std::string ReadTable(const uint8_t* data, size_t size, ValueStore& store,
                      std::vector<int32_t>& storedRows) {
  ValueStrings& strings = store.strings;
  std::vector<ValueEntry>& entries = store.entries;
  Cursor in(data, size);
  // Every text with its zero byte lies in the block, and every child row
  // takes 8 of its bytes: this much room never runs out. Pages of it that
  // no text or row reaches are never touched.
  RowStorage storage;
  store.rowTexts.reset(size > 0 ? new char[size] : nullptr);
  store.rowTextsSize = size;
  store.childRows.reset(size >= 8 ? new uint32_t[size / 8] : nullptr);
  storage.texts = store.rowTexts.get();
  storage.children = store.childRows.get();

  uint32_t stringCount = 0;
  if (!in.Skip(6) || !in.U32(stringCount) || !in.Skip(10)) {
    return FormatText("string header cut short (%zu of %zu bytes)", size, kValueStringHeaderSize);
  }
  strings.clear();
  // A string takes at least its zero byte and its two numbers: the count is
  // bounded by the block before any room is taken for it.
  strings.Reserve(std::min<size_t>(stringCount, in.Left() / 9));
  auto readStrings = [&]() -> std::string {
    for (uint32_t i = 0; i < stringCount; ++i) {
      const size_t at = in.Pos();
      std::string_view text;
      uint32_t id = 0;
      uint32_t refs = 0;
      if (!in.CString(text)) {
        return FormatText("string %u of %u at byte %zu has no end", i, stringCount, at);
      }
      if (!in.U32(id) || !in.U32(refs)) {
        return FormatText("string %u of %u at byte %zu cut short", i, stringCount, at);
      }
      // Every name becomes a node's name, which holds at most kMaxSize bytes.
      if (text.size() > ValueText::kMaxSize) {
        return FormatText("string %u of %u at byte %zu is longer than %zu bytes", i, stringCount,
                          at, ValueText::kMaxSize);
      }
      strings.Add(id, storage.Keep(text));
    }
    return std::string();
  };
  const std::string stringFault = readStrings();
  // A repeated id keeps the last text.
  strings.Seal();
  if (!stringFault.empty()) return stringFault;
  // Name lookups by id: straight from a table when the ids are dense enough
  // for one (they are in every saved file), else by a search of the ids.
  const auto& byId = strings.ById();
  std::vector<const std::string_view*> nameOfId;
  if (!byId.empty() && byId.back().first < 2 * byId.size() + 64) {
    nameOfId.assign(size_t(byId.back().first) + 1, nullptr);
    for (const auto& [id, text] : byId) nameOfId[id] = &text;
  }
  auto findName = [&](uint32_t id) -> const std::string_view* {
    if (!nameOfId.empty()) return id < nameOfId.size() ? nameOfId[id] : nullptr;
    return strings.Find(id);
  };

  uint32_t nodeCount = 0;
  const size_t nodeHeaderAt = in.Pos();
  if (!in.Skip(5) || !in.U32(nodeCount) || !in.Skip(9)) {
    return FormatText("node header at byte %zu cut short", nodeHeaderAt);
  }
  const size_t room = std::min<size_t>(nodeCount, in.Left() / kMinNodeSize);
  entries.reserve(room);
  storedRows.reserve(room);
  // Rows of one level mostly repeat a few names: remember the last lookup.
  uint32_t lastNameId = 0;
  const std::string_view* lastName = nullptr;
  for (uint32_t r = 0; r < nodeCount; ++r) {
    const size_t at = in.Pos();
    uint16_t kind = 0;
    uint32_t row = 0;
    uint32_t nameId = 0;
    if (!in.U16(kind) || !in.Skip(1) || !in.U32(row) || !in.Skip(4) || !in.U32(nameId) ||
        !in.Skip(12)) {
      return FormatText("node %u of %u at byte %zu: head cut short", r, nodeCount, at);
    }
    ValueEntry& entry = entries.emplace_back();
    entry.kind = static_cast<int16_t>(kind);
    const ValueRead read = ReadValue(in, entry, storage);
    if (read != ValueRead::kDone) {
      const int32_t badKind = entry.kind;
      entries.pop_back();
      if (read == ValueRead::kTextTooLong) {
        return FormatText("node %u of %u at byte %zu: string longer than %zu bytes", r, nodeCount,
                          at, ValueText::kMaxSize);
      }
      return FormatText("node %u of %u at byte %zu: value of kind %d cut short", r, nodeCount, at,
                        badKind);
    }
    if (lastName == nullptr || nameId != lastNameId) {
      lastNameId = nameId;
      lastName = findName(nameId);
    }
    if (lastName != nullptr) entry.name = *lastName;
    storedRows.push_back(static_cast<int32_t>(row));
    if (!in.Skip(kValueNodeTailSize)) {
      return FormatText("node %u of %u at byte %zu: tail cut short", r, nodeCount, at);
    }
  }
  return std::string();
}

void ReportFault(const std::string& reason, std::string* fault) {
  TraceMessage("\nMalformed valuetable: %s", reason.c_str());
  if (fault && fault->empty()) *fault = reason;
}

// Union-find over the trees being linked: tells which tree a node is in, so
// that a link that would close a loop is seen without walking up the chain.
// A set's representative is always the top node of its tree, because a join
// only ever hangs a parentless node's tree below another tree.
class TreeSets {
 public:
  explicit TreeSets(size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), 0u); }
  // The node at the top of the tree that holds `i`.
  uint32_t Top(uint32_t i) {
    while (parent_[i] != i) {
      parent_[i] = parent_[parent_[i]];
      i = parent_[i];
    }
    return i;
  }
  // Hangs the tree topped by `child` below a node of the tree of `parent`.
  void Join(uint32_t parent, uint32_t child) { parent_[Top(child)] = Top(parent); }

 private:
  std::vector<uint32_t> parent_;
};

}  // namespace

// --- ValueStrings ------------------------------------------------------------

const std::string_view* ValueStrings::Find(uint32_t id) const {
  auto it = std::lower_bound(byId_.begin(), byId_.end(), id,
                             [](const auto& entry, uint32_t key) { return entry.first < key; });
  return it != byId_.end() && it->first == id ? &it->second : nullptr;
}

std::string_view ValueStrings::at(uint32_t id) const {
  const std::string_view* text = Find(id);
  if (text == nullptr) throw std::out_of_range("no value string with this id");
  return *text;
}

void ValueStrings::Seal() {
  // Saved tables number their strings upwards: then there is nothing to do.
  bool ascending = true;
  for (size_t i = 1; i < byId_.size() && ascending; ++i)
    ascending = byId_[i - 1].first < byId_[i].first;
  if (ascending) return;
  // Ordered by id, the texts of one id in the order they were added; of
  // each such run the last one stays.
  std::stable_sort(byId_.begin(), byId_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  size_t kept = 0;
  for (size_t i = 0; i < byId_.size(); ++i) {
    if (i + 1 < byId_.size() && byId_[i + 1].first == byId_[i].first) continue;
    byId_[kept++] = byId_[i];
  }
  byId_.resize(kept);
}

// --- ValueText ---------------------------------------------------------------

ValueText& ValueText::operator=(ValueText&& other) noexcept {
  if (this != &other) {
    Release();
    std::memcpy(words_, other.words_, sizeof words_);
    other.Forget();
  }
  return *this;
}

ValueText ValueText::Viewing(std::string_view text) noexcept {
  ValueText out;
  if (!text.empty() && text.size() <= kMaxSize)
    out.Set(text.data(), static_cast<uint32_t>(text.size()));
  return out;
}

void ValueText::assign(std::string_view text) {
  if (text.empty()) {
    clear();
    return;
  }
  if (text.size() > kMaxSize) throw std::length_error("value text longer than 1 GiB");
  // The copy is made before the old bytes go: `text` may view them.
  char* copy = new char[text.size() + 1];
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = 0;
  Release();
  const bool hasZero = std::memchr(copy, 0, text.size()) != nullptr;
  Set(copy, static_cast<uint32_t>(text.size()) | kOwnedBit | (hasZero ? kHasZeroBit : 0u));
}

void ValueText::clear() noexcept {
  Release();
  Forget();
}

std::ostream& operator<<(std::ostream& out, const ValueText& text) {
  return out << text.view();
}

// --- ValueChildren -----------------------------------------------------------

static_assert(sizeof(ValueChildren) == sizeof(void*), "ValueChildren is one pointer");
static_assert(sizeof(ValueText) == 12 || sizeof(void*) != 8, "ValueText is 12 bytes");
static_assert(sizeof(ValueNode) == 48 || sizeof(void*) != 8,
              "ValueNode is laid out without padding");

ValueChildren& ValueChildren::operator=(ValueChildren&& other) noexcept {
  if (this != &other) {
    Free();
    block_ = other.block_;
    other.block_ = nullptr;
  }
  return *this;
}

ValueChildren& ValueChildren::operator=(std::vector<value_type>&& from) {
  clear();
  reserve(from.size());
  for (value_type& node : from) push_back(std::move(node));
  from.clear();
  return *this;
}

void ValueChildren::clear() {
  if (!block_) return;
  value_type* items = Items();
  for (uint32_t i = block_->size; i > 0; --i) items[i - 1].~value_type();
  block_->size = 0;
}

void ValueChildren::Grow(size_t needed) {
  // Doubling, as a vector grows.
  Reallocate(std::max(needed, 2 * capacity()));
}

void ValueChildren::Reallocate(size_t capacity) {
  // The counts are 32-bit: a group never has more children than its table
  // has rows, which a 32-bit block size bounds far below this.
  if (capacity > std::numeric_limits<uint32_t>::max()) std::abort();
  const uint32_t count = static_cast<uint32_t>(size());
  auto* block = static_cast<Block*>(::operator new(sizeof(Block) + capacity * sizeof(value_type)));
  block->size = count;
  block->capacity = static_cast<uint32_t>(capacity);
  auto* items = reinterpret_cast<value_type*>(block + 1);
  if (block_) {
    value_type* old = Items();
    for (uint32_t i = 0; i < count; ++i) {
      new (items + i) value_type(std::move(old[i]));
      old[i].~value_type();
    }
    ::operator delete(block_);
  }
  block_ = block;
}

void ValueChildren::Free() {
  clear();
  ::operator delete(block_);
  block_ = nullptr;
}

// --- ValueNode ---------------------------------------------------------------

ValueNode::~ValueNode() {
  if (children.empty()) return;
  // A group of leaves (most groups are) lets its list destroy them: that
  // goes one level deep only, and needs no list of its own.
  bool leavesOnly = true;
  for (const auto& child : children) {
    if (child != nullptr && !child->children.empty()) {
      leavesOnly = false;
      break;
    }
  }
  if (leavesOnly) return;
  std::vector<std::unique_ptr<ValueNode>> pending;
  pending.reserve(children.size());
  for (auto& child : children) pending.push_back(std::move(child));
  children.clear();
  while (!pending.empty()) {
    std::unique_ptr<ValueNode> node = std::move(pending.back());
    pending.pop_back();
    for (auto& child : node->children) pending.push_back(std::move(child));
    node->children.clear();
  }
}

int32_t ValueNode::IntValue() const {
  return static_cast<int32_t>(value);
}

float ValueNode::FloatValue() const {
  float f;
  std::memcpy(&f, &value, sizeof f);
  return f;
}

void ValueNode::SetInt(int32_t i) {
  value = static_cast<uint32_t>(i);
}

void ValueNode::SetFloat(float f) {
  static_assert(sizeof(float) == sizeof(uint32_t), "float must be 32 bits");
  std::memcpy(&value, &f, sizeof value);
}

void ValueStore::Clear() {
  strings.clear();
  entries.clear();
  rowTexts.reset();
  childRows.reset();
  roots.clear();
  treeTexts.reset();
  std::vector<PackedValueRow>().swap(packedRows);
  rowTextsSize = 0;
  nameMap.clear();
  saveRowCounter = 0;
}

// --- Building ------------------------------------------------------------------

namespace {

// Links the rows into trees and makes them the store's roots (see BuildTrees).
// The nodes view the rows' names and texts, whose storage the caller hands
// to the store's `treeTexts`. False when any child row was not followed.
bool LinkTrees(ValueStore& store, const std::vector<ValueEntry>& rows,
               const std::vector<int32_t>& storedRows, std::string* fault) {
  const size_t n = rows.size();
  constexpr int32_t kNoParent = -1;
  std::vector<int32_t> parent(n, kNoParent);
  // Accepted children, group after group in node order: those of group g are
  // linked[linkStart[g] .. linkStart[g + 1]).
  std::vector<uint32_t> linked;
  std::vector<uint32_t> linkStart(n + 1, 0);
  bool ok = true;
  size_t linkFaults = 0;
  auto linkFault = [&](const std::string& reason) {
    ok = false;
    if (linkFaults++ < kMaxReportedLinkFaults) ReportFault(reason, fault);
  };

  // Each node goes into the first group, in node order, that names it; the
  // result is a forest whatever the rows say.
  {
    size_t childTotal = 0;
    for (const ValueEntry& row : rows)
      if (row.kind == kValueGroup) childTotal += row.children.size();
    linked.reserve(std::min(childTotal, n));
  }
  TreeSets sets(n);
  for (uint32_t g = 0; g < n; ++g) {
    linkStart[g] = static_cast<uint32_t>(linked.size());
    const ValueEntry& group = rows[g];
    if (group.kind != kValueGroup) continue;
    for (uint32_t c : group.children) {
      if (c >= n) {
        linkFault(FormatText("node %u: child row %u is outside the %zu nodes", g, c, n));
      } else if (parent[c] != kNoParent) {
        linkFault(FormatText("node %u: child row %u is already in group %d", g, c, parent[c]));
      } else if (sets.Top(g) == c) {
        // c tops its own tree (it has no parent); if g is in that tree, the
        // link would make a loop.
        linkFault(FormatText("node %u: child row %u would close a loop", g, c));
      } else {
        parent[c] = static_cast<int32_t>(g);
        linked.push_back(c);
        sets.Join(g, c);
      }
    }
  }
  linkStart[n] = static_cast<uint32_t>(linked.size());

  // Cut the links that nest too deep: the node becomes a root of its own.
  {
    std::vector<std::pair<uint32_t, int>> work;
    for (uint32_t i = 0; i < n; ++i) {
      if (parent[i] == kNoParent) work.emplace_back(i, 0);
    }
    while (!work.empty()) {
      const auto [node, depth] = work.back();
      work.pop_back();
      for (uint32_t k = linkStart[node]; k < linkStart[node + 1]; ++k) {
        const uint32_t c = linked[k];
        if (depth + 1 > kMaxValueDepth) {
          linkFault(
              FormatText("node %u: child row %u nests deeper than %d", node, c, kMaxValueDepth));
          parent[c] = kNoParent;
          work.emplace_back(c, 0);
        } else {
          work.emplace_back(c, depth + 1);
        }
      }
    }
  }
  if (linkFaults > kMaxReportedLinkFaults) {
    TraceMessage("\nMalformed valuetable: %zu more child rows not followed",
                 linkFaults - kMaxReportedLinkFaults);
  }

  std::vector<std::unique_ptr<ValueNode>> made(n);
  ValueNode::AllocationPool().Reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const ValueEntry& r = rows[i];
    auto node = std::make_unique<ValueNode>();
    node->kind = r.kind;
    node->rowIndex = storedRows[i];
    node->saveCounter = -1;
    node->name = ValueText::Viewing(r.name);
    if (r.kind == kValueString) node->text = ValueText::Viewing(r.text);
    node->value = ValueBits(r);
    if (r.kind == kValueGroup) node->children.reserve(linkStart[i + 1] - linkStart[i]);
    made[i] = std::move(node);
  }
  // A group may already sit inside its own parent when its children arrive,
  // so attach through pointers that stay valid after the moves.
  std::vector<ValueNode*> at(n);
  for (size_t i = 0; i < n; ++i) at[i] = made[i].get();
  size_t rootCount = 0;
  for (size_t g = 0; g < n; ++g) {
    if (parent[g] == kNoParent) ++rootCount;
    for (uint32_t k = linkStart[g]; k < linkStart[g + 1]; ++k) {
      const uint32_t c = linked[k];
      if (parent[c] == static_cast<int32_t>(g)) at[g]->children.push_back(std::move(made[c]));
    }
  }
  store.roots.reserve(rootCount);
  for (size_t i = 0; i < n; ++i) {
    if (parent[i] == kNoParent) store.roots.push_back(std::move(made[i]));
  }
  return ok;
}

}  // namespace

bool BuildFlatTable(ValueStore& store, const uint8_t* data, size_t size, std::string* fault) {
  if (fault) fault->clear();
  store.strings.clear();
  store.entries.clear();
  store.rowTexts.reset();
  store.childRows.reset();
  std::vector<PackedValueRow>().swap(store.packedRows);
  store.rowTextsSize = 0;
  if (!data) {
    TraceMessage("\nValuetable not found");
    if (fault) *fault = "Valuetable not found";
    return false;
  }

  std::vector<int32_t> storedRows;
  const std::string readFault = ReadTable(data, size, store, storedRows);
  if (!readFault.empty()) {
    ReportFault(readFault, fault);
    return false;
  }
  return true;
}

bool BuildTrees(ValueStore& store, const uint8_t* data, size_t size, std::string* fault) {
  if (fault) fault->clear();
  store.roots.clear();
  store.treeTexts.reset();
  if (!data) {
    if (fault) *fault = "Valuetable not found";
    return false;
  }

  // The rows are only the way to the trees here: they are read into a store
  // of their own and dropped with it, all but the texts the trees view.
  ValueStore flat;
  std::vector<int32_t> storedRows;
  const std::string readFault = ReadTable(data, size, flat, storedRows);
  store.treeTexts = std::move(flat.rowTexts);
  bool ok = true;
  if (!readFault.empty()) {
    ReportFault(readFault, fault);
    ok = false;
  }
  if (!LinkTrees(store, flat.entries, storedRows, fault)) ok = false;
  return ok;
}

bool BuildValueStore(ValueStore& store, const uint8_t* data, size_t size, std::string* fault) {
  if (fault) fault->clear();
  store.strings.clear();
  store.entries.clear();
  store.rowTexts.reset();
  store.childRows.reset();
  std::vector<PackedValueRow>().swap(store.packedRows);
  store.rowTextsSize = 0;
  store.roots.clear();
  store.treeTexts.reset();
  if (!data) {
    TraceMessage("\nValuetable not found");
    if (fault) *fault = "Valuetable not found";
    return false;
  }

  std::vector<int32_t> storedRows;
  const std::string readFault = ReadTable(data, size, store, storedRows);
  // The trees view the same texts as the rows.
  store.treeTexts = store.rowTexts;
  if (!readFault.empty()) ReportFault(readFault, fault);
  // Link problems are traced; they do not make the flat table incomplete.
  LinkTrees(store, store.entries, storedRows, nullptr);
  return readFault.empty();
}

namespace {
// A present block never reaches the readers as a null pointer, even when empty.
const uint8_t* BlockData(const std::vector<uint8_t>& block) {
  static const uint8_t kNothing = 0;
  return block.empty() ? &kNothing : block.data();
}
}  // namespace

bool BuildFlatTableFromBlock(ValueStore& store, const std::vector<uint8_t>* block,
                             std::string* fault) {
  if (!block) return BuildFlatTable(store, nullptr, 0, fault);
  return BuildFlatTable(store, BlockData(*block), block->size(), fault);
}

bool BuildTreesFromBlock(ValueStore& store, const std::vector<uint8_t>* block, std::string* fault) {
  if (!block) return BuildTrees(store, nullptr, 0, fault);
  return BuildTrees(store, BlockData(*block), block->size(), fault);
}

bool PackFlatRows(ValueStore& store) {
  const std::vector<ValueEntry>& rows = store.entries;
  if (rows.empty() || !store.packedRows.empty()) return false;
  const char* texts = store.rowTexts.get();
  const uint32_t* children = store.childRows.get();
  // A place in the store's storage, or false when the view lies elsewhere.
  auto textAt = [&](std::string_view text, uint32_t& at) {
    if (text.empty()) {
      at = 0;
      return true;
    }
    if (texts == nullptr || text.data() < texts ||
        static_cast<size_t>(text.data() - texts) > store.rowTextsSize ||
        text.size() > store.rowTextsSize - static_cast<size_t>(text.data() - texts) ||
        store.rowTextsSize > UINT32_MAX)
      return false;
    at = static_cast<uint32_t>(text.data() - texts);
    return true;
  };
  std::vector<PackedValueRow> packed(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const ValueEntry& row = rows[i];
    PackedValueRow& p = packed[i];
    p.kind = row.kind;
    if (row.name.size() > UINT16_MAX || !textAt(row.name, p.nameAt)) return false;
    p.nameSize = static_cast<uint16_t>(row.name.size());
    switch (row.kind) {
      case kValueBool:
      case kValueInt:
      case kValueFloat:
        p.cell = ValueBits(row);
        break;
      case kValueString:
        if (!textAt(row.text, p.cell)) return false;
        p.count = static_cast<uint32_t>(row.text.size());
        break;
      case kValueGroup:
        if (!row.children.empty()) {
          // Child rows are read into the store's room of one row per 8 bytes
          // of the block, which rowTextsSize is.
          if (children == nullptr || row.children.begin() < children ||
              row.children.end() > children + store.rowTextsSize / 8)
            return false;
          p.cell = static_cast<uint32_t>(row.children.begin() - children);
          p.count = static_cast<uint32_t>(row.children.size());
        }
        break;
      default:
        break;
    }
  }
  store.packedRows = std::move(packed);
  std::vector<ValueEntry>().swap(store.entries);
  // Only the reading of rows looks names up by id: the packed rows hold
  // their names themselves.
  store.strings = ValueStrings();
  return true;
}

size_t FlatRowCount(const ValueStore& store) {
  return store.packedRows.empty() ? store.entries.size() : store.packedRows.size();
}

namespace {

// A packed row as the flat row it was made from.
ValueEntry Unpacked(const ValueStore& store, const PackedValueRow& p) {
  ValueEntry row;
  row.kind = p.kind;
  if (p.nameSize > 0) row.name = std::string_view(store.rowTexts.get() + p.nameAt, p.nameSize);
  switch (p.kind) {
    case kValueBool:
      row.boolValue = p.cell != 0;
      break;
    case kValueInt:
      row.intValue = static_cast<int32_t>(p.cell);
      break;
    case kValueFloat:
      std::memcpy(&row.floatValue, &p.cell, sizeof(float));
      break;
    case kValueString:
      if (p.count > 0) row.text = std::string_view(store.rowTexts.get() + p.cell, p.count);
      break;
    case kValueGroup:
      if (p.count > 0) row.children = ValueRows(store.childRows.get() + p.cell, p.count);
      break;
    default:
      break;
  }
  return row;
}

}  // namespace

ValueEntry FlatRowAt(const ValueStore& store, uint32_t row) {
  if (store.packedRows.empty())
    return row < store.entries.size() ? store.entries[row] : ValueEntry();
  return row < store.packedRows.size() ? Unpacked(store, store.packedRows[row]) : ValueEntry();
}

void ForEachChildRow(const ValueStore& store, uint32_t row,
                     FunctionRef<bool(std::string_view name, uint32_t childRow)> visit) {
  const std::vector<PackedValueRow>& packed = store.packedRows;
  if (packed.empty()) {
    const std::vector<ValueEntry>& entries = store.entries;
    if (row >= entries.size()) return;
    for (uint32_t c : entries[row].children)
      if (c < entries.size() && !visit(entries[c].name, c)) return;
    return;
  }
  if (row >= packed.size() || packed[row].kind != kValueGroup) return;
  const uint32_t* children = store.childRows.get() + packed[row].cell;
  const char* texts = store.rowTexts.get();
  for (uint32_t k = 0; k < packed[row].count; ++k) {
    const uint32_t c = children[k];
    if (c >= packed.size()) continue;
    const PackedValueRow& child = packed[c];
    const std::string_view name = child.nameSize > 0
                                      ? std::string_view(texts + child.nameAt, child.nameSize)
                                      : std::string_view();
    if (!visit(name, c)) return;
  }
}

const std::vector<ValueEntry>& FlatRowsOf(const ValueStore& store, FlatRowsCopy& copy) {
  if (store.packedRows.empty()) return store.entries;
  copy.rows.clear();
  copy.rows.reserve(store.packedRows.size());
  for (const PackedValueRow& p : store.packedRows) copy.rows.push_back(Unpacked(store, p));
  return copy.rows;
}

ValueNode* FindRoot(const ValueStore& store, int32_t rowIndex) {
  for (const auto& root : store.roots) {
    if (root->rowIndex == rowIndex) return root.get();
  }
  return nullptr;
}

// --- Flat lookups ----------------------------------------------------------------

namespace {

// The child found by a flat lookup, as a flat row (made from its packed
// form when the rows are packed); `found` false when there is none.
struct Property {
  bool found = false;
  ValueEntry row;
};

Property FindProperty(const ValueStore& store, uint32_t row, std::string_view name) {
  Property found;
  ForEachChildRow(store, row, [&](std::string_view childName, uint32_t child) {
    if (childName != name) return true;
    found = {true, FlatRowAt(store, child)};
    return false;
  });
  return found;
}

}  // namespace

std::string GetString(const ValueStore& store, uint32_t row, std::string_view name) {
  const Property p = FindProperty(store, row, name);
  if (p.found) return std::string(p.row.text);
  return name == "Class" ? "CInstance" : "";
}

float GetFloat(const ValueStore& store, uint32_t row, std::string_view name) {
  const Property p = FindProperty(store, row, name);
  if (p.found) {
    if (p.row.kind == kValueInt) return static_cast<float>(p.row.intValue);
    return p.row.floatValue;
  }
  return name == "Diffuse" ? 1.0f : 0.0f;
}

int32_t GetInt(const ValueStore& store, uint32_t row, std::string_view name) {
  const Property p = FindProperty(store, row, name);
  return p.found ? p.row.intValue : 0;
}

bool GetBool(const ValueStore& store, uint32_t row, std::string_view name) {
  const Property p = FindProperty(store, row, name);
  if (p.found) return p.row.boolValue;
  return name == "Visible" || name == "Shadow";
}

bool HasProperty(const ValueStore& store, uint32_t row, std::string_view name) {
  return FindProperty(store, row, name).found;
}

// --- Node upkeep ---------------------------------------------------------------

void ClearNode(ValueNode& node) {
  node.children.clear();
  node.kind = kValueInt;
  node.value = 0;
  node.text.clear();
  node.rowIndex = -1;
  node.saveCounter = -1;
}

void DestroyNode(std::unique_ptr<ValueNode> node) {
  node.reset();
}

// --- Saving ----------------------------------------------------------------------

namespace {

// Little-endian output into a place of exactly the size of what is written
// (counted before): fields go in with a store, not one vector insert each.
class ByteSink {
 public:
  explicit ByteSink(uint8_t* place) : at_(place) {}
  void Zeros(size_t n) {
    std::memset(at_, 0, n);
    at_ += n;
  }
  void U8(uint8_t v) { *at_++ = v; }
  void U16(uint16_t v) {
    at_[0] = static_cast<uint8_t>(v);
    at_[1] = static_cast<uint8_t>(v >> 8);
    at_ += 2;
  }
  void U32(uint32_t v) {
    at_[0] = static_cast<uint8_t>(v);
    at_[1] = static_cast<uint8_t>(v >> 8);
    at_[2] = static_cast<uint8_t>(v >> 16);
    at_[3] = static_cast<uint8_t>(v >> 24);
    at_ += 4;
  }
  void Bytes(const char* data, size_t n) {
    if (n > 0) std::memcpy(at_, data, n);
    at_ += n;
  }
  const uint8_t* End() const { return at_; }

 private:
  uint8_t* at_;
};

// A stored text ends at its first zero byte (it cannot hold one): the
// length written for it.
size_t WrittenLength(const ValueText& s) {
  return s.CText().size();
}

// The bytes WriteNode writes for the node.
size_t WrittenSize(const ValueNode& node) {
  size_t n = kValueNodeHeadSize + kValueNodeTailSize;
  switch (node.kind) {
    case kValueBool:
      return n + 1;
    case kValueInt:
    case kValueFloat:
      return n + 4;
    case kValueString:
      return n + WrittenLength(node.text) + 1;
    case kValueGroup:
      return n + 4 + 8 * node.children.size();
    default:
      return n;
  }
}

void WriteNode(ByteSink& out, const ValueNode& node, uint32_t nameId) {
  const uint32_t row = static_cast<uint32_t>(node.rowIndex);
  out.U16(static_cast<uint16_t>(node.kind));
  out.U8(0);
  out.U32(row);
  out.U32(1);
  out.U32(nameId);
  out.Zeros(12);
  switch (node.kind) {
    case kValueBool:
      out.U8(node.value != 0 ? 1 : 0);
      break;
    case kValueInt:
    case kValueFloat:
      out.U32(node.value);
      break;
    case kValueString:
      out.Bytes(node.text.data(), WrittenLength(node.text));
      out.U8(0);
      break;
    case kValueGroup:
      out.U32(static_cast<uint32_t>(node.children.size()));
      for (const auto& child : node.children) {
        out.U32(static_cast<uint32_t>(child->rowIndex));
        out.U32(1);
      }
      break;
    default:
      break;
  }
  out.U32(row);
  out.U32(0);
}

// The distinct names of the nodes being saved, each in a slot of its own
// with its use count. Names read from a block view one copy per name, so
// most nodes find their slot by where their name lies: a flat table keyed by
// the name's address and length answers without reading the name's bytes.
// A place seen for the first time is looked up by the bytes in a second flat
// table of (hash, slot), which holds every distinct name once. Two places
// with the same address and length hold the same bytes, so the answer by
// place is always the answer by bytes.
class NameSlots {
 public:
  explicit NameSlots(size_t expected) {
    places_.assign(TableSize(expected), Place{});
    texts_.assign(TableSize(expected), Text{});
  }

  // The slot of the name at this place, a new one for a place not seen
  // before, without looking at the bytes: only for names whose places are
  // known to differ when their bytes do (the caller checks that afterwards).
  uint32_t SlotByPlace(std::string_view name) {
    return SlotAt(name, [this](std::string_view n) {
      const uint32_t slot = static_cast<uint32_t>(names.size());
      names.push_back(n);
      uses.push_back(0);
      return slot;
    });
  }

  uint32_t SlotOf(std::string_view name) {
    return SlotAt(name, [this](std::string_view n) { return SlotByText(n); });
  }

  // Asks for the entry of a name at `data` ahead of its lookup.
  void Prefetch(const char* data) const {
    __builtin_prefetch(&places_[PlaceHash(data) & (places_.size() - 1)]);
  }

  std::vector<std::string_view> names;  // by slot
  std::vector<uint32_t> uses;           // by slot

 private:
  // The slot recorded for the name's place; for a place not seen before,
  // the slot `newPlace` gives, recorded there.
  template <typename NewPlace>
  uint32_t SlotAt(std::string_view name, NewPlace newPlace) {
    const size_t mask = places_.size() - 1;
    size_t i = PlaceHash(name.data()) & mask;
    for (; places_[i].slot != kNone; i = (i + 1) & mask) {
      const Place& p = places_[i];
      if (p.data == name.data() && p.size == name.size()) return p.slot;
    }
    const uint32_t slot = newPlace(name);
    places_[i] = {name.data(), name.size(), slot};
    if (2 * ++placeCount_ > places_.size()) GrowPlaces();
    return slot;
  }

  static constexpr uint32_t kNone = 0xFFFFFFFF;
  struct Place {
    const char* data = nullptr;
    size_t size = 0;
    uint32_t slot = kNone;
  };
  struct Text {
    size_t hash = 0;
    uint32_t slot = kNone;
  };

  // A power of two at least twice `count`: the tables stay at most half
  // full, so a probe always ends at a free entry.
  static size_t TableSize(size_t count) {
    size_t size = 64;
    while (size < 2 * count) size *= 2;
    return size;
  }
  // By the address alone, so that an entry can be asked for before the
  // name's length is known.
  static size_t PlaceHash(const char* data) {
    const uint64_t h =
        static_cast<uint64_t>(reinterpret_cast<uintptr_t>(data)) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 20);
  }

  uint32_t SlotByText(std::string_view name) {
    const size_t hash = std::hash<std::string_view>()(name);
    size_t mask = texts_.size() - 1;
    size_t i = hash & mask;
    for (; texts_[i].slot != kNone; i = (i + 1) & mask) {
      if (texts_[i].hash == hash && names[texts_[i].slot] == name) return texts_[i].slot;
    }
    const uint32_t slot = static_cast<uint32_t>(names.size());
    names.push_back(name);
    uses.push_back(0);
    texts_[i] = {hash, slot};
    if (2 * names.size() > texts_.size()) GrowTexts();
    return slot;
  }

  void GrowPlaces() {
    std::vector<Place> old(2 * places_.size());
    old.swap(places_);
    const size_t mask = places_.size() - 1;
    for (const Place& p : old) {
      if (p.slot == kNone) continue;
      size_t i = PlaceHash(p.data) & mask;
      while (places_[i].slot != kNone) i = (i + 1) & mask;
      places_[i] = p;
    }
  }
  void GrowTexts() {
    std::vector<Text> old(2 * texts_.size());
    old.swap(texts_);
    const size_t mask = texts_.size() - 1;
    for (const Text& t : old) {
      if (t.slot == kNone) continue;
      size_t i = t.hash & mask;
      while (texts_[i].slot != kNone) i = (i + 1) & mask;
      texts_[i] = t;
    }
  }

  std::vector<Place> places_;
  std::vector<Text> texts_;
  size_t placeCount_ = 0;
};

}  // namespace

std::vector<uint8_t> SerializeValueTables(ValueStore& store) {
  std::vector<uint8_t> out;
  SerializeValueTablesTo(store, [&out](size_t n) {
    out.resize(n);
    return out.data();
  });
  return out;
}

size_t SerializeValueTablesTo(ValueStore& store, FunctionRef<uint8_t*(size_t)> place) {
  // 1. Count the names, parent before children, numbering each node's use of
  // its name, and list the written nodes children before their group (the
  // order of the rows). Until step 5 gives every written node its new row,
  // rowIndex holds the node's name slot, so no node's name is looked up
  // twice.
  uint32_t nodeCount = 0;
  size_t nodeBytes = 0;
  // The nodes lie wherever the pool put them: the walk asks for the next
  // roots and a group's children ahead of their use, and the names are then
  // looked up in a second pass over the nodes in the same order (parent
  // first), asking for each node's table entry a few nodes ahead, so that
  // the cache misses overlap instead of following one another.
  constexpr size_t kAhead = 8;
  std::vector<ValueNode*> firstVisit;
  std::vector<ValueNode*> rowOrder;
  const size_t expectedRows = std::max<size_t>(FlatRowCount(store), store.saveRowCounter);
  firstVisit.reserve(expectedRows);
  rowOrder.reserve(expectedRows);
  std::vector<std::pair<ValueNode*, size_t>> path;  // node, next child to visit
  bool allViews = true;  // every name views the texts read from the block
  const size_t rootCount = store.roots.size();
  for (size_t r = 0; r < rootCount; ++r) {
    if (r + kAhead < rootCount) __builtin_prefetch(store.roots[r + kAhead].get());
    ValueNode* root = store.roots[r].get();
    if (root->kind != kValueGroup) {
      root->rowIndex = -1;
      continue;
    }
    path.emplace_back(root, 0);
    while (!path.empty()) {
      ValueNode* node = path.back().first;
      size_t& next = path.back().second;
      if (next == 0) {
        for (const auto& child : node->children) __builtin_prefetch(child.get());
        firstVisit.push_back(node);
        allViews = allViews && node->name.IsView();
      }
      if (next < node->children.size()) {
        ValueNode* child = node->children[next++].get();
        path.emplace_back(child, 0);  // may move `next`; not used again below
        continue;
      }
      rowOrder.push_back(node);
      path.pop_back();
    }
  }
  // Names read from a block lie in the store's text storage once each, in
  // the order of the block's string table, which a saved file holds in byte
  // order. While every name is such a view, the names are told apart by
  // their places alone and put in byte order by their places; the order is
  // then checked name against name (each strictly after the one before), so
  // a table that was not in order or held a name twice is found, and the
  // names are then counted and sorted again by their bytes.
  const size_t visits = firstVisit.size();
  std::unique_ptr<NameSlots> slots;
  auto countNames = [&](bool byPlace) {
    slots.reset(new NameSlots(store.nameMap.size()));
    nodeCount = 0;
    nodeBytes = 0;
    for (size_t i = 0; i < visits; ++i) {
      if (i + 2 * kAhead < visits) __builtin_prefetch(firstVisit[i + 2 * kAhead]);
      if (i + kAhead < visits) {
        const char* name = firstVisit[i + kAhead]->name.data();
        slots->Prefetch(name);
        if (!byPlace) __builtin_prefetch(name);
      }
      ValueNode* node = firstVisit[i];
      // Names are written up to their first zero byte, so that is the name.
      const std::string_view name = node->name.CText();
      const uint32_t slot = byPlace ? slots->SlotByPlace(name) : slots->SlotOf(name);
      node->saveCounter = static_cast<int32_t>(slots->uses[slot]++);
      node->rowIndex = static_cast<int32_t>(slot);
      ++nodeCount;
      nodeBytes += WrittenSize(*node);
    }
  };
  std::vector<uint32_t> order;
  bool ordered = false;
  if (allViews) {
    countNames(true);
    const std::vector<std::string_view>& names = slots->names;
    std::vector<std::pair<uintptr_t, uint32_t>> places(names.size());
    for (uint32_t slot = 0; slot < names.size(); ++slot)
      places[slot] = {reinterpret_cast<uintptr_t>(names[slot].data()), slot};
    std::sort(places.begin(), places.end());
    order.resize(names.size());
    ordered = true;
    for (size_t i = 0; i < places.size(); ++i) {
      order[i] = places[i].second;
      // Unsigned bytes, as std::string orders.
      if (i > 0 && !(names[order[i - 1]].compare(names[order[i]]) < 0)) {
        ordered = false;
        break;
      }
    }
  }
  if (!ordered) {
    countNames(false);
    const std::vector<std::string_view>& names = slots->names;
    // 2, 3. The string table, names in byte order; each name's new id is
    // its place in that order.
    // Sorted by a key that holds the first 16 bytes of the name, big-endian
    // and padded with zeros (names hold no zero byte), so that comparing
    // keys orders as comparing the unsigned bytes does; only names that
    // share those 16 bytes are compared in full. Most names fit the key,
    // and the sort then never leaves one contiguous array.
    struct SortKey {
      uint64_t high, low;
      uint32_t slot;
    };
    std::vector<SortKey> keys(names.size());
    for (uint32_t slot = 0; slot < names.size(); ++slot) {
      const std::string_view n = names[slot];
      uint64_t part[2] = {0, 0};
      for (size_t i = 0; i < n.size() && i < 16; ++i)
        part[i / 8] |= uint64_t(static_cast<unsigned char>(n[i])) << (56 - 8 * (i % 8));
      keys[slot] = {part[0], part[1], slot};
    }
    std::sort(keys.begin(), keys.end(), [&names](const SortKey& a, const SortKey& b) {
      if (a.high != b.high) return a.high < b.high;
      if (a.low != b.low) return a.low < b.low;
      return names[a.slot].compare(names[b.slot]) < 0;  // unsigned bytes, as std::string orders
    });
    order.resize(names.size());
    for (size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].slot;
  }
  const std::vector<std::string_view>& names = slots->names;
  const std::vector<uint32_t>& uses = slots->uses;
  std::vector<uint32_t> idOfSlot(names.size());
  size_t nameBytes = 0;
  for (const std::string_view& n : names) nameBytes += n.size() + 9;
  const size_t total = kValueStringHeaderSize + nameBytes + kValueNodeHeaderSize + nodeBytes;
  uint8_t* const start = place(total);
  ByteSink out(start);
  const uint32_t stringCount = static_cast<uint32_t>(names.size());
  out.Zeros(6);
  out.U32(stringCount);
  out.Zeros(6);
  out.U32(stringCount);
  // The map of the last load or save stays when it holds these names with
  // these ids already, as after a save without new or renamed values.
  bool sameNames = store.nameMap.size() == stringCount;
  auto known = store.nameMap.begin();
  for (uint32_t id = 0; id < stringCount; ++id) {
    const uint32_t slot = order[id];
    const std::string_view name = names[slot];
    out.Bytes(name.data(), name.size());
    out.U8(0);
    out.U32(id);
    out.U32(uses[slot]);
    idOfSlot[slot] = id;
    if (sameNames) {
      sameNames = known->second == id && known->first == name;
      ++known;
    }
  }
  if (!sameNames) {
    store.nameMap.clear();
    for (uint32_t id = 0; id < stringCount; ++id)
      store.nameMap.emplace_hint(store.nameMap.end(), std::string(names[order[id]]), id);
  }

  // 4, 5. The nodes, children before their group.
  out.Zeros(5);
  out.U32(nodeCount);
  out.Zeros(5);
  out.U32(nodeCount);
  store.saveRowCounter = 0;
  for (size_t i = 0; i < rowOrder.size(); ++i) {
    if (i + kAhead < rowOrder.size()) {
      const ValueNode* ahead = rowOrder[i + kAhead];
      __builtin_prefetch(ahead->text.data());
      __builtin_prefetch(ahead->children.data());
    }
    ValueNode* node = rowOrder[i];
    const uint32_t slot = static_cast<uint32_t>(node->rowIndex);
    node->rowIndex = store.saveRowCounter++;
    WriteNode(out, *node, idOfSlot[slot]);
  }
  if (out.End() != start + total) std::abort();  // the count above is wrong: never write on
  return total;
}

}  // namespace qe
