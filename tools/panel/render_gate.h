// How many renders run at once, and which of them a newer request makes
// pointless: each render of a kind ("preview" of one page) takes a fresh
// cancel flag and raises the flag of the one before, which then stops at
// its next row.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace panel {

class RenderGate {
 public:
  explicit RenderGate(int maxRenders) : free_(maxRenders) {}

  using CancelFlag = std::shared_ptr<std::atomic<bool>>;

  // The flag of a new render of `kind`; the previous one of that kind is
  // cancelled.
  CancelFlag Supersede(const std::string& kind);

  // One of the render places, held while it lives; waits for a free one.
  class Place {
   public:
    explicit Place(RenderGate& gate);
    ~Place();
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;

   private:
    RenderGate& gate_;
  };

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  int free_;
  std::map<std::string, CancelFlag> latest_;
};

}  // namespace panel
