// A handle kept in a heap cell with a heap use counter shared by copies: the
// last user closes the handle (if the cell holds one) and frees both. The
// counter is atomic so that copies may be released on any thread.
#pragma once

#include <atomic>
#include <utility>

namespace Orin {

template <typename Handle, typename Closer>
class SharedCell {
 public:
  SharedCell() = default;
  SharedCell(const SharedCell& other) : cell_(other.cell_), users_(other.users_) {
    if (users_ != nullptr) ++*users_;
  }
  SharedCell& operator=(SharedCell other) {
    std::swap(cell_, other.cell_);
    std::swap(users_, other.users_);
    return *this;
  }
  ~SharedCell() { Release(); }

  // Stops using the current cell and takes a new one holding no handle.
  void Renew() {
    Release();
    cell_ = new Handle();
    users_ = new std::atomic<long>(1);
  }

  bool HasCell() const { return cell_ != nullptr; }
  // The handle, or a value-initialised one when there is no cell.
  Handle Get() const { return cell_ != nullptr ? *cell_ : Handle(); }
  // Where a creating call writes the new handle; only valid with a cell.
  Handle* Slot() { return cell_; }
  long Users() const { return users_ != nullptr ? users_->load() : 0; }

 private:
  void Release() {
    Handle* cell = cell_;
    std::atomic<long>* users = users_;
    cell_ = nullptr;
    users_ = nullptr;
    if (users == nullptr || --*users != 0) return;
    if (*cell != Handle()) Closer()(*cell);
    delete cell;
    delete users;
  }

  Handle* cell_ = nullptr;
  std::atomic<long>* users_ = nullptr;
};

// A shared reference to a heap object by the same scheme; the last release
// deletes it. Empty when a create or open failed.
template <typename T>
struct DeleteObject {
  void operator()(T* object) const { delete object; }
};

template <typename T>
class SharedRef {
 public:
  SharedRef() = default;
  explicit SharedRef(T* object) {
    if (object != nullptr) {
      cell_.Renew();
      *cell_.Slot() = object;
    }
  }
  explicit operator bool() const { return cell_.Get() != nullptr; }
  T* operator->() const { return cell_.Get(); }
  T& operator*() const { return *cell_.Get(); }
  long Users() const { return cell_.Users(); }

 private:
  SharedCell<T*, DeleteObject<T>> cell_;
};

}  // namespace Orin
