#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace planemux {

// One TCP connection, made by connect() or handed out by TcpListener::accept().
//
// Threads: one owner thread calls everything except shutdown(). shutdown() may be called from any
// other thread at any time, before connect and after close included, as long as the object lives.
// It wakes a connect, read, waitReadable or writeAll that is waiting, and every later call returns
// at once: connect and writeAll throw, read returns 0, waitReadable returns true. The owner then
// calls close() (or lets the destructor do it).
//
// Blocking: connect waits as long as the operating system lets a connection attempt run; read
// waits for at least one byte, the end of the stream or shutdown(); writeAll waits until every
// byte is handed to the kernel; available(), readNow() and close() never wait.
//
// Errors: NetworkError whose message is the platform's description ("Connection refused").
class TcpConnection {
 public:
  struct Options {
    bool noDelay = true;
    std::int32_t receiveBufferSize = 0;  // SO_RCVBUF in bytes; 0 or less keeps the system's default
  };

  TcpConnection();  // not yet connected
  ~TcpConnection();
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  // Resolves `host` (a name or a numeric address; empty: the loopback address) anew on every call
  // and tries its addresses in order. A missing port or one outside 0..65535 is an error.
  void connect(const std::string& host, std::optional<std::int64_t> port, const Options& options);
  void connect(const std::string& host, std::optional<std::int64_t> port) { connect(host, port, Options{}); }

  bool isOpen() const { return fd_ >= 0; }

  // Bytes that can be read now without waiting. 0 also at the end of the stream.
  std::size_t available() const;
  // Waits until a read would not block (data, end of stream, error or shutdown); false on time-out.
  bool waitReadable(std::chrono::milliseconds timeout);
  // Reads what has arrived, at most `capacity` bytes; 0 at the end of the stream or after shutdown().
  std::size_t read(void* buffer, std::size_t capacity);
  // As read, without waiting: 0 also when nothing has arrived. One system call, for a reader
  // that has just seen available() bytes or that pauses when nothing has come.
  std::size_t readNow(void* buffer, std::size_t capacity);
  void writeAll(const void* data, std::size_t size);
  void writeAll(std::string_view data) { writeAll(data.data(), data.size()); }

  // Any thread: wakes and ends every wait on this connection (see the top of this header).
  void shutdown();
  // Releases the socket; safe to call more than once.
  void close();

 private:
  friend class TcpListener;
  explicit TcpConnection(int acceptedFd);

  // Polls the socket for `events` together with the shutdown signal: 1 ready, 0 time-out
  // (negative timeout: none), -1 shut down.
  int pollSocket(short events, int timeoutMs);
  void connectTo(const void* address, unsigned addressLength, int family, const Options& options);
  void setSocket(int fd);

  std::mutex fdMutex_;  // guards changes of fd_ against shutdown(); the owner reads fd_ freely
  int fd_ = -1;         // written only by the owner, under fdMutex_
  int wakeFd_ = -1;     // eventfd that shutdown() makes readable, for the life of the object
  std::atomic<bool> shutdown_{false};
};

}  // namespace planemux
