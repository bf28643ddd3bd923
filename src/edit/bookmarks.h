#pragma once
// Viewer bookmarks and the object jump's history.
//
// Bookmarks remember where the viewer stood and which way it looked while a
// level is open; F2 cycles through them and Ctrl+F2 sets or removes the one
// at the viewer's exact position. They are never saved: closing the level
// empties them.
//
// The previous-selection stack remembers the primaries that a jump to an
// object replaced, so "Jump to Previous" can walk back through them. It
// only observes instances: whoever destroys an instance must call Remove
// first, and closing the level clears it.
//
// Both are plain state over a pose the caller passes in, so they run in
// tests without the viewer or a window; the operations report through the
// status bar's transient hint.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "math/vector3.h"

namespace qe {

struct Instance;

constexpr const char* kMovedToOnlyBookmarkText = "Moved to only bookmark";
constexpr const char* kMovedToNextBookmarkText = "Moved to next bookmark";
constexpr const char* kSetBookmarkText = "Set bookmark at current position";
constexpr const char* kRemovedBookmarkText = "Removed bookmark at current position";

// Where the viewer is and which way it looks (angles in degrees).
struct ViewerPose {
  Vector3 position;
  float pitch = 0.0f;
  float yaw = 0.0f;
};

// A bookmark's saved facing.
struct BookmarkFacing {
  float pitch = 0.0f;
  float yaw = 0.0f;
};

class Bookmarks {
 public:
  // Moves `pose` to the bookmark after the current one (wrapping) and shows
  // "Moved to only bookmark" or "Moved to next bookmark". Without bookmarks
  // nothing happens and the result is false.
  bool Next(ViewerPose& pose);
  // Removes the bookmark whose position equals pose.position exactly (all
  // three coordinates), or appends pose as a new one and makes it the
  // current one. Shows what happened. True when a bookmark was added.
  bool Toggle(const ViewerPose& pose);
  // Empties both lists; the index goes back to 0.
  void Clear();

  size_t Count() const { return positions_.size(); }
  bool Empty() const { return positions_.empty(); }
  // The bookmark last moved to or set (0 initially). After a removal of the
  // last entries it may stand past the end; Next wraps it.
  int32_t Index() const { return index_; }
  const std::vector<Vector3>& Positions() const { return positions_; }
  const std::vector<BookmarkFacing>& Facings() const { return facings_; }

 private:
  std::vector<Vector3> positions_;
  std::vector<BookmarkFacing> facings_;  // same length and order as positions_
  int32_t index_ = 0;
};

// Primaries replaced by a jump to an object, newest on top. Never holds a
// destroyed instance as long as Remove is called before destruction.
class PreviousSelections {
 public:
  void Push(Instance* instance);
  // The newest entry, or null when empty.
  Instance* Top() const;
  void Pop();
  // Drops every occurrence of instance (before it is destroyed).
  void Remove(const Instance* instance);
  void Clear() { stack_.clear(); }
  bool Empty() const { return stack_.empty(); }
  size_t Size() const { return stack_.size(); }

 private:
  std::vector<Instance*> stack_;  // observed, not owned
};

}  // namespace qe
