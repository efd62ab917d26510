/*
 * Turns the kernel's inotify notices about one directory into Event values, handed out by poll().
 * Two numbers carry the state: fd_, the inotify queue, and watch_, the current watch on it. While
 * watch_ is -1, poll() tries to add a watch instead of reading the queue. readEvents() sets it to
 * -1 when the directory goes, and addWatch() sets it again.
 */
#include "platform/DirectoryWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace planemux {
namespace {

constexpr std::uint32_t CREATED_MASK = IN_CREATE | IN_MOVED_TO;
// IN_CLOSE_WRITE too, so that the last notice of a save comes after the writer is done.
constexpr std::uint32_t CHANGED_MASK = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE;
constexpr std::uint32_t DELETED_MASK = IN_DELETE | IN_MOVED_FROM;
// The directory itself went. IN_UNMOUNT and IN_IGNORED come without being asked for.
constexpr std::uint32_t GONE_MASK = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

// The order of the tests matters, as one mask can hold several bits: a lost queue and a vanished
// directory outrank what happened to an entry. False means that no Change fits, and `change` is
// then left unset.
bool classify(std::uint32_t mask, DirectoryWatch::Change& change) {
  if (mask & IN_Q_OVERFLOW) {
    change = DirectoryWatch::Change::LOST;
  } else if (mask & GONE_MASK) {
    change = DirectoryWatch::Change::GONE;
  } else if (mask & CREATED_MASK) {
    change = DirectoryWatch::Change::CREATED;
  } else if (mask & DELETED_MASK) {
    change = DirectoryWatch::Change::DELETED;
  } else if (mask & CHANGED_MASK) {
    change = DirectoryWatch::Change::CHANGED;
  } else {
    return false;
  }
  return true;
}

}  // namespace

DirectoryWatch::DirectoryWatch(const std::string& directory) : directory_(directory) {
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), directory);
  if (!addWatch()) {
    // Saved first, since close() may overwrite errno. The destructor does not run for a
    // constructor that throws, so the descriptor has to be closed here.
    int error = errno;
    ::close(fd_);
    fd_ = -1;
    throw std::system_error(error, std::generic_category(), directory);
  }
}

DirectoryWatch::~DirectoryWatch() {
  if (fd_ >= 0) ::close(fd_);
}

// On failure watch_ is -1, which is also the mark for a directory that is gone, so a failed try
// simply leaves poll() in its searching state. IN_ONLYDIR makes a plain file at the path fail too.
bool DirectoryWatch::addWatch() {
  constexpr std::uint32_t MASK =
      CREATED_MASK | CHANGED_MASK | DELETED_MASK | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  watch_ = ::inotify_add_watch(fd_, directory_.c_str(), MASK);
  return watch_ >= 0;
}

std::vector<DirectoryWatch::Event> DirectoryWatch::poll() {
  std::vector<Event> events;
  if (fd_ < 0) return events;
  if (watch_ < 0) {
    // Notices still queued from the old watch stay there until the next poll, where their
    // different watch number gets them dropped.
    if (addWatch()) events.push_back({Change::BACK, ""});
    return events;
  }
  readEvents(events);
  return events;
}

void DirectoryWatch::readEvents(std::vector<Event>& events) {
  alignas(struct inotify_event) char buffer[16384];
  while (true) {
    ssize_t count = ::read(fd_, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return;
      throw std::system_error(errno, std::generic_category(), "inotify read");
    }
    if (count == 0) return;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= count;) {
      struct inotify_event header;
      // The header is copied out, and `at` moves on before any `continue` below, or a skipped
      // notice would be read again without end. header.len counts the name with its zero padding:
      // a 16-byte header with a len of 16 moves `at` by 32.
      std::memcpy(&header, buffer + at, sizeof header);
      const char* name = buffer + at + sizeof header;
      at += static_cast<ssize_t>(sizeof header + header.len);
      Change change;
      if (!classify(header.mask, change)) continue;
      // Notices of a watch given up before (the rest of a directory that went) are stale.
      if (change != Change::LOST && (watch_ < 0 || header.wd != watch_)) continue;
      if (change == Change::GONE) {
        // A directory moved away is still watched where it went: that watch is given up.
        if (header.mask & IN_MOVE_SELF) ::inotify_rm_watch(fd_, watch_);
        watch_ = -1;
      }
      const bool named = change != Change::LOST && change != Change::GONE;
      Event event{change, named ? std::string(name, ::strnlen(name, header.len)) : std::string()};
      // Compares with the last event alone: CHANGED a, CHANGED a gives one event, while CHANGED a,
      // CHANGED b, CHANGED a stays three.
      if (!events.empty() && events.back().change == event.change && events.back().name == event.name) continue;
      events.push_back(std::move(event));
    }
  }
}

void DirectoryWatch::close() {
  if (fd_ < 0) return;
  int fd = fd_;
  // Cleared before closing, so that the destructor does not close the same number again when this
  // throws.
  fd_ = -1;
  watch_ = -1;
  if (::close(fd) != 0) throw std::system_error(errno, std::generic_category(), "inotify close");
}

}  // namespace planemux
