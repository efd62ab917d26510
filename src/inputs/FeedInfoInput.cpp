#include "inputs/FeedInfoInput.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/DirectoryWatch.h"
#include "platform/Files.h"
#include "support/Console.h"
#include "support/ErrorReport.h"
#include "support/Trim.h"

namespace planemux {
namespace {

// The lines of the text; a line ends with "\n", "\r" or "\r\n", and a last line without one counts.
std::vector<std::string_view> splitLines(std::string_view text) {
  // The views point into `text`, which must outlive them. Blank lines are kept as empty views.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    // "\r\n" is stepped over as 2 characters, so the pair does not produce an extra empty line.
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

// The parts of a line cut at every separator, empty parts at the end dropped.
std::vector<std::string_view> splitParts(std::string_view line) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t found = line.find(FeedInfoInput::SEPARATOR, start);
    // A line without a separator, even an empty one, gives one part, so buildList may read
    // parts[0] unchecked.
    parts.push_back(line.substr(start, found == std::string_view::npos ? std::string_view::npos : found - start));
    if (found == std::string_view::npos) break;
    start = found + FeedInfoInput::SEPARATOR.size();
  }
  while (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  return parts;
}

// Well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    std::size_t need;
    std::uint32_t code;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      need = 1, code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2, code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3, code = c & 0x07;
    } else {
      return false;
    }
    // The last continuation byte is at i + need, so that index must exist: a 2-byte text starting
    // with E2 fails, as 0 + 2 >= 2.
    if (i + need >= text.size()) return false;  // cut short
    for (std::size_t k = 1; k <= need; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // The lead byte does not rule out every bad form: E0 80 80 decodes to 0, below 0x800, and ED
    // A0 80 to the surrogate 0xD800.
    if ((need == 2 && code < 0x800) || (need == 3 && code < 0x10000) || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += need + 1;
  }
  return true;
}

Json item(std::string_view text) { return Json{{"text", std::string(text)}}; }

}  // namespace

FeedInfoInput::FeedInfoInput(IAirplaneController& controller) : controller_(controller) { type = "feed_info"; }

FeedInfoInput::~FeedInfoInput() { Stop(); }

std::optional<std::string> FeedInfoInput::path() const { return params.nonEmpty(PATH); }

Json FeedInfoInput::buildList(std::optional<std::string_view> fileText) {
  Json list = Json::array();
  if (fileText) {
    for (std::string_view line : splitLines(*fileText)) {
      std::vector<std::string_view> parts = splitParts(line);
      Json entry = item(trimBlanksAndControls(parts[0]));
      // The second part becomes the link; parts after it are ignored.
      if (parts.size() > 1) entry["url"] = std::string(trimBlanksAndControls(parts[1]));
      list.push_back(std::move(entry));
    }
  }
  // Applies to a missing text and to one without lines; a single blank line already makes an
  // entry.
  if (list.empty()) list.push_back(item("Feed Information"));
  list.push_back(item("Source"));
  Json version = item(VERSION_TEXT);
  version["url"] = std::string(HOME_PAGE);
  list.push_back(std::move(version));
  return list;
}

void FeedInfoInput::ReloadFile(bool deleted) {
  if (deleted) {
    controller_.setFeedInfo(Json::array());
    return;
  }
  std::optional<std::string> text;
  if (auto file = path()) {
    try {
      text = readSmallRegularFile(*file, MAX_FILE_BYTES);
      if (!isValidUtf8(*text)) throw std::runtime_error(*file + ": not valid UTF-8");
    } catch (const std::exception& error) {
      reportError(error);
      text.reset();
    }
  }
  controller_.setFeedInfo(buildList(text));
}

bool FeedInfoInput::Start() {
  Stop();
  ReloadFile(false);
  auto file = path();
  if (!file) return true;
  try {
    std::filesystem::path location(*file);
    if (!location.has_parent_path()) throw std::invalid_argument(*file + ": the path has no directory part");
    fileName_ = location.filename().string();
    directory_ = location.parent_path().string();
    watchService_ = std::make_unique<DirectoryWatch>(directory_);
  } catch (const std::exception& error) {
    reportError(error);
    watchService_.reset();
    return false;
  }
  stopped_ = false;
  stopSignal_.reset();
  watcherThread_ = std::thread([this] { watchLoop(); });
  return true;
}

void FeedInfoInput::watchLoop() {
  try {
    while (!stopped_) {
      std::vector<DirectoryWatch::Event> batch = watchService_->poll();
      if (batch.empty()) {
        stopSignal_.waitFor(IDLE_PAUSE);
        continue;
      }
      for (const auto& event : batch) handle(event);
    }
  } catch (...) {
    reportCurrentError();
  }
  Console::line("[STOP] Thread for " + type + " has been finished");
}

void FeedInfoInput::handle(const DirectoryWatch::Event& event) {
  using Change = DirectoryWatch::Change;
  switch (event.change) {
    case Change::LOST: return;
    case Change::GONE:
      // The file went with its directory.
      Console::line("Watched directory " + directory_ + " is gone, waiting for it to come back...");
      ReloadFile(true);
      return;
    case Change::BACK: {
      // The file may have been put into it before the watch was.
      Console::line("Watched directory " + directory_ + " is back, watching it again");
      std::error_code error;
      const bool absent = !std::filesystem::exists(*path(), error) && !error;
      ReloadFile(absent);
      return;
    }
    case Change::CREATED:
    case Change::CHANGED:
    case Change::DELETED:
      if (event.name == fileName_) ReloadFile(event.change == Change::DELETED);
  }
}

bool FeedInfoInput::Stop() {
  if (watcherThread_.joinable()) {
    stopped_ = true;
    stopSignal_.raise();
    // The join comes before the close below, because watchLoop uses watchService_ without a lock.
    watcherThread_.join();
  }
  if (watchService_) {
    try {
      watchService_->close();
    } catch (const std::exception& error) {
      reportError(error);
    }
    watchService_.reset();
  }
  return true;
}

}  // namespace planemux
