/*
 * Keeps the editor's viewpoint bookmarks and a stack of earlier selections. Positions and facings
 * are parallel lists, so every change must touch both, and one index marks the current bookmark
 * for stepping and toggling.
 */
#include "edit/bookmarks.h"

#include <algorithm>

#include "base/log.h"

namespace qe {

bool Bookmarks::Next(ViewerPose& pose) {
  if (positions_.empty()) return false;
  // Cannot be zero here, which the remainder below relies on. With three bookmarks, index 2 steps
  // to 0.
  const int32_t count = static_cast<int32_t>(positions_.size());
  // The index may stand past the end after removals; it is never negative.
  index_ = (std::max<int32_t>(index_, 0) + 1) % count;
  pose.position = positions_[static_cast<size_t>(index_)];
  pose.pitch = facings_[static_cast<size_t>(index_)].pitch;
  pose.yaw = facings_[static_cast<size_t>(index_)].yaw;
  ShowStatus(count == 1 ? kMovedToOnlyBookmarkText : kMovedToNextBookmarkText);
  return true;
}

bool Bookmarks::Toggle(const ViewerPose& pose) {
  for (size_t k = 0; k < positions_.size(); ++k) {
    // Only the position is compared, so toggling at a bookmark while facing another way removes
    // it.
    if (positions_[k] != pose.position) continue;
    // Keep the index on the same bookmark when an earlier one goes.
    if (static_cast<int32_t>(k) < index_) --index_;
    positions_.erase(positions_.begin() + static_cast<std::ptrdiff_t>(k));
    facings_.erase(facings_.begin() + static_cast<std::ptrdiff_t>(k));
    ShowStatus(kRemovedBookmarkText);
    return false;
  }
  positions_.push_back(pose.position);
  facings_.push_back(BookmarkFacing{pose.pitch, pose.yaw});
  // The new bookmark becomes the current one, so Next then wraps round to the first.
  index_ = static_cast<int32_t>(positions_.size()) - 1;
  ShowStatus(kSetBookmarkText);
  return true;
}

void Bookmarks::Clear() {
  positions_.clear();
  facings_.clear();
  index_ = 0;
}

void PreviousSelections::Push(Instance* instance) {
  if (instance) stack_.push_back(instance);
}

Instance* PreviousSelections::Top() const {
  return stack_.empty() ? nullptr : stack_.back();
}

void PreviousSelections::Pop() {
  if (!stack_.empty()) stack_.pop_back();
}

void PreviousSelections::Remove(const Instance* instance) {
  // Removes every entry for the instance, as Push accepts repeats.
  stack_.erase(std::remove(stack_.begin(), stack_.end(), instance), stack_.end());
}

}  // namespace qe
