#pragma once

#include <string>
#include <vector>

namespace planemux {

// Change notification for the entries of one directory (inotify). An editor that saves through
// a temporary file and a rename shows as the entry created. When the directory itself goes
// (deleted, moved away, its file system unmounted), each later poll looks for a directory at the
// same path again and watches that one once it is there.
//
// Threads: poll() and close() are called by one thread at a time.
class DirectoryWatch {
 public:
  // GONE: the directory went; nothing is reported until BACK: a directory is at the path again
  // and watched (what was put into it before that is not reported).
  enum class Change { CREATED, CHANGED, DELETED, LOST, GONE, BACK };
  struct Event {
    Change change;
    std::string name;  // the entry's name inside the directory; empty for LOST (notices were lost), GONE and BACK
  };

  // Throws std::system_error ("directory: reason") when the directory cannot be watched.
  explicit DirectoryWatch(const std::string& directory);
  ~DirectoryWatch();
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;

  // The events pending now, oldest first, without waiting; a change repeated to one entry in a
  // row is one event. While the directory is gone, only looks for it (BACK when it is found).
  // Throws std::system_error when reading the notifications fails.
  std::vector<Event> poll();
  // Ends the watch; polling afterwards finds nothing. Throws std::system_error when closing fails.
  void close();

 private:
  bool addWatch();
  void readEvents(std::vector<Event>& events);

  std::string directory_;
  int fd_ = -1;
  int watch_ = -1;  // none while the directory is gone
};

}  // namespace planemux
