#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "interfaces/IAirplaneController.h"
#include "interfaces/IInput.h"
#include "platform/DirectoryWatch.h"
#include "support/Json.h"
#include "support/StopSignal.h"

namespace planemux {

// The information items the mobile app shows about this receiver: the lines of the file named by
// "path" ("text|||url" each), then fixed items naming the source and the program's version.
// With a file, the directory that holds it is watched and the list rebuilt whenever the file is
// created, changed or deleted; a directory that goes and comes back is watched again.
//
// Threads: the first load runs on the caller of Start, every later one on the watcher thread;
// each list is built privately and handed to the aircraft table in one step. Stop ends the
// watcher within about 100 ms (or after the reload in progress) and joins it.
class FeedInfoInput final : public IInput {
 public:
  static constexpr Setting PATH{"path"};
  static constexpr std::array SETTINGS{PATH};
  static constexpr std::string_view SEPARATOR = "|||";
  static constexpr std::string_view VERSION_TEXT = "planemux 3.17 (2025-12-21)";
  static constexpr std::string_view HOME_PAGE = "https://planemux.org/";
  static constexpr std::chrono::milliseconds IDLE_PAUSE{100};
  // A larger file is refused like one that cannot be read. A thousand lines of text and link fit;
  // every item costs about 170 bytes held and as much again per app request, so a file of 64 KiB
  // of empty lines costs 11 MB, one of 1 MB 180 MB.
  static constexpr std::size_t MAX_FILE_BYTES = 64 * 1024;

  explicit FeedInfoInput(IAirplaneController& controller);
  ~FeedInfoInput() override;

  bool Start() override;
  bool Stop() override;

  // Rebuilds the list and hands it to the aircraft table; a deleted file gives the empty list.
  void ReloadFile(bool deleted);

  // The list for the file's text (none: no file): its items, then the fixed ones.
  static Json buildList(std::optional<std::string_view> fileText);

 private:
  std::optional<std::string> path() const;
  void watchLoop();
  void handle(const DirectoryWatch::Event& event);

  IAirplaneController& controller_;
  std::string fileName_;   // the last element of the path; set before the watcher starts
  std::string directory_;  // the rest of the path; set before the watcher starts
  std::unique_ptr<DirectoryWatch> watchService_;
  std::thread watcherThread_;
  std::atomic<bool> stopped_{false};
  StopSignal stopSignal_;
};

}  // namespace planemux
