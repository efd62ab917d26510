/*
 * Cuts a byte stream into text lines and turns the comma-separated fields of each into events on
 * one aircraft. Both entry points go through scan and processGuarded; Process also decodes what
 * follows the last line feed, while processStream leaves that tail to its caller. processLine
 * picks the fields by line type and field count, and adds events as it goes, so an error halfway
 * keeps the earlier ones. As with any decoded feed, the heading goes in before the position that
 * Airplane screens against it.
 */
#include "decoders/SBSText.h"

#include <cstring>
#include <memory>
#include <vector>

#include "domain/Airplane.h"
#include "domain/Events.h"
#include "support/Clock.h"
#include "support/Console.h"
#include "support/ConsoleText.h"
#include "support/DecoderLogger.h"
#include "support/ErrorReport.h"
#include "support/Numbers.h"
#include "support/Text.h"

namespace planemux {
namespace {

// Length in characters of UTF-8 text (continuation bytes not counted).
std::size_t characterCount(std::string_view text) {
  // Continuation bytes have the form 10xxxxxx, so a two-byte letter adds 1 to the count, not 2.
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// A number field in its plain decimal form only, so that "NaN", "Infinity", exponents, suffixes
// and blanks are the same parse error as any other bad field.
double decimalField(std::string_view text) {
  if (const std::optional<double> value = parsePlainDecimal(text)) return *value;
  throw NumberFormatError("For input string: \"" + std::string(text) + "\"");
}

}  // namespace

SBSText::SBSText(IAirplaneController& controllerValue) : controller(controllerValue) {
  // The named logger lives in the logging registry; this decoder writes nothing to it.
  decoderLogger("SBSText");
}

bool SBSText::Process(const std::uint8_t* data, std::int32_t /*offset*/, std::int32_t length,
                      std::string_view /*prefix*/, const std::optional<std::string>& color) {
  // Without this test a negative length would turn into a huge size in the cast below.
  if (length <= 0) return false;
  auto size = static_cast<std::size_t>(length);
  std::size_t consumed = processStream(data, size, color);
  if (consumed < size) {
    processGuarded(std::string_view(reinterpret_cast<const char*>(data) + consumed, size - consumed), color);
  }
  return false;
}

std::size_t SBSText::processStream(const std::uint8_t* data, std::size_t length,
                                   const std::optional<std::string>& color) {
  // The lambda holds `color` by reference, which works because scan calls it before returning and
  // does not keep it.
  return scan(data, length, [this, &color](std::string_view line) { processGuarded(line, color); });
}

std::size_t SBSText::scan(const std::uint8_t* data, std::size_t length, const LineSink& onLine) {
  const char* text = reinterpret_cast<const char*>(data);
  std::size_t start = 0;
  while (start < length) {
    // For "MSG\r\nID" the sink gets "MSG" and the answer is 5; "ID" has no line feed yet and stays
    // with the caller.
    const void* found = std::memchr(text + start, '\n', length - start);
    if (found == nullptr) break;
    std::size_t end = static_cast<std::size_t>(static_cast<const char*>(found) - text);
    // The test `end > start` keeps the look-back inside this line: for an empty line at the start
    // of the buffer, end - 1 would lie before the data.
    std::size_t lineEnd = end > start && text[end - 1] == '\r' ? end - 1 : end;
    onLine(std::string_view(text + start, lineEnd - start));
    start = end + 1;
  }
  return start;
}

void SBSText::processGuarded(std::string_view line, const std::optional<std::string>& color) {
  try {
    processLine(line, color);
  } catch (const std::exception& error) {
    reportError(error);
  }
}

void SBSText::processLine(std::string_view rawLine, const std::optional<std::string>& color) {
  // Declared outside the loop because `line`, and later the fields in `f`, may be views into it
  // until the method ends.
  std::string decoded;
  std::string_view line = rawLine;
  // A pure ASCII line is used in place; the first byte above 0x7F has the whole line copied and
  // repaired once.
  for (unsigned char c : rawLine) {
    if (c >= 0x80) {
      decoded = replaceMalformedUtf8(rawLine);
      line = decoded;
      break;
    }
  }
  std::vector<std::string_view> f = splitAtCommas(line);
  const std::size_t n = f.size();
  if (n == 0) return;  // nothing but commas
  // The minimum counts cover the highest index needed: 16 for MLAT, 10 for the callsign of MSG and
  // ID.
  const bool mlat = f[0] == "MLAT" && n >= 17;
  const bool msg = f[0] == "MSG" && n >= 11;
  const bool id = f[0] == "ID" && n >= 11;
  if (!mlat && !msg && !id) return;

  AirplanePtr airplane = GetAirplane(f[4], color);
  if (!airplane) return;
  const Clock& clock = controller.clock();
  auto add = [&airplane](std::shared_ptr<ADSBEvent> event) {
    airplane->addEvent(std::move(event), DECODED_FEED_DF, "", nullptr);
  };
  auto present = [&f, n](std::size_t index) { return index < n && !f[index].empty(); };

  if ((id || msg) && present(10)) add(std::make_shared<FlightEvent>(clock.nowMs(), std::string(f[10])));
  // An ID line, or a MSG line of 11 to 16 fields, yields a callsign at most.
  if (id || (msg && n < 17)) return;

  if (present(13)) add(std::make_shared<HeadingEvent>(clock.nowMs(), true, decimalField(f[13])));
  if (present(11) && present(14) && present(15)) {
    // All fields are parsed before add, so a bad one throws while the position is still unsent.
    double latitude = decimalField(f[14]);
    double longitude = decimalField(f[15]);
    std::int32_t altitude = parseDecimalInt(f[11]);
    std::int32_t heading = present(13) ? toInt32Saturating(decimalField(f[13])) : 0;
    std::int32_t speed = present(12) ? toInt32Saturating(decimalField(f[12])) : 0;
    std::int32_t vspeed = present(16) ? toInt32Saturating(decimalField(f[16])) : 0;
    // One clock reading serves as event time and position time. Since Airplane wants a later
    // position time, a second position within the same millisecond is dropped.
    std::int64_t now = clock.nowMs();
    add(std::make_shared<GeoEvent>(now, altitude, latitude, longitude, now, heading, speed, vspeed));
  }
  if (present(12)) {
    double horizontal = decimalField(f[12]);
    bool verticalValid = present(16);
    double vertical = verticalValid ? decimalField(f[16]) : 0.0;
    add(std::make_shared<SpeedEvent>(clock.nowMs(), verticalValid, vertical, horizontal));
  }
  if (n >= 18 && present(17)) add(std::make_shared<IdentityEvent>(clock.nowMs(), parseDecimalInt(f[17])));
}

AirplanePtr SBSText::GetAirplane(std::string_view address, const std::optional<std::string>& color) {
  if (!address.empty() && address.front() == '~') return nullptr;
  // At most six characters remain, so the largest address is FFFFFF, which fits 24 bits.
  if (characterCount(address) >= 7) {
    Console::text(escapeForConsole(address) + "WHAT?");
    return nullptr;
  }
  return controller.getAirplane(parseHexInt(address), DECODED_FEED_DF, true, false, color);
}

}  // namespace planemux
