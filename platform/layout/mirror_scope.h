// While a view mirrors its model into its widgets, the changes its widgets
// report are the view's own, not the user's: every view counts how deep it
// is in mirroring with one of these.
#pragma once

namespace arv::layout {

class MirrorScope {
 public:
  explicit MirrorScope(int& depth) : depth_(depth) { ++depth_; }
  ~MirrorScope() { --depth_; }
  MirrorScope(const MirrorScope&) = delete;
  MirrorScope& operator=(const MirrorScope&) = delete;

 private:
  int& depth_;
};

}  // namespace arv::layout
