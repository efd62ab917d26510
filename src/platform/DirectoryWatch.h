#pragma once

#include <string>
#include <vector>

namespace planemux {

// Change notification for the entries of one directory (inotify). An editor that saves through
// a temporary file and a rename shows as the entry created.
//
// Threads: poll() and close() are called by one thread at a time.
class DirectoryWatch {
 public:
  enum class Change { CREATED, CHANGED, DELETED, LOST };
  struct Event {
    Change change;
    std::string name;  // the entry's name inside the directory; empty for LOST (notices were lost)
  };

  // Throws std::system_error ("directory: reason") when the directory cannot be watched.
  explicit DirectoryWatch(const std::string& directory);
  ~DirectoryWatch();
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;

  // The events pending now, oldest first, without waiting; a change repeated to one entry in a
  // row is one event. Throws std::system_error when reading the notifications fails.
  std::vector<Event> poll();
  // Ends the watch; polling afterwards finds nothing. Throws std::system_error when closing fails.
  void close();

 private:
  int fd_ = -1;
};

}  // namespace planemux
