// The showings of a page that is kept while it is hidden (the shell's tab pages): a showing
// begins when the page is shown and ends when it is hidden. Work that a showing started holds a
// `ShowingGuard`, which reads as gone once that showing has ended or its owner has gone, so the
// work stops at its next check just as it would if the page had been taken down.
#pragma once

#include <QPointer>
#include <memory>

namespace velmora::common {

class Showings {
 public:
  // Ends the present showing; what it started no longer passes its guard.
  void end() { token_ = std::make_shared<char>(); }
  std::weak_ptr<const void> current() const { return token_; }

 private:
  std::shared_ptr<char> token_ = std::make_shared<char>();
};

// Used as a coroutine's `self`: `if (!self) co_return;` after every wait.
template <class T>
class ShowingGuard {
 public:
  ShowingGuard(T* owner, const Showings& showings) : owner_(owner), showing_(showings.current()) {}

  explicit operator bool() const { return owner_ && !showing_.expired(); }
  T* operator->() const { return owner_.data(); }
  T* data() const { return owner_.data(); }

 private:
  QPointer<T> owner_;
  std::weak_ptr<const void> showing_;
};

}  // namespace velmora::common
