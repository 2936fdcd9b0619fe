// What the volume and network endpoints send to the engine for each
// argument: method, target and body text in the engine's key order.
#include "engine/api/networks.hpp"
#include "engine/api/volumes.hpp"
#include "engine/target.hpp"
#include "util/json.hpp"

#include <gtest/gtest.h>

#include "request_text.hpp"

namespace volume_network_requests_cases {

namespace api = engine::api;

using engine_test::method_of;
using engine_test::target_of;
using Json = util::Json;

// An empty result means that the body holds something other than Json. An empty JSON object would
// be written as {}, so the two cases stay distinct in the expected texts.
std::string body_of(const engine::Request& r) {
  if (const auto* j = std::get_if<Json>(&r.body)) return util::dump_json(*j);
  return "";
}

// Options are built from JSON text instead of by setting fields, so a row also covers how absent,
// null and unknown members are read before the request builder sees them.
template <class T>
T read(const char* text) {
  return json_codec::parse_as<T>(text);
}

// Absent options and empty options are different requests. With std::nullopt the volume list has
// no query, while a record read from {} sends filters=%7B%7D, the encoded empty map. Volume
// removal follows the same rule: no options send no force, and {} sends force=false. Bodies are
// compared as text, so a change in key order fails a row even when the JSON means the same.
TEST(VolumeNetworkRequests, EachEndpointSendsItsMethodTargetAndBody) {
  // The request is built while the table is being initialised, so an exception from a builder or
  // from read() ends the test before any row is compared.
  struct Case {
    const char* what;
    engine::Request request;
    std::string method, target, body;
  };
  // Defaults replace absent members, not empty ones: a missing driver becomes "local" for a volume
  // and "bridge" for a network, while "" is sent as it is. A null switch counts as false, and an
  // unknown member such as "other" is dropped. In the array form values are taken by position: the
  // third of the four switches after "macvlan" sets Ingress, and the closing null gives empty
  // Labels. Lists keep their order, their duplicates and their empty entries, as the aliases a, a
  // and the {} pool show, and a prefix length of -1 passes through unchanged.
  const std::vector<Case> cases = {
      {"list without options: no query", api::list_volumes_request(std::nullopt), "GET", "/volumes", ""},
      {"list with {}: an empty filter map", api::list_volumes_request(read<api::ListVolumeOptions>("{}")), "GET",
       "/volumes?filters=%7B%7D", ""},
      {"list with filters: the map unchanged",
       api::list_volumes_request(read<api::ListVolumeOptions>(R"({"filters":{"dangling":["true"]}})")), "GET",
       "/volumes?filters=%7B%22dangling%22%3A%5B%22true%22%5D%7D", ""},
      {"inspect: a name with / # ? and blanks stays one segment", api::inspect_volume_request("a/b#c?d e"), "GET",
       "/volumes/a%2Fb%23c%3Fd%20e", ""},
      {"create with only a name: local and empty maps", api::create_volume_request(read<api::CreateVolumeConfig>(R"({"name":" v "})")),
       "POST", "/volumes/create", R"({"Name":" v ","Driver":"local","DriverOpts":{},"Labels":{}})"},
      {"create keeps an empty driver and the maps",
       api::create_volume_request(read<api::CreateVolumeConfig>(
           R"({"labels":{"b":"2","a":"1"},"driver":"","driver_opts":{"type":"tmpfs"},"name":"v","other":1})")),
       "POST", "/volumes/create", R"({"Name":"v","Driver":"","DriverOpts":{"type":"tmpfs"},"Labels":{"a":"1","b":"2"}})"},
      {"remove without options: no force", api::remove_volume_request("v", std::nullopt), "DELETE", "/volumes/v", ""},
      {"remove with {}: force=false", api::remove_volume_request("v", read<api::RemoveVolumeConfig>("{}")), "DELETE",
       "/volumes/v?force=false", ""},
      {"remove with force null: force=false",
       api::remove_volume_request("v", read<api::RemoveVolumeConfig>(R"({"force":null})")), "DELETE",
       "/volumes/v?force=false", ""},
      {"remove with force", api::remove_volume_request("v", read<api::RemoveVolumeConfig>(R"({"force":true})")),
       "DELETE", "/volumes/v?force=true", ""},
      {"prune without options", api::prune_volumes_request(std::nullopt), "POST", "/volumes/prune", ""},
      {"prune with filters null", api::prune_volumes_request(read<api::PruneVolumeOptions>(R"({"filters":null})")),
       "POST", "/volumes/prune?filters=%7B%7D", ""},
      {"network list without options", api::list_networks_request(std::nullopt), "GET", "/networks", ""},
      {"network list with {}", api::list_networks_request(read<api::ListNetworkOptions>("{}")), "GET",
       "/networks?filters=%7B%7D", ""},
      {"network inspect: the path alone", api::inspect_network_request("n#1"), "GET", "/networks/n%231", ""},
      {"network remove of a name", api::remove_network_request("my/net"), "DELETE", "/networks/my%2Fnet", ""},
      {"network create with only a name",
       api::create_network_request(read<api::CreateNetworkConfig>(R"({"name":"  "})")), "POST", "/networks/create",
       R"({"Name":"  ","CheckDuplicate":true,"Driver":"bridge","Internal":false,"Attachable":false,"Ingress":false,)"
       R"("IPAM":{},"EnableIPv6":false,"Options":{},"Labels":{}})"},
      {"network create: empty driver kept, null switches false, IPAM entries in order",
       api::create_network_request(read<api::CreateNetworkConfig>(
           R"({"name":"n","driver":"","internal":null,"attachable":true,"enable_ipv6":true,)"
           R"("ipam":{"config":[{"subnet":"10.1.0.0/24"},{},{"gateway":"10.2.0.1","ip_range":"10.2.0.0/25",)"
           R"("aux_address":{"h":"10.2.0.5"},"subnet":"10.2.0.0/24"}]},"labels":{"k":"v"}})")),
       "POST", "/networks/create",
       R"({"Name":"n","CheckDuplicate":true,"Driver":"","Internal":false,"Attachable":true,"Ingress":false,)"
       R"("IPAM":{"Config":[{"Subnet":"10.1.0.0/24"},{},{"Subnet":"10.2.0.0/24","IPRange":"10.2.0.0/25",)"
       R"("Gateway":"10.2.0.1","AuxiliaryAddresses":{"h":"10.2.0.5"}}]},"EnableIPv6":true,"Options":{},)"
       R"("Labels":{"k":"v"}})"},
      {"network create in array form, with an empty IPAM pool list",
       api::create_network_request(read<api::CreateNetworkConfig>(
           R"(["n","macvlan",false,false,true,false,{"driver":"default","config":[],"options":{"o":"1"}},{"parent":"eth0"},null])")),
       "POST", "/networks/create",
       R"({"Name":"n","CheckDuplicate":true,"Driver":"macvlan","Internal":false,"Attachable":false,"Ingress":true,)"
       R"("IPAM":{"Driver":"default","Config":[],"Options":{"o":"1"}},"EnableIPv6":false,"Options":{"parent":"eth0"},)"
       R"("Labels":{}})"},
      {"connect with only a container: empty endpoint settings",
       api::connect_network_request("n", "c", engine::EndpointSettings{}), "POST", "/networks/n/connect",
       R"({"Container":"c","EndpointConfig":{}})"},
      {"connect with every field, in the engine's order",
       api::connect_network_request("n", "", api::endpoint_settings(read<api::EndpointConfig>(
           R"({"driver_opts":{"d":"1"},"mac_address":"02:42:ac:11:00:02","global_ipv6_prefix_len":64,)"
           R"("global_ipv6_address":"fd00::2","ipv6_gateway":"fd00::1","ip_prefix_len":-1,"ip_address":"10.0.0.2",)"
           R"("gateway":"10.0.0.1","endpoint_id":"e","network_id":"i","aliases":["a","a"],"links":["l"],)"
           R"("ipam_config":{"link_local_ips":["169.254.0.9"],"ipv4_address":"10.0.0.9"}})"))),
       "POST", "/networks/n/connect",
       R"({"Container":"","EndpointConfig":{"IPAMConfig":{"IPv4Address":"10.0.0.9","LinkLocalIPs":["169.254.0.9"]},)"
       R"("Links":["l"],"MacAddress":"02:42:ac:11:00:02","Aliases":["a","a"],"DriverOpts":{"d":"1"},"NetworkID":"i",)"
       R"("EndpointID":"e","Gateway":"10.0.0.1","IPAddress":"10.0.0.2","IPPrefixLen":-1,"IPv6Gateway":"fd00::1",)"
       R"("GlobalIPv6Address":"fd00::2","GlobalIPv6PrefixLen":64}})"},
      {"connect with an empty address request",
       api::connect_network_request("n", "c", api::endpoint_settings(read<api::EndpointConfig>(R"({"ipam_config":{}})"))),
       "POST", "/networks/n/connect", R"({"Container":"c","EndpointConfig":{"IPAMConfig":{}}})"},
      {"disconnect without force", api::disconnect_network_request("n", read<api::DisconnectNetworkConfig>(R"({"container":"c","force":null})")),
       "POST", "/networks/n/disconnect", R"({"Container":"c","Force":false})"},
      {"disconnect with force", api::disconnect_network_request("a b", read<api::DisconnectNetworkConfig>(R"(["c",true])")),
       "POST", "/networks/a%20b/disconnect", R"({"Container":"c","Force":true})"},
  };
  for (const auto& c : cases) {
    // The label is added to each failure reported in this scope, which is what identifies the row,
    // since the compared texts alone may fit several rows.
    SCOPED_TRACE(c.what);
    // method_of writes GET, POST and DELETE by name and anything else as OTHER, so a request with
    // an unexpected method fails here instead of matching by chance.
    EXPECT_EQ(method_of(c.request), c.method);
    // The target is put together from the request's path and query, so this one comparison covers
    // the encoding of names, the query keys and their order.
    EXPECT_EQ(target_of(c.request), c.target);
    EXPECT_EQ(body_of(c.request), c.body);
  }
}

// Each reply is read into a record and written again, then compared as text. This shows which
// members are left out, which are filled in, and that the order written does not depend on the
// order received.
TEST(VolumeNetworkRequests, RecordsKeepOnlyWhatTheEngineSent) {
  struct Case {
    const char* what;
    std::string reply, written;
  };
  // Null Labels and Options come out as empty maps, but an absent Scope, Status or UsageData stays
  // absent. The second row sends its members in reverse order with an unknown Extra: the order is
  // restored, Extra is dropped, and the nested Status value is kept as it came.
  const std::vector<Case> volumes = {
      {"a Podman volume with null maps and no scope",
       R"({"Name":"v","Driver":"local","Mountpoint":"/m","CreatedAt":"2026-01-01T00:00:00Z","Labels":null,"Options":null})",
       R"({"Name":"v","Driver":"local","Mountpoint":"/m","CreatedAt":"2026-01-01T00:00:00Z","Labels":{},"Options":{}})"},
      {"every member in the engine's order",
       R"({"UsageData":{"Size":5,"RefCount":1},"Options":{"o":"1"},"Scope":"local","Labels":{"a":"b"},"Status":{"s":{"x":1}},)"
       R"("CreatedAt":"c","Mountpoint":"/m","Driver":"local","Name":"v","Extra":1})",
       R"({"Name":"v","Driver":"local","Mountpoint":"/m","CreatedAt":"c","Status":{"s":{"x":1}},"Labels":{"a":"b"},)"
       R"("Scope":"local","Options":{"o":"1"},"UsageData":{"Size":5,"RefCount":1}})"},
  };
  for (const auto& c : volumes) {
    SCOPED_TRACE(c.what);
    // Volumes go through volume_record before they are written, so the expected texts describe the
    // result of reading and of this step together.
    auto v = engine::volume_record(json_codec::parse_as<engine::Volume>(c.reply));
    EXPECT_EQ(util::dump_json(json_codec::to_json(v)), c.written);
  }
  // Here null Labels vanish from the output, unlike those of a volume, which become {}. The rule
  // also holds inside nested members: the container c1 is written with just the two fields it was
  // sent with.
  const std::vector<Case> networks = {
      {"a network without IPAM, labels or containers", R"({"Name":"n","Id":"1","Labels":null,"Driver":"bridge"})",
       R"({"Name":"n","Id":"1","Driver":"bridge"})"},
      {"nested members only when sent",
       R"({"Containers":{"c1":{"Name":"web","IPv4Address":"10.0.0.2/24"}},"IPAM":{"Config":[{"Subnet":"10.0.0.0/24"}]},"Name":"n"})",
       R"({"Name":"n","IPAM":{"Config":[{"Subnet":"10.0.0.0/24"}]},"Containers":{"c1":{"Name":"web","IPv4Address":"10.0.0.2/24"}}})"},
  };
  for (const auto& c : networks) {
    SCOPED_TRACE(c.what);
    // Networks are written straight from the parsed reply with no record step in between, so an
    // absent member must already be told apart from an empty one in engine::Network itself.
    EXPECT_EQ(util::dump_json(json_codec::to_json(json_codec::parse_as<engine::Network>(c.reply))), c.written);
  }
}

}  // namespace volume_network_requests_cases
