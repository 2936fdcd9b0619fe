// Reading and writing the connection records: the forward argument
// (`ForwardType` and its data records) and `DockerClient`.
#include "state/connection_records.hpp"
#include "util/json.hpp"

#include <gtest/gtest.h>

namespace connection_records_cases {

using json_codec::from_json;
using json_codec::to_json;
using state::DockerClient;
using state::ForwardType;
using state::RuntimePreference;
using util::Json;

// Checks the JSON forms of the connection records in both directions, with tables that pair texts
// and values. Accepted texts are parsed and compared with records built in code, and rejected ones
// are reduced to their exact error message. Reading fills in defaults and trims paths, so several
// texts can give the same record. Clients use a different shape from forward requests: an object
// whose single key names the variant and holds a two-element array.
ForwardType read_forward(std::string_view text) { return json_codec::parse_as<ForwardType>(text); }

// Reduces the outcome to text, so a table row can hold the expected message. Input that parses
// gives "(accepted)", which then shows up as a mismatch. Only JsonError is caught; any other
// exception escapes and fails the test.
std::string read_error(std::string_view text) {
  try {
    read_forward(text);
  } catch (const util::JsonError& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(ForwardType, AcceptedRequestsReadAsTheirRecords) {
  using state::LocalForwardData;
  using state::RemoteClientConfig;
  using state::TcpForwardData;
  using state::Wsl2ForwardData;
  // Builds the expected remote record for the user and host that all remote rows share. The path
  // and its explicit flag have no defaults, because they are what most of these rows are about.
  auto remote = [](std::optional<std::string> path, bool explicit_path, RuntimePreference p = RuntimePreference::automatic,
                   state::Authentication auth = state::Authentication::password("pw"), std::uint16_t port = 22) {
    return ForwardType(RemoteClientConfig{"me", "host", port, std::move(auth), std::move(path), explicit_path, p});
  };
  struct Case {
    const char* name;
    const char* json;
    // Data may also come as an array of member values in declared order, so moving a record's
    // members would change what such a request means.
    ForwardType expected;
  } cases[] = {
      {"tcp with only an address takes preference auto", R"({"type":"tcp","data":{"address":"10.0.0.5:2375"}})",
       TcpForwardData{"10.0.0.5:2375", RuntimePreference::automatic}},
      {"tcp with a preference", R"({"type":"tcp","data":{"address":"a","runtimePreference":"podman"}})",
       TcpForwardData{"a", RuntimePreference::podman}},
      {"preference as an object with a null member", R"({"type":"tcp","data":{"address":"a","runtimePreference":{"docker":null}}})",
       TcpForwardData{"a", RuntimePreference::docker}},
      {"local with data null", R"({"type":"local","data":null})", LocalForwardData{}},
      {"local with an empty object", R"({"type":"local","data":{}})", LocalForwardData{}},
      {"local with socketPath null", R"({"type":"local","data":{"socketPath":null}})", LocalForwardData{}},
      {"local with a path", R"({"data":{"socketPath":"/run/x.sock"},"type":"local"})",
       LocalForwardData{"/run/x.sock", RuntimePreference::automatic}},
      {"wsl2", R"({"type":"wsl2","data":{"port":2375}})", Wsl2ForwardData{2375}},
      {"wsl2 as an array of member values", R"({"type":"wsl2","data":[2375]})", Wsl2ForwardData{2375}},
      {"remote without a socket path gets the default one, not explicit",
       R"({"type":"remote","data":{"username":"me","address":"host","port":22,"auth":{"password":"pw"},"socketPathExplicit":true}})",
       remote("/var/run/docker.sock", false)},
      {"remote with blanks only is the default, not explicit",
       R"({"type":"remote","data":{"username":"me","address":"host","port":22,"auth":{"password":"pw"},"socketPath":"  \t ","socketPathExplicit":true}})",
       remote("/var/run/docker.sock", false)},
      {"remote with a padded path keeps it trimmed and explicit",
       R"({"type":"remote","data":{"username":"me","address":"host","port":22,"auth":{"password":"pw"},"socketPath":"  /run/podman/podman.sock\u3000","socketPathExplicit":true}})",
       remote("/run/podman/podman.sock", true)},
      {"remote with a key, port 65535 and an unknown member",
       R"({"type":"remote","data":{"username":"me","address":"host","port":65535,"auth":{"publicKey":"KEY"},"extra":[1],"runtimePreference":"docker"}})",
       remote("/var/run/docker.sock", false, RuntimePreference::docker, state::Authentication::public_key("KEY"), 65535)},
      {"remote as an array in declared order",
       R"({"type":"remote","data":["me","host",22,{"password":"pw"},"/s",true,"auto"]})", remote("/s", true)},
  };
  // The socket path is trimmed before it is judged. "  \t " becomes empty, so the default path is
  // used and the explicit flag is false although the request says true. A real path loses its
  // padding, including the wide space U+3000, and keeps the flag.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared outside the assertion, because a variable declared in the macro's statement would
    // not be visible after it.
    ForwardType got;
    // On failure the text is parsed a second time, only to print the reason. The test then stops,
    // so an unassigned record is never compared.
    ASSERT_NO_THROW(got = read_forward(c.json)) << read_error(c.json);
    // Checked apart from equality, so that a wrong variant is told from wrong contents.
    EXPECT_EQ(got.index(), c.expected.index());
    EXPECT_TRUE(got == c.expected) << to_json(got).dump();
  }
}

TEST(ForwardType, RejectedRequestsNameWhatIsWrong) {
  // Ends inside the open data object, after a comma. A row must add the remaining members and
  // close both objects, as in "port":22}} for the missing auth.
  const std::string remote_head = R"({"type":"remote","data":{"username":"me","address":"host",)";
  struct Case {
    std::string json;
    // The whole text is compared. A port of 65536 or -1 is an integer outside 0 to 65535 and so an
    // invalid value, while 22.5 is an invalid type.
    std::string message;
  } cases[] = {
      {R"({"type":"tcp","data":{"address":"a","runtimePreference":"Docker"}})",
       "unknown variant `Docker`, expected one of `auto`, `docker`, `podman`"},
      {R"({"type":"tcp","data":{"address":"a","runtimePreference":""}})",
       "unknown variant ``, expected one of `auto`, `docker`, `podman`"},
      {R"({"type":"tcp","data":{"address":"a","runtimePreference":null}})",
       "invalid type: null, expected enum RuntimePreference"},
      {R"({"type":"tcp","data":{"runtimePreference":"auto"}})", "missing field `address`"},
      {R"({"type":"tcp","data":{"address":"a","address":"b"}})", "duplicate field `address`"},
      {R"({"type":"tcp","data":"10.0.0.5:2375"})", "invalid type: string \"10.0.0.5:2375\", expected struct TcpForwardData"},
      {R"({"type":"Local","data":null})", "unknown variant `Local`, expected one of `local`, `remote`, `tcp`, `wsl2`"},
      {R"({"data":{}})", "missing field `type`"},
      {R"({"type":"wsl2","data":{"port":65536}})", "invalid value: integer `65536`, expected u16"},
      {R"({"type":"wsl2","data":{"port":-1}})", "invalid value: integer `-1`, expected u16"},
      {R"({"type":"wsl2","data":{"port":22.5}})", "invalid type: floating point `22.5`, expected u16"},
      {R"({"type":"wsl2","data":{}})", "missing field `port`"},
      {remote_head + R"("port":22,"auth":"password"}})", "invalid type: unit variant, expected newtype variant"},
      {remote_head + R"("port":22,"auth":{"password":"a","publicKey":"b"}}})",
       "invalid value: map, expected map with a single key"},
      {remote_head + R"("port":22,"auth":{"token":"a"}}})", "unknown variant `token`, expected `password` or `publicKey`"},
      {remote_head + R"("port":22,"auth":{"password":7}}})", "invalid type: integer `7`, expected a string"},
      {remote_head + R"("port":22,"auth":null}})", "invalid type: null, expected enum Authentication"},
      {remote_head + R"("port":22}})", "missing field `auth`"},
      {remote_head + R"("auth":{"password":"a"}}})", "missing field `port`"},
      {remote_head + R"("port":22,"auth":{"password":"a"},"socketPathExplicit":null}})",
       "invalid type: null, expected a boolean"},
      {remote_head + R"("port":22,"auth":{"password":"a"},"socketPath":5}})", "invalid type: integer `5`, expected a string"},
  };
  // An absent member and a null one are not the same: without runtimePreference the reader takes
  // auto, but null is refused. Variant names are case-sensitive, so "Docker" and "Local" are
  // unknown.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(read_error(c.json), c.message);
  }
}

TEST(ForwardType, WritesTheShapeItReads) {
  // One request of each variant. The remote path has no padding and is marked explicit, so the
  // reader's trimming and defaulting leave it as it is.
  const ForwardType requests[] = {
      state::TcpForwardData{"http://h:2375", RuntimePreference::podman},
      state::LocalForwardData{std::nullopt, RuntimePreference::automatic},
      state::Wsl2ForwardData{2375},
      state::RemoteClientConfig{"me", "host", 2222, state::Authentication::public_key("K"), "/s", true,
                                RuntimePreference::docker},
  };
  for (const auto& r : requests) {
    Json written = to_json(r);
    // Needs an object that keeps insertion order; sorted keys would put "data" before "type".
    EXPECT_EQ(written.begin().key(), "type");
    // Compares records, not text, so this shows that nothing is lost between writing and reading.
    EXPECT_TRUE(from_json<ForwardType>(written) == r) << written.dump();
  }
  // Refers to the TCP row by position, so that row has to stay first.
  EXPECT_EQ(to_json(requests[0]).dump(),
            R"({"type":"tcp","data":{"address":"http://h:2375","runtimePreference":"podman"}})");
}

TEST(DockerClient, JsonFormIsTheVariantNameWithItsTwoElements) {
  // The first row doubles as the expected default client at the end of the test and must keep its
  // place.
  struct Case {
    DockerClient client;
    const char* json;
  } cases[] = {
      {state::LocalClient{"LOCALHOST", std::nullopt}, R"({"Local":["LOCALHOST",null]})"},
      {state::LocalClient{"LOCALHOST", "/var/run/docker.sock"}, R"({"Local":["LOCALHOST","/var/run/docker.sock"]})"},
      {state::RemoteClient{"me@host:22", "http://127.0.0.1:40001"}, R"({"Remote":["me@host:22","http://127.0.0.1:40001"]})"},
      {state::TcpClient{"TCP", "http://10.0.0.5:2375"}, R"({"Tcp":["TCP","http://10.0.0.5:2375"]})"},
      {state::Wsl2Client{"LOCALHOST", 2375}, R"({"Wsl2":["LOCALHOST",2375]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // Both elements are written even when the socket is missing, which gives null, and the WSL2
    // port is a number, not a string.
    EXPECT_EQ(to_json(c.client).dump(), c.json);
    EXPECT_EQ(json_codec::parse_as<DockerClient>(c.json), c.client);
  }
  EXPECT_EQ(state::default_docker_client(), cases[0].client);
}

TEST(DockerClient, RejectsOtherShapes) {
  // Length errors differ by direction: one element is reported as too short for a tuple of two,
  // three as too many. Two different keys break the single-key rule, while the same key twice is
  // reported as a duplicate field.
  struct Case {
    const char* json;
    const char* message;
  } cases[] = {
      {R"({"local":["LOCALHOST",null]})", "unknown variant `local`, expected one of `Local`, `Remote`, `Tcp`, `Wsl2`"},
      {R"({"Local":["LOCALHOST"]})", "invalid length 1, expected a tuple of size 2"},
      {R"({"Tcp":["TCP","u","extra"]})", "invalid length 3, expected fewer elements in array"},
      {R"({"Wsl2":["LOCALHOST","2375"]})", "invalid type: string \"2375\", expected u16"},
      {R"({"Remote":["a","b"],"Tcp":["c","d"]})", "invalid value: map, expected map with a single key"},
      {R"("Local")", "invalid type: unit variant, expected newtype variant"},
      {R"({"Local":["LOCALHOST",null],"Local":["x",null]})", "duplicate field `Local`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      // The parsed value is dropped, since reaching the next line is already the failure.
      json_codec::parse_as<DockerClient>(c.json);
      // Records the failure without leaving the loop, so the remaining rows still run.
      ADD_FAILURE() << "accepted";
    } catch (const util::JsonError& e) {
      // Converted to a string so that the characters are compared; two char pointers would be
      // compared by address.
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace connection_records_cases
