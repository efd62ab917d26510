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
namespace {

// What the wizard asks. Each question's key is one the kind's component reads.
using Info = std::string_view;
constexpr std::string_view HOST = HOST_SETTING.key;
constexpr std::string_view PORT = PORT_SETTING.key;

constexpr std::string_view LATITUDE = "40.58";
constexpr std::string_view LONGITUDE = "-74.235";
constexpr std::string_view LOCALHOST = "127.0.0.1";
constexpr std::string_view PUSH_HOST = "http://www.example.com";

constexpr Info ADSB_EXCHANGE_INFO[] = {
    "INFO> Pulls the traffic from adsbexchange.com",
    "INFO> You have to run ADSBx feeder and request key from https://www.adsbexchange.com/contact/"};
// The input puts "https://" before the host and sends it as the gateway's host header: a bare name.
constexpr Question ADSB_EXCHANGE_QUESTIONS[] = {
    {HOST, "host", "adsbexchange-com1.p.rapidapi.com"},    {ADSBExchangeInput3::KEY.key, "key", "qmzrtwvk"},
    {WebApiInput::LATITUDE.key, "latitude", LATITUDE},     {WebApiInput::LONGITUDE.key, "longitude", LONGITUDE},
    {WebApiInput::RADIUS.key, "radius, miles", "200"},     {WebApiInput::INTERVAL.key, "interval", "10"},
    {WebApiInput::MLAT_COLOR.key, "mlat_color", "#FF0000"}};

constexpr Info AVR_INFO[] = {"INFO> Reads AVR format provided by dump1090 on port 30002"};
constexpr Question AVR_QUESTIONS[] = {{HOST, "host", LOCALHOST}, {PORT, "port", "30001", Member::Port}};

constexpr Info BEAST_INFO[] = {"INFO> Reads data in Beast format, can come from rtl1090/dump1090"};
constexpr Question BEAST_QUESTIONS[] = {{HOST, "host", LOCALHOST}, {PORT, "port", "30005|31001", Member::Port}};

constexpr Info FEED_INFO_INFO[] = {"INFO> Additional information about feed that is accessible in Trackiva iOS app"};
constexpr Question FEED_INFO_QUESTIONS[] = {{FeedInfoInput::PATH.key, "path", "/home/pi/trackiva/feedInfo.txt"}};

constexpr Info OPENSKY_INFO[] = {"INFO> Getting feed from OpenSky API"};
constexpr Question OPENSKY_QUESTIONS[] = {
    {HOST, "host", "https://opensky-network.org/api"},      {WebApiInput::LATITUDE.key, "latitude", LATITUDE},
    {WebApiInput::LONGITUDE.key, "longitude", LONGITUDE},   {WebApiInput::RADIUS.key, "radius, miles", "200"},
    {WebApiInput::INTERVAL.key, "interval, seconds", "10"}, {WebApiInput::MLAT_COLOR.key, "mlat_color", "#FF0000"}};

constexpr Info RTL_TCP_INFO[] = {"INFO> Reads I/Q feed provided by rtl_tcp"};
constexpr Question RTL_TCP_QUESTIONS[] = {{HOST, "host", LOCALHOST}, {PORT, "port", "1234", Member::Port}};

constexpr Info SBS3_INFO[] = {"INFO> Reads ext_basestation text format usually associated with MLAT data"};
constexpr Question SBS3_QUESTIONS[] = {
    {HOST, "host", LOCALHOST}, {PORT, "port", "30003|30106", Member::Port}, {COLOR_SETTING.key, "color", "#FF0000"}};

constexpr Info SBS_INFO[] = {"INFO> Reads basestation binary format"};
constexpr Question SBS_QUESTIONS[] = {{HOST, "host", LOCALHOST}, {PORT, "port", "10001", Member::Port}};

constexpr Info BONJOUR_INFO[] = {"INFO> Exposes air traffic to Trackiva iOS app"};
constexpr Question BONJOUR_QUESTIONS[] = {{HOST, "host", ""},
                                          {PORT, "port", "4567", Member::Port},
                                          {BonjourOutput::CACHE_INTERVAL.key, "cacheInterval", "", Member::Optional}};

constexpr Info ELASTICSEARCH_INFO[] = {"INFO> Dump air traffice to ElasticSearch cluster"};
constexpr Question ELASTICSEARCH_QUESTIONS[] = {{ElasticSearchOutput::PROTOCOL.key, "protocol", "http|https"},
                                                {HOST, "host", "192.168.0.10|mycluster.us-east-1.aws.found.io"},
                                                {PORT, "port", "9200|9243", Member::Port},
                                                {ElasticSearchOutput::INDEX.key, "index", "kmco"},
                                                {PeriodicOutput::INTERVAL.key, "interval", "30"},
                                                {ElasticSearchOutput::USER.key, "user", "", Member::Optional},
                                                {ElasticSearchOutput::PASSWORD.key, "password", "", Member::Secret}};

constexpr Info GDL90_INFO[] = {"INFO> Exposes air traffice for GDL90 compatible devices such as EFB"};
constexpr Question GDL90_QUESTIONS[] = {{HOST, "host", "10.0.1.48"}, {PORT, "port", "4000", Member::Port}};

constexpr Info GEOEVENT_INFO[] = {
    "INFO> Triggers certain console command when new aircraft detected in cylindrical volume"};
constexpr Question GEOEVENT_QUESTIONS[] = {{GeoEventOutput::LATITUDE.key, "latitude", LATITUDE},
                                           {GeoEventOutput::LONGITUDE.key, "longitude", LONGITUDE},
                                           {GeoEventOutput::RADIUS.key, "radius", "0.5"},
                                           {GeoEventOutput::MIN_ALTITUDE.key, "min_altitude", "1200"},
                                           {GeoEventOutput::MAX_ALTITUDE.key, "max_altitude", "3000"},
                                           {GeoEventOutput::COMMAND.key, "command", "/bin/sh"}};

constexpr Info KML_INFO[] = {"INFO> Exposes traffic to Google Earth computer application"};
constexpr Question KML_QUESTIONS[] = {{HOST, "host", "10.0.1.48"},
                                      {PORT, "port", "7711", Member::Port},
                                      {KmlOutput::INTERVAL.key, "interval, seconds", "10"}};

constexpr Info LAMETRIC_INFO[] = {"INFO> Reports nearest aircraft to LaMetric smart clock"};
constexpr Question LAMETRIC_QUESTIONS[] = {{HOST, "host", "192.168.0.11"},
                                           {LametricOutput::ACCESS_TOKEN.key, "access_token", ""},
                                           {LametricOutput::LATITUDE.key, "latitude", "40.692"},
                                           {LametricOutput::LONGITUDE.key, "longitude", "74.168"}};

constexpr Question REALTIME_QUESTIONS[] = {{HOST, "host", PUSH_HOST},
                                           {PORT, "port", "80", Member::Port},
                                           {PUSH_URL.key, "url", "bin/realtime.php"},
                                           {PeriodicOutput::INTERVAL.key, "interval, seconds", "15"},
                                           {USER_KEY.key, "user_key", "69041"}};

constexpr Question REST_QUESTIONS[] = {{HOST, "host", PUSH_HOST},
                                       {PORT, "port", "80", Member::Port},
                                       {PUSH_URL.key, "url", "bin/rest.php"},
                                       {PeriodicOutput::INTERVAL.key, "interval, seconds", "30"},
                                       {USER_KEY.key, "user_key", "69041"}};

constexpr Info SMARTWATCH_INFO[] = {"INFO> Exposes traffic to Apple Watch"};
constexpr Question SMARTWATCH_QUESTIONS[] = {{PORT, "port", "5567", Member::Port}};

using InputBuilder = std::function<std::unique_ptr<IInput>(const InputBuild&)>;
using OutputBuilder = std::function<std::shared_ptr<IOutput>(IAirplaneController&)>;

ComponentKind input(std::string_view type, std::span<const Setting> settings, std::optional<WizardEntry> wizard,
                    InputBuilder build) {
  return {type, Side::Input, settings, wizard, std::move(build), {}};
}

ComponentKind output(std::string_view type, std::span<const Setting> settings, std::optional<WizardEntry> wizard,
                     OutputBuilder build) {
  return {type, Side::Output, settings, wizard, {}, std::move(build)};
}

template <typename Output>
OutputBuilder plainOutput() {
  return [](IAirplaneController& c) { return std::make_shared<Output>(c); };
}

template <typename Input>
InputBuilder feedInput() {
  return [](const InputBuild& b) { return std::make_unique<Input>(b.controller, std::size_t(b.bufferSize)); };
}

}  // namespace

