// The builder steps the wizard and its pages share: a part is made only while
// its member is null, and deleting one clears the member.
#pragma once
#include <new>
#include <utility>

template <typename T, typename... Args>
bool Make(T*& part, Args&&... args) {
  if (!part) part = new (std::nothrow) T(std::forward<Args>(args)...);
  return part != nullptr;
}

template <typename T>
void Drop(T*& part) {
  delete part;
  part = nullptr;
}
