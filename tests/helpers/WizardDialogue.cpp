/*
 * Holds a table of wizard dialogues and derives from it what a test types, what it expects on the
 * screen and what it expects in the saved file. Four functions build groups of cases, which
 * builderCases() joins once into a static table. builderSessionInput(), builderSessionTranscript()
 * and builderSessionFile() turn one case into the three sides of the same session, so they must
 * agree on the order of steps: choose a side, name the type, answer the prompts, save.
 * addWithDefaults() and defaultEntry() look a case up by type.
 */
#include "helpers/WizardDialogue.h"

#include <stdexcept>

namespace planemux::testing {
namespace {

using Lines = std::vector<std::string>;

// Used by both rtl_tcp cases, so a change to this text affects the two together.
const Lines NETWORK_PROMPTS_1234 = {"host [127.0.0.1]: ", "port [1234]: "};

// The web-API inputs and the feed-information file.
std::vector<BuilderCase> webInputCases() {
  // The header lines are expected directly after the type prompt and before the first question, in
  // this order.
  const Lines adsbx{"New input> adsb_exchange", "INFO> Pulls the traffic from adsbexchange.com",
                    "INFO> You have to run ADSBx feeder and request key from https://www.adsbexchange.com/contact/"};
  // The brackets hold the default. The order matters: the typed answers of a case are matched to
  // these prompts by position, so a prompt added here needs an answer in every case that uses the
  // list.
  const Lines adsbxPrompts{"host [adsbexchange-com1.p.rapidapi.com]: ",
                           "key [qmzrtwvk]: ",
                           "latitude [40.58]: ",
                           "longitude [-74.235]: ",
                           "radius, miles [200]: ",
                           "interval [10]: ",
                           "mlat_color [#FF0000]: "};
  const Lines opensky{"New input> opensky", "INFO> Getting feed from OpenSky API"};
  // The prompt text and the key in the entry are separate things: "interval, seconds" here and
  // plain "interval" above both lead to the key "interval", and "radius, miles" leads to "radius".
  const Lines openskyPrompts{"host [https://opensky-network.org/api]: ",
                             "latitude [40.58]: ",
                             "longitude [-74.235]: ",
                             "radius, miles [200]: ",
                             "interval, seconds [10]: ",
                             "mlat_color [#FF0000]: "};
  const Lines feed{"New input> feed_info",
                   "INFO> Additional information about feed that is accessible in Trackiva iOS app"};
  // A path is free text. One case puts two blanks before it and one after, and expects all three
  // in the entry, so answers must not be trimmed.
  const Lines feedPrompts{"path [/home/pi/trackiva/feedInfo.txt]: "};
  // The fields are, in order: label, whether it is an input, type, header lines, prompts, typed
  // answers and the expected entry. Adjacent raw strings are joined into one, so the blank after a
  // comma at the end of a piece is part of the expected text.
  return {
      {"AdsbExchangeDefaults", true, "adsb_exchange", adsbx, adsbxPrompts, Lines(7, ""),
       R"({ "type":"adsb_exchange", "name":"ADSBExchange feed", "host":"adsbexchange-com1.p.rapidapi.com", )"
       R"("key":"qmzrtwvk", "latitude":"40.58", "longitude":"-74.235", "radius":"200", "interval":"10", )"
       R"("mlat_color":"#FF0000" })"},
      {"AdsbExchangeTyped",
       true,
       "adsb_exchange",
       adsbx,
       adsbxPrompts,
       {"gw.example.org", "abcdefgh", "51.5", "-0.12", "75", "5", "#00FF00"},
       R"({ "type":"adsb_exchange", "name":"ADSBExchange feed", "host":"gw.example.org", "key":"abcdefgh", )"
       R"("latitude":"51.5", "longitude":"-0.12", "radius":"75", "interval":"5", "mlat_color":"#00FF00" })"},
      {"FeedInfoDefaults",
       true,
       "feed_info",
       feed,
       feedPrompts,
       {""},
       R"({ "type":"feed_info", "name":"Feed Information", "path":"/home/pi/trackiva/feedInfo.txt" })"},
      {"FeedInfoBlanksAroundAreKept",
       true,
       "feed_info",
       feed,
       feedPrompts,
       {"  /tmp/feed info.txt "},
       R"({ "type":"feed_info", "name":"Feed Information", "path":"  /tmp/feed info.txt " })"},
      {"OpenSkyDefaults", true, "opensky", opensky, openskyPrompts, Lines(6, ""),
       R"({ "type":"opensky", "name":"OpenSky feed", "host":"https://opensky-network.org/api", "latitude":"40.58", )"
       R"("longitude":"-74.235", "radius":"200", "interval":"10", "mlat_color":"#FF0000" })"},
      {"OpenSkyTyped",
       true,
       "opensky",
       opensky,
       openskyPrompts,
       {"http://127.0.0.1:8080/api", "48.35", "11.78", "50", "30", "#0000FF"},
       R"({ "type":"opensky", "name":"OpenSky feed", "host":"http://127.0.0.1:8080/api", "latitude":"48.35", )"
       R"("longitude":"11.78", "radius":"50", "interval":"30", "mlat_color":"#0000FF" })"},
  };
}

// The receiver feeds.
std::vector<BuilderCase> feedInputCases() {
  const Lines avr{"New input> avr", "INFO> Reads AVR format provided by dump1090 on port 30002"};
  // In the entries a port is a JSON number without quotes, while values such as interval, radius
  // and latitude are strings. The expected text has to keep that difference: "port":30001 but
  // "interval":"10".
  const Lines avrPrompts{"host [127.0.0.1]: ", "port [30001]: "};
  const Lines beast{"New input> beast_tcp", "INFO> Reads data in Beast format, can come from rtl1090/dump1090"};
  // A bar separates suggested values. The defaults case expects the first, 30005, and a second
  // case types 31001 to show that the other one can be entered as well.
  const Lines beastPrompts{"host [127.0.0.1]: ", "port [30005|31001]: "};
  const Lines rtl{"New input> rtl_tcp", "INFO> Reads I/Q feed provided by rtl_tcp"};
  const Lines sbs3{"New input> sbs3_tcp", "INFO> Reads ext_basestation text format usually associated with MLAT data"};
  // Here the key is "color", whereas the web inputs use "mlat_color" for the same kind of value.
  const Lines sbs3Prompts{"host [127.0.0.1]: ", "port [30003|30106]: ", "color [#FF0000]: "};
  const Lines sbs{"New input> sbs_tcp", "INFO> Reads basestation binary format"};
  // The typed case uses 10002, a port the prompt does not suggest, so the brackets offer a default
  // and do not limit the answer.
  const Lines sbsPrompts{"host [127.0.0.1]: ", "port [10001]: "};
  return {
      {"AvrDefaults",
       true,
       "avr",
       avr,
       avrPrompts,
       {"", ""},
       R"({ "type":"avr", "name":"avr", "host":"127.0.0.1", "port":30001 })"},
      {"AvrTyped",
       true,
       "avr",
       avr,
       avrPrompts,
       {"feeder.local", "30002"},
       R"({ "type":"avr", "name":"avr", "host":"feeder.local", "port":30002 })"},
      {"BeastDefaults",
       true,
       "beast_tcp",
       beast,
       beastPrompts,
       {"", ""},
       R"({ "type":"beast_tcp", "name":"dump1090", "host":"127.0.0.1", "port":30005 })"},
      {"BeastTypedSecondAlternative",
       true,
       "beast_tcp",
       beast,
       beastPrompts,
       {"10.0.0.7", "31001"},
       R"({ "type":"beast_tcp", "name":"dump1090", "host":"10.0.0.7", "port":31001 })"},
      {"RtlTcpDefaults",
       true,
       "rtl_tcp",
       rtl,
       NETWORK_PROMPTS_1234,
       {"", ""},
       R"({ "type":"rtl_tcp", "name":"rtl_tcp", "host":"127.0.0.1", "port":1234 })"},
      {"RtlTcpTyped",
       true,
       "rtl_tcp",
       rtl,
       NETWORK_PROMPTS_1234,
       {"radio", "7373"},
       R"({ "type":"rtl_tcp", "name":"rtl_tcp", "host":"radio", "port":7373 })"},
      {"Sbs3TcpDefaults",
       true,
       "sbs3_tcp",
       sbs3,
       sbs3Prompts,
       {"", "", ""},
       R"({ "type":"sbs3_tcp", "name":"sbs3_tcp", "host":"127.0.0.1", "port":30003, "color":"#FF0000" })"},
      {"Sbs3TcpTyped",
       true,
       "sbs3_tcp",
       sbs3,
       sbs3Prompts,
       {"mlat", "30106", "#FFFF00"},
       R"({ "type":"sbs3_tcp", "name":"sbs3_tcp", "host":"mlat", "port":30106, "color":"#FFFF00" })"},
      {"SbsTcpDefaults",
       true,
       "sbs_tcp",
       sbs,
       sbsPrompts,
       {"", ""},
       R"({ "type":"sbs_tcp", "name":"sbs_tcp", "host":"127.0.0.1", "port":10001 })"},
      {"SbsTcpTyped",
       true,
       "sbs_tcp",
       sbs,
       sbsPrompts,
       {"kinetic", "10002"},
       R"({ "type":"sbs_tcp", "name":"sbs_tcp", "host":"kinetic", "port":10002 })"},
  };
}

// Outputs that serve or send to devices.
std::vector<BuilderCase> serviceOutputCases() {
  const Lines bonjour{"New output> bonjour", "INFO> Exposes air traffic to Trackiva iOS app"};
  // cacheInterval is optional in the entry: the key appears only in the case that types 10, and
  // then as the string "10". The port is a number here too.
  const Lines bonjourPrompts{"host []: ", "port [4567]: ", "cacheInterval []: "};
  const Lines gdl90{"New output> gdl90", "INFO> Exposes air traffice for GDL90 compatible devices such as EFB"};
  // The expected "name" is a fixed text per type and need not equal the type: gdl90 gives "GDL90
  // Interface", while bonjour gives "bonjour". No prompt asks for it.
  const Lines gdl90Prompts{"host [10.0.1.48]: ", "port [4000]: "};
  const Lines kml{"New output> kml", "INFO> Exposes traffic to Google Earth computer application"};
  const Lines kmlPrompts{"host [10.0.1.48]: ", "port [7711]: ", "interval, seconds [10]: "};
  const Lines lametric{"New output> lametric", "INFO> Reports nearest aircraft to LaMetric smart clock"};
  // Four questions, and the entry lists their keys in the same order as they are asked.
  const Lines lametricPrompts{
      "host [192.168.0.11]: ", "access_token []: ", "latitude [40.692]: ", "longitude [74.168]: "};
  // This type asks for a port only, so its cases write the single prompt in place and their
  // entries have no "host" key.
  const Lines watch{"New output> smartwatch", "INFO> Exposes traffic to Apple Watch"};
  return {
      {"BonjourDefaults",
       false,
       "bonjour",
       bonjour,
       bonjourPrompts,
       {"", "", ""},
       R"({ "type":"bonjour", "name":"bonjour", "host":"", "port":4567 })"},
      {"BonjourCacheInterval",
       false,
       "bonjour",
       bonjour,
       bonjourPrompts,
       {"", "", "10"},
       R"({ "type":"bonjour", "name":"bonjour", "host":"", "port":4567, "cacheInterval":"10" })"},
      {"Gdl90Defaults",
       false,
       "gdl90",
       gdl90,
       gdl90Prompts,
       {"", ""},
       R"({ "type":"gdl90", "name":"GDL90 Interface", "host":"10.0.1.48", "port":4000 })"},
      {"Gdl90Typed",
       false,
       "gdl90",
       gdl90,
       gdl90Prompts,
       {"192.168.1.255", "4001"},
       R"({ "type":"gdl90", "name":"GDL90 Interface", "host":"192.168.1.255", "port":4001 })"},
      {"KmlDefaults",
       false,
       "kml",
       kml,
       kmlPrompts,
       {"", "", ""},
       R"({ "type":"kml", "name":"Realtime KML Service", "host":"10.0.1.48", "port":7711, "interval":"10" })"},
      {"KmlTyped",
       false,
       "kml",
       kml,
       kmlPrompts,
       {"0.0.0.0", "8711", "5"},
       R"({ "type":"kml", "name":"Realtime KML Service", "host":"0.0.0.0", "port":8711, "interval":"5" })"},
      {"LametricDefaults",
       false,
       "lametric",
       lametric,
       lametricPrompts,
       {"", "", "", ""},
       R"({ "type":"lametric", "name":"LaMetric clock", "host":"192.168.0.11", "access_token":"", )"
       R"("latitude":"40.692", "longitude":"74.168" })"},
      {"LametricTyped",
       false,
       "lametric",
       lametric,
       lametricPrompts,
       {"clock", "c2VjcmV0", "52.1", "-4.5"},
       R"({ "type":"lametric", "name":"LaMetric clock", "host":"clock", "access_token":"c2VjcmV0", )"
       R"("latitude":"52.1", "longitude":"-4.5" })"},
      {"SmartWatchDefaults",
       false,
       "smartwatch",
       watch,
       {"port [5567]: "},
       {""},
       R"({ "type":"smartwatch", "name":"Endpoint for smart watches", "port":5567 })"},
      {"SmartWatchTyped",
       false,
       "smartwatch",
       watch,
       {"port [5567]: "},
       {"6000"},
       R"({ "type":"smartwatch", "name":"Endpoint for smart watches", "port":6000 })"},
  };
}

// Outputs that push to servers or run commands.
std::vector<BuilderCase> pushOutputCases() {
  const Lines es{"New output> elasticsearch", "INFO> Dump air traffice to ElasticSearch cluster"};
  const Lines esPrompts{"protocol [http|https]: ",
                        "host [192.168.0.10|mycluster.us-east-1.aws.found.io]: ",
                        "port [9200|9243]: ",
                        "index [kmco]: ",
                        "interval [30]: ",
                        "user []: ",
                        "password []: "};
  // Deliberately left without its closing brace: the cases append either " }" or the user and
  // password keys followed by the brace. Text added here reaches three cases at once.
  const std::string esDefaults =
      R"({ "type":"elasticsearch", "name":"ES cluster", "protocol":"http", "host":"192.168.0.10", "port":9200, )"
      R"("index":"kmco", "interval":"30")";
  const Lines geo{"New output> geoevent",
                  "INFO> Triggers certain console command when new aircraft detected in cylindrical volume"};
  // The radius, altitudes and coordinates are expected as strings, exactly as typed: an answer of
  // 2 becomes "2", not 2 or "2.0".
  const Lines geoPrompts{"latitude [40.58]: ",    "longitude [-74.235]: ", "radius [0.5]: ",
                         "min_altitude [1200]: ", "max_altitude [3000]: ", "command [/bin/sh]: "};
  // This header is a single line: unlike the types above, no INFO line is expected before the
  // first prompt.
  const Lines realtime{"New output> realtime"};
  const Lines realtimePrompts{"host [http://www.example.com]: ", "port [80]: ", "url [bin/realtime.php]: ",
                              "interval, seconds [15]: ", "user_key [69041]: "};
  const Lines rest{"New output> rest"};
  // Asks the same five questions as realtime, but with its own defaults for the path and the
  // interval: 30 seconds instead of 15.
  const Lines restPrompts{"host [http://www.example.com]: ", "port [80]: ", "url [bin/rest.php]: ",
                          "interval, seconds [30]: ", "user_key [69041]: "};
  // The credentials depend on the user: a password typed without one is dropped, and a user brings
  // both keys into the entry. Other cases cover JSON escaping: the typed p"a\ss is expected as
  // p\"a\\ss. In the geoevent command the typed text is an ordinary literal holding a real tab,
  // while the expected text is a raw string holding a backslash and a t.
  return {
      {"ElasticsearchDefaults", false, "elasticsearch", es, esPrompts, Lines(7, ""), esDefaults + " }"},
      {"ElasticsearchUserWithEmptyPassword",
       false,
       "elasticsearch",
       es,
       esPrompts,
       {"", "", "", "", "", "elastic", ""},
       esDefaults + R"(, "user":"elastic", "password":"" })"},
      {"ElasticsearchPasswordWithoutUserIsLeftOut",
       false,
       "elasticsearch",
       es,
       esPrompts,
       {"", "", "", "", "", "", "secret"},
       esDefaults + " }"},
      {"ElasticsearchTyped",
       false,
       "elasticsearch",
       es,
       esPrompts,
       {"https", "mycluster.us-east-1.aws.found.io", "9243", "traffic", "60", "writer", R"(p"a\ss)"},
       R"({ "type":"elasticsearch", "name":"ES cluster", "protocol":"https", )"
       R"("host":"mycluster.us-east-1.aws.found.io", "port":9243, "index":"traffic", "interval":"60", )"
       R"("user":"writer", "password":"p\"a\\ss" })"},
      {"GeoeventDefaults", false, "geoevent", geo, geoPrompts, Lines(6, ""),
       R"({ "type":"geoevent", "name":"Geo Trigger", "latitude":"40.58", "longitude":"-74.235", "radius":"0.5", )"
       R"("min_altitude":"1200", "max_altitude":"3000", "command":"/bin/sh" })"},
      {"GeoeventCommandWithQuotesBackslashesAndTab",
       false,
       "geoevent",
       geo,
       geoPrompts,
       {"40.7", "-74.0", "2", "0", "10000", "say \"{icao24}\" \\ C:\\x\tend"},
       R"({ "type":"geoevent", "name":"Geo Trigger", "latitude":"40.7", "longitude":"-74.0", "radius":"2", )"
       R"("min_altitude":"0", "max_altitude":"10000", "command":"say \"{icao24}\" \\ C:\\x\tend" })"},
      {"RealtimeDefaults", false, "realtime", realtime, realtimePrompts, Lines(5, ""),
       R"({ "type":"realtime", "name":"Push snapshot to server", "host":"http://www.example.com", "port":80, )"
       R"("url":"bin/realtime.php", "interval":"15", "user_key":"69041" })"},
      {"RealtimeTyped",
       false,
       "realtime",
       realtime,
       realtimePrompts,
       {"https://push.example.net", "443", "cgi/rt.php", "20", "12345"},
       R"({ "type":"realtime", "name":"Push snapshot to server", "host":"https://push.example.net", "port":443, )"
       R"("url":"cgi/rt.php", "interval":"20", "user_key":"12345" })"},
      {"RestDefaults", false, "rest", rest, restPrompts, Lines(5, ""),
       R"({ "type":"rest", "name":"Push all data to server", "host":"http://www.example.com", "port":80, )"
       R"("url":"bin/rest.php", "interval":"30", "user_key":"69041" })"},
      {"RestTyped",
       false,
       "rest",
       rest,
       restPrompts,
       {"http://10.1.1.1", "8080", "all.php", "45", "777"},
       R"({ "type":"rest", "name":"Push all data to server", "host":"http://10.1.1.1", "port":8080, )"
       R"("url":"all.php", "interval":"45", "user_key":"777" })"},
  };
}

}  // namespace

// Built on the first call and kept until the program ends, so references into the table stay
// valid. The initialisation of a local static is thread-safe.
const std::vector<BuilderCase>& builderCases() {
  static const std::vector<BuilderCase> cases = [] {
    std::vector<BuilderCase> all;
    // Calls the four builders in turn, inputs before outputs. Each returned vector lives until its
    // inner loop ends, so its cases can be moved out instead of copied. A new group has to be
    // added to this list to be seen by the lookups.
    for (auto group : {webInputCases, feedInputCases, serviceOutputCases, pushOutputCases}) {
      for (auto& builder : group()) all.push_back(std::move(builder));
    }
    return all;
  }();
  return cases;
}

// Gives the input that adds one entry by pressing Enter at each prompt: 1 for an input or 2 for an
// output, the type, then one newline per prompt. For avr with its two prompts that is
// "1\navr\n\n\n". The first case of the type will do, since the cases of one type share their
// prompts. The text stops before saving, so the caller can add more steps.
std::string addWithDefaults(const std::string& type) {
  for (const auto& builder : builderCases()) {
    if (builder.type == type) {
      return std::string(builder.input ? "1" : "2") + "\n" + type + "\n" + std::string(builder.prompts.size(), '\n');
    }
  }
  throw std::invalid_argument("no builder case for " + type);
}

// Finds the case by the end of its label, so AvrDefaults matches and AvrTyped does not. A type
// without a label ending in "Defaults" throws, which makes the naming a rule for new cases. The
// reference points into the static table and stays valid.
const std::string& defaultEntry(const std::string& type) {
  for (const auto& builder : builderCases()) {
    if (builder.type == type && std::string_view(builder.label).ends_with("Defaults")) return builder.entry;
  }
  throw std::invalid_argument("no defaults case for " + type);
}

std::string builderSessionInput(const BuilderCase& builder, const std::string& fileName) {
  std::string typed = std::string(builder.input ? "1" : "2") + "\n" + builder.type + "\n";
  for (const auto& answer : builder.typed) typed += answer + "\n";
  return typed + "3\n" + fileName + "\n0\n";
}

// Follows the same steps as builderSessionInput(), seen from the screen. The typed answers are not
// included, only the prompts, so cases that differ just in their answers share a transcript.
Transcript builderSessionTranscript(const BuilderCase& builder, bool colour) {
  Transcript expected(colour);
  expected.menu();
  // Used as a statement for its effect alone: one of the two prompts is added to the transcript.
  builder.input ? expected.inputTypePrompt() : expected.outputTypePrompt();
  for (const auto& line : builder.header) expected.line(line);
  for (const auto& prompt : builder.prompts) expected.prompt(prompt);
  // After the entry is added, the menu names the type on its own side and NONE on the other. For
  // avr that is "avr" and "NONE".
  std::string inputs = builder.input ? builder.type : "NONE";
  std::string outputs = builder.input ? "NONE" : builder.type;
  // The menu is expected twice more, once after the entry is added and once after saving, with the
  // same contents because saving changes neither list.
  expected.menu(inputs, outputs).save().menu(inputs, outputs);
  return expected;
}

// GoogleTest finds this function through the argument's namespace and prints the label in its
// messages instead of the raw bytes of the case.
void PrintTo(const BuilderCase& builder, std::ostream* out) { *out << builder.label; }

// The side without an entry is expected as brackets with two blanks between them: the blank after
// the opening bracket and the one before the closing bracket both stay when nothing stands
// between. The entry is inserted unchanged, so its spacing counts too.
std::string builderSessionFile(const BuilderCase& builder) {
  const std::string& entry = builder.entry;
  return builder.input ? "{ \"input\" : [ " + entry + " ], \"output\" : [  ] }"
                       : "{ \"input\" : [  ], \"output\" : [ " + entry + " ] }";
}

}  // namespace planemux::testing