const std::vector<ComponentKind>& componentKinds() {
  static const std::vector<ComponentKind> kinds{
      input("rtl_tcp", RtlTcpInput::SETTINGS, WizardEntry{3, "rtl_tcp", RTL_TCP_INFO, RTL_TCP_QUESTIONS},
            [](const InputBuild& b) {
              return std::make_unique<RtlTcpInput>(std::make_unique<ADSB1090>(b.controller), b.controller.clock(),
                                                   StatManager::global(), b.bufferSize, b.processingThreads);
            }),
      input("avr", AVRTcpInput::SETTINGS, WizardEntry{4, "avr", AVR_INFO, AVR_QUESTIONS},
            [](const InputBuild& b) { return std::make_unique<AVRTcpInput>(b.controller); }),
      input("beast_tcp", BeastTcpInput::SETTINGS, WizardEntry{2, "dump1090", BEAST_INFO, BEAST_QUESTIONS},
            feedInput<BeastTcpInput>()),
      input("sbs_tcp", SBSTcpInput::SETTINGS, WizardEntry{6, "sbs_tcp", SBS_INFO, SBS_QUESTIONS},
            feedInput<SBSTcpInput>()),
      input("sbs3_tcp", SBS3TcpInput::SETTINGS, WizardEntry{2, "sbs3_tcp", SBS3_INFO, SBS3_QUESTIONS},
            feedInput<SBS3TcpInput>()),
      input(FEED_INFO_TYPE, FeedInfoInput::SETTINGS,
            WizardEntry{5, "Feed Information", FEED_INFO_INFO, FEED_INFO_QUESTIONS},
            [](const InputBuild& b) { return std::make_unique<FeedInfoInput>(b.controller); }),
      input("adsb_exchange", ADSBExchangeInput3::SETTINGS,
            WizardEntry{1, "ADSBExchange feed", ADSB_EXCHANGE_INFO, ADSB_EXCHANGE_QUESTIONS},
            [](const InputBuild& b) { return std::make_unique<ADSBExchangeInput3>(b.controller, systemHttpClient()); }),
      input("opensky", OpenSkyInput::SETTINGS, WizardEntry{1, "OpenSky feed", OPENSKY_INFO, OPENSKY_QUESTIONS},
            [](const InputBuild& b) { return std::make_unique<OpenSkyInput>(b.controller, systemHttpClient()); }),

      output("bonjour", BonjourOutput::SETTINGS, WizardEntry{8, "bonjour", BONJOUR_INFO, BONJOUR_QUESTIONS},
             plainOutput<BonjourOutput>()),
      output(
          "smartwatch", SmartWatchOutput::SETTINGS,
          WizardEntry{1, "Endpoint for smart watches", SMARTWATCH_INFO, SMARTWATCH_QUESTIONS},
          [](IAirplaneController& c) { return std::make_shared<SmartWatchOutput>(c, c.clock(), systemFtpClient()); }),
      output("gdl90", GDL90Output::SETTINGS, WizardEntry{7, "GDL90 Interface", GDL90_INFO, GDL90_QUESTIONS},
             plainOutput<GDL90Output>()),
      output("kml", KmlOutput::SETTINGS, WizardEntry{6, "Realtime KML Service", KML_INFO, KML_QUESTIONS},
             plainOutput<KmlOutput>()),
      output("geoevent", GeoEventOutput::SETTINGS, WizardEntry{5, "Geo Trigger", GEOEVENT_INFO, GEOEVENT_QUESTIONS},
             [](IAirplaneController& c) { return GeoEventOutput::create(c); }),
      output("rest", RestOutput::SETTINGS, WizardEntry{2, "Push all data to server", {}, REST_QUESTIONS},
             [](IAirplaneController& c) {
               c.recordAllEvents(true);
               return std::make_shared<RestOutput>(c);
             }),
      output("realtime", RealtimeOutput::SETTINGS, WizardEntry{3, "Push snapshot to server", {}, REALTIME_QUESTIONS},
             plainOutput<RealtimeOutput>()),
      output("elasticsearch", ElasticSearchOutput::SETTINGS,
             WizardEntry{4, "ES cluster", ELASTICSEARCH_INFO, ELASTICSEARCH_QUESTIONS},
             plainOutput<ElasticSearchOutput>()),
      output("apn", APNOutput::SETTINGS, std::nullopt, plainOutput<APNOutput>()),
      output("lametric", LametricOutput::SETTINGS, WizardEntry{4, "LaMetric clock", LAMETRIC_INFO, LAMETRIC_QUESTIONS},
             plainOutput<LametricOutput>()),
  };
  return kinds;
}

const ComponentKind* findComponentKind(Side side, std::string_view type) {
  for (const ComponentKind& kind : componentKinds()) {
    if (kind.side == side && kind.type == type) return &kind;
  }
  return nullptr;
}

}  // namespace planemux
