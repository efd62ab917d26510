/*
 * Holds the wizard's catalogue as compile-time data: for each kind of entry, its questions, its
 * place in the listings and, for most kinds, explanatory lines. The arrays feed one table, which
 * is searched by side and type word, and the kind found there leads to its questions. The default
 * answer is cut out of the same text that the prompt shows, so the two cannot drift apart. The
 * table holds only views into the arrays above it, so these must live as long as the program.
 */
#include "controllers/wizard/EntryKinds.h"

#include <array>

namespace planemux::wizard {
namespace {

using Info = std::string_view;

// Kept as text because answers are text. The adsb_exchange, opensky and geoevent questions share
// this pair, while lametric brings its own.
constexpr std::string_view LATITUDE = "40.58";
constexpr std::string_view LONGITUDE = "-74.235";
constexpr std::string_view LOCALHOST = "127.0.0.1";
constexpr std::string_view PUSH_HOST = "http://www.example.com";

constexpr Info ADSB_EXCHANGE_INFO[] = {
    "INFO> Pulls the traffic from adsbexchange.com",
    "INFO> You have to run ADSBx feeder and request key from https://www.adsbexchange.com/contact/"};
// The input puts "https://" before the host and sends it as the gateway's host header: a bare name.
constexpr Question ADSB_EXCHANGE_QUESTIONS[] = {{"host", "host", "adsbexchange-com1.p.rapidapi.com"},
                                                {"key", "key", "qmzrtwvk"},
                                                {"latitude", "latitude", LATITUDE},
                                                {"longitude", "longitude", LONGITUDE},
                                                {"radius", "radius, miles", "200"},
                                                {"interval", "interval", "10"},
                                                {"mlat_color", "mlat_color", "#FF0000"}};

constexpr Info AVR_INFO[] = {"INFO> Reads AVR format provided by dump1090 on port 30002"};
// The port is saved as a JSON integer, while the host, a Text member by default, is saved as a
// JSON string.
constexpr Question AVR_QUESTIONS[] = {{"host", "host", LOCALHOST}, {"port", "port", "30001", Member::Port}};

constexpr Info BEAST_INFO[] = {"INFO> Reads data in Beast format, can come from rtl1090/dump1090"};
// The prompt shows both ports, and an empty answer takes 30005.
constexpr Question BEAST_QUESTIONS[] = {{"host", "host", LOCALHOST}, {"port", "port", "30005|31001", Member::Port}};

constexpr Info FEED_INFO_INFO[] = {"INFO> Additional information about feed that is accessible in Trackiva iOS app"};
constexpr Question FEED_INFO_QUESTIONS[] = {{"path", "path", "/home/pi/trackiva/feedInfo.txt"}};

constexpr Info OPENSKY_INFO[] = {"INFO> Getting feed from OpenSky API"};
// The host here includes scheme and path, unlike the bare host name in the adsb_exchange
// questions. Radius and interval are Text, so they are saved as JSON strings such as "200".
constexpr Question OPENSKY_QUESTIONS[] = {{"host", "host", "https://opensky-network.org/api"},
                                          {"latitude", "latitude", LATITUDE},
                                          {"longitude", "longitude", LONGITUDE},
                                          {"radius", "radius, miles", "200"},
                                          {"interval", "interval, seconds", "10"},
                                          {"mlat_color", "mlat_color", "#FF0000"}};

constexpr Info RTL_TCP_INFO[] = {"INFO> Reads I/Q feed provided by rtl_tcp"};
constexpr Question RTL_TCP_QUESTIONS[] = {{"host", "host", LOCALHOST}, {"port", "port", "1234", Member::Port}};

constexpr Info SBS3_INFO[] = {"INFO> Reads ext_basestation text format usually associated with MLAT data"};
// The colour is saved under "color", not under "mlat_color" as in the adsb_exchange and opensky
// entries. An empty port answer takes 30003.
constexpr Question SBS3_QUESTIONS[] = {
    {"host", "host", LOCALHOST}, {"port", "port", "30003|30106", Member::Port}, {"color", "color", "#FF0000"}};

constexpr Info SBS_INFO[] = {"INFO> Reads basestation binary format"};
constexpr Question SBS_QUESTIONS[] = {{"host", "host", LOCALHOST}, {"port", "port", "10001", Member::Port}};

constexpr Info BONJOUR_INFO[] = {"INFO> Exposes air traffic to Trackiva iOS app"};
// The two empty defaults behave differently: an unanswered host is still saved as an empty string,
// because Text is always written, while an unanswered cacheInterval is left out of the entry.
constexpr Question BONJOUR_QUESTIONS[] = {{"host", "host", ""},
                                          {"port", "port", "4567", Member::Port},
                                          {"cacheInterval", "cacheInterval", "", Member::Optional}};

constexpr Info ELASTICSEARCH_INFO[] = {"INFO> Dump air traffice to ElasticSearch cluster"};
// The alternatives line up across the questions: the defaults give http with port 9200, the second
// choices https with port 9243. The password must come directly after the user, because a Secret
// is written only together with the Optional member before it; without a user, neither is saved.
constexpr Question ELASTICSEARCH_QUESTIONS[] = {{"protocol", "protocol", "http|https"},
                                                {"host", "host", "192.168.0.10|mycluster.us-east-1.aws.found.io"},
                                                {"port", "port", "9200|9243", Member::Port},
                                                {"index", "index", "kmco"},
                                                {"interval", "interval", "30"},
                                                {"user", "user", "", Member::Optional},
                                                {"password", "password", "", Member::Secret}};

constexpr Info GDL90_INFO[] = {"INFO> Exposes air traffice for GDL90 compatible devices such as EFB"};
constexpr Question GDL90_QUESTIONS[] = {{"host", "host", "10.0.1.48"}, {"port", "port", "4000", Member::Port}};

constexpr Info GEOEVENT_INFO[] = {
    "INFO> Triggers certain console command when new aircraft detected in cylindrical volume"};
// All six are Text, so the radius and the altitudes are saved as JSON strings too.
constexpr Question GEOEVENT_QUESTIONS[] = {{"latitude", "latitude", LATITUDE},
                                           {"longitude", "longitude", LONGITUDE},
                                           {"radius", "radius", "0.5"},
                                           {"min_altitude", "min_altitude", "1200"},
                                           {"max_altitude", "max_altitude", "3000"},
                                           {"command", "command", "/bin/sh"}};

constexpr Info KML_INFO[] = {"INFO> Exposes traffic to Google Earth computer application"};
constexpr Question KML_QUESTIONS[] = {
    {"host", "host", "10.0.1.48"}, {"port", "port", "7711", Member::Port}, {"interval", "interval, seconds", "10"}};

constexpr Info LAMETRIC_INFO[] = {"INFO> Reports nearest aircraft to LaMetric smart clock"};
// The token has no suggestion; as a Text member it is saved even when the answer is empty.
constexpr Question LAMETRIC_QUESTIONS[] = {{"host", "host", "192.168.0.11"},
                                           {"access_token", "access_token", ""},
                                           {"latitude", "latitude", "40.692"},
                                           {"longitude", "longitude", "74.168"}};

// This kind has no explanatory lines, so its table row passes an empty span. The keys are the same
// as for rest; only the suggested url and interval differ.
constexpr Question REALTIME_QUESTIONS[] = {{"host", "host", PUSH_HOST},
                                           {"port", "port", "80", Member::Port},
                                           {"url", "url", "bin/realtime.php"},
                                           {"interval", "interval, seconds", "15"},
                                           {"user_key", "user_key", "69041"}};

constexpr Question REST_QUESTIONS[] = {{"host", "host", PUSH_HOST},
                                       {"port", "port", "80", Member::Port},
                                       {"url", "url", "bin/rest.php"},
                                       {"interval", "interval, seconds", "30"},
                                       {"user_key", "user_key", "69041"}};

constexpr Info SMARTWATCH_INFO[] = {"INFO> Exposes traffic to Apple Watch"};
constexpr Question SMARTWATCH_QUESTIONS[] = {{"port", "port", "5567", Member::Port}};

using enum Side;

// Group numbers count separately for each side and may repeat: adsb_exchange and opensky share
// group 1, elasticsearch and lametric share group 4. The row order here does not affect the
// summaries, which sort by group and then by first entry. A type word must be unique within its
// side, because the search stops at the first match. A new kind needs a row here besides its
// arrays, or it cannot be found.
constexpr std::array KINDS{
    EntryKind{"adsb_exchange", Input, 1, "ADSBExchange feed", ADSB_EXCHANGE_INFO, ADSB_EXCHANGE_QUESTIONS},
    EntryKind{"opensky", Input, 1, "OpenSky feed", OPENSKY_INFO, OPENSKY_QUESTIONS},
    EntryKind{"beast_tcp", Input, 2, "dump1090", BEAST_INFO, BEAST_QUESTIONS},
    EntryKind{"sbs3_tcp", Input, 2, "sbs3_tcp", SBS3_INFO, SBS3_QUESTIONS},
    EntryKind{"rtl_tcp", Input, 3, "rtl_tcp", RTL_TCP_INFO, RTL_TCP_QUESTIONS},
    EntryKind{"avr", Input, 4, "avr", AVR_INFO, AVR_QUESTIONS},
    EntryKind{"feed_info", Input, 5, "Feed Information", FEED_INFO_INFO, FEED_INFO_QUESTIONS},
    EntryKind{"sbs_tcp", Input, 6, "sbs_tcp", SBS_INFO, SBS_QUESTIONS},
    EntryKind{"smartwatch", Output, 1, "Endpoint for smart watches", SMARTWATCH_INFO, SMARTWATCH_QUESTIONS},
    EntryKind{"rest", Output, 2, "Push all data to server", {}, REST_QUESTIONS},
    EntryKind{"realtime", Output, 3, "Push snapshot to server", {}, REALTIME_QUESTIONS},
    EntryKind{"elasticsearch", Output, 4, "ES cluster", ELASTICSEARCH_INFO, ELASTICSEARCH_QUESTIONS},
    EntryKind{"lametric", Output, 4, "LaMetric clock", LAMETRIC_INFO, LAMETRIC_QUESTIONS},
    EntryKind{"geoevent", Output, 5, "Geo Trigger", GEOEVENT_INFO, GEOEVENT_QUESTIONS},
    EntryKind{"kml", Output, 6, "Realtime KML Service", KML_INFO, KML_QUESTIONS},
    EntryKind{"gdl90", Output, 7, "GDL90 Interface", GDL90_INFO, GDL90_QUESTIONS},
    EntryKind{"bonjour", Output, 8, "bonjour", BONJOUR_INFO, BONJOUR_QUESTIONS},
};

}  // namespace

// Without a "|" the search gives npos and substr takes the whole text: "4567" stays "4567",
// "http|https" gives "http", and an empty text gives an empty answer. The result is a view into
// the question's text, not a copy.
std::string_view defaultAnswer(const Question& question) { return question.shown.substr(0, question.shown.find('|')); }

// Side and word must both match: "rest" on the input side gives null, although an output kind has
// that word. The pointer leads into the constant table, so it stays valid for the whole run and
// must not be freed.
const EntryKind* findEntryKind(Side side, std::string_view type) {
  for (const EntryKind& kind : KINDS) {
    if (kind.side == side && kind.type == type) return &kind;
  }
  return nullptr;
}

}  // namespace planemux::wizard
