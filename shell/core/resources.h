// Host objects a page holds by number (images), closed by the page or at exit.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

namespace shell {

class Resource {
 public:
  virtual ~Resource() = default;
};

class ResourceTable {
 public:
  // Stores `resource`; returns its id (never 0).
  std::uint32_t Add(std::shared_ptr<Resource> resource) {
    const std::uint32_t id = next_++;
    items_[id] = std::move(resource);
    return id;
  }
  // The resource `id` if it is a T, or null.
  template <class T>
  std::shared_ptr<T> Get(std::uint32_t id) const {
    auto it = items_.find(id);
    return it == items_.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
  }
  // Drops resource `id`; false when there is none.
  bool Close(std::uint32_t id) { return items_.erase(id) > 0; }
  std::size_t size() const { return items_.size(); }

 private:
  std::map<std::uint32_t, std::shared_ptr<Resource>> items_;
  std::uint32_t next_ = 1;
};

}  // namespace shell
