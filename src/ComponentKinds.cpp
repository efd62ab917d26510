/*
 * Holds the two tables that turn a configuration entry's type word into a working component: one
 * for inputs, one for outputs. Each row pairs the word with a lambda that builds the component on
 * the aircraft table it is given. Start-up looks the word up, calls the lambda, and only
 * afterwards copies the entry's name, host, port and parameters into the result, so a constructor
 * reached from here cannot yet see those settings.
 */
#include "ComponentKinds.h"

#include "decoders/ADSB1090.h"
#include "inputs/ADSBExchangeInput3.h"
#include "inputs/AVRTcpInput.h"
#include "inputs/BeastTcpInput.h"
#include "inputs/FeedInfoInput.h"
#include "inputs/OpenSkyInput.h"
#include "inputs/RtlTcpInput.h"
#include "inputs/SBS3TcpInput.h"
#include "inputs/SBSTcpInput.h"
#include "outputs/APNOutput.h"
#include "outputs/BonjourOutput.h"
#include "outputs/ElasticSearchOutput.h"
#include "outputs/GDL90Output.h"
#include "outputs/GeoEventOutput.h"
#include "outputs/KmlOutput.h"
#include "outputs/LametricOutput.h"
#include "outputs/RealtimeOutput.h"
#include "outputs/RestOutput.h"
#include "outputs/SmartWatchOutput.h"
#include "platform/FtpClient.h"
#include "support/StatManager.h"

namespace planemux {

// In the order their type words are tested; one line per kind.
const std::vector<InputKind>& inputKinds() {
  // Built once, on the first call, and the same vector is returned from then on, so pointers to
  // its rows stay valid while the program runs.
  static const std::vector<InputKind> kinds{
      {"rtl_tcp",
       [](const InputBuild& b) {
         // The only input that takes both the buffer size and the thread count; the Beast and SBS
         // kinds take the buffer size alone, and the rest neither.
         return std::make_unique<RtlTcpInput>(std::make_unique<ADSB1090>(b.controller), b.controller.clock(),
                                              StatManager::global(), b.bufferSize, b.processingThreads);
       }},
      {"avr", [](const InputBuild& b) { return std::make_unique<AVRTcpInput>(b.controller); }},
      {"beast_tcp",
       [](const InputBuild& b) { return std::make_unique<BeastTcpInput>(b.controller, std::size_t(b.bufferSize)); }},
      {"sbs_tcp",
       [](const InputBuild& b) { return std::make_unique<SBSTcpInput>(b.controller, std::size_t(b.bufferSize)); }},
      {"sbs3_tcp",
       [](const InputBuild& b) { return std::make_unique<SBS3TcpInput>(b.controller, std::size_t(b.bufferSize)); }},
      {"feed_info", [](const InputBuild& b) { return std::make_unique<FeedInfoInput>(b.controller); }},
      {"adsb_exchange",
       [](const InputBuild& b) { return std::make_unique<ADSBExchangeInput3>(b.controller, systemHttpClient()); }},
      {"opensky", [](const InputBuild& b) { return std::make_unique<OpenSkyInput>(b.controller, systemHttpClient()); }},
  };
  return kinds;
}

// One line per kind: {"type_word", [](IAirplaneController& c) { return std::make_shared<...>(c); }}.
const std::vector<OutputKind>& outputKinds() {
  static const std::vector<OutputKind> kinds{
      {"bonjour", [](IAirplaneController& c) { return std::make_shared<BonjourOutput>(c); }},
      {"smartwatch",
       [](IAirplaneController& c) { return std::make_shared<SmartWatchOutput>(c, c.clock(), systemFtpClient()); }},
      {"gdl90", [](IAirplaneController& c) { return std::make_shared<GDL90Output>(c); }},
      {"kml", [](IAirplaneController& c) { return std::make_shared<KmlOutput>(c); }},
      {"geoevent", [](IAirplaneController& c) { return GeoEventOutput::create(c); }},
      {"rest",
       [](IAirplaneController& c) {
         // Switched on while the outputs are being built, which start-up does before it starts any
         // input; without a "rest" entry this call is not made.
         c.recordAllEvents(true);
         return std::make_shared<RestOutput>(c);
       }},
      {"realtime", [](IAirplaneController& c) { return std::make_shared<RealtimeOutput>(c); }},
      {"elasticsearch", [](IAirplaneController& c) { return std::make_shared<ElasticSearchOutput>(c); }},
      {"apn", [](IAirplaneController& c) { return std::make_shared<APNOutput>(c); }},
      {"lametric", [](IAirplaneController& c) { return std::make_shared<LametricOutput>(c); }},
  };
  return kinds;
}

}  // namespace planemux
