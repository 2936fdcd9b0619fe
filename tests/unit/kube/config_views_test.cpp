// The records of config maps, secrets, services, endpoints, ingresses, network
// policies, claims, storage classes, service accounts, roles and bindings,
// from small objects: the rules no object a real server stores can show
// (absent specs and fields), strict UTF-8 and base64 in secrets, and messages
// that never show a secret's value.
#include "kube/access_views.hpp"
#include "kube/config_map_views.hpp"
#include "kube/feed_views.hpp"
#include "kube/ingress_views.hpp"
#include "kube/network_policy_views.hpp"
#include "kube/secret_views.hpp"
#include "kube/service_views.hpp"
#include "kube/storage_views.hpp"
#include "util/base64.hpp"

#include <gtest/gtest.h>

namespace config_views_cases {

using namespace kube::models;
using namespace kube::views;

// Objects are read from JSON text so that an absent field is truly absent and not a value set by
// the test. A refused object throws util::JsonError, so no partly filled record reaches a view.
template <class T>
T read(const std::string& text) {
  return json_codec::read_text<T>(text, util::JsonKeys::strict);
}
// Takes lists such as d.rules as well as single records. Comparing the whole text checks member
// names, their order, and the difference between null, "" and an empty list in one step.
std::string text(const auto& record) { return json_codec::to_text(record); }
// The view carries its own length, so NUL bytes inside a std::string are encoded too.
std::string b64(std::string_view bytes) { return util::base64_encode(bytes); }

// An empty object must still give complete records, with empty names and maps, the age "Unknown"
// and a null creationTimestamp. dataCount counts keys and not contents: x, y and z make 3 although
// y is empty.
TEST(ConfigMapViews, OnlyDataCounts) {
  struct Case {
    std::string object, row, detail;
  } cases[] = {
      {R"({})", R"({"name":"","namespace":"","dataCount":0,"age":"Unknown"})",
       R"({"name":"","namespace":"","labels":{},"annotations":{},"data":{},"uid":"","resourceVersion":"","creationTimestamp":null})"},
      // binaryData is neither counted nor shown.
      {R"({"metadata":{"name":"c","namespace":"n","uid":"u","resourceVersion":"7","creationTimestamp":"2024-05-01T12:34:56Z",
           "labels":{"a":"1"}},"data":{"x":"1","y":"","z":"3"},"binaryData":{"b":"AA==","c":"AQ=="}})",
       R"({"name":"c","namespace":"n","dataCount":3,"age":"<age>"})",
       R"({"name":"c","namespace":"n","labels":{"a":"1"},"annotations":{},"data":{"x":"1","y":"","z":"3"},"uid":"u",)"
       R"("resourceVersion":"7","creationTimestamp":"2024-05-01T12:34:56+00:00"})"},
      {R"({"metadata":{"name":"b"},"binaryData":{"b":"AA=="}})", R"({"name":"b","namespace":"","dataCount":0,"age":"Unknown"})",
       R"({"name":"b","namespace":"","labels":{},"annotations":{},"data":{},"uid":"","resourceVersion":"","creationTimestamp":null})"},
  };
  for (auto& c : cases) {
    auto cm = read<ConfigMap>(c.object);
    auto row = to_config_map_info(cm);
    // A real age changes with the clock, so it is replaced by a fixed mark before the comparison.
    // "Unknown" is left alone, which keeps the rows without a creation time exact.
    if (row.age != "Unknown") row.age = "<age>";
    EXPECT_EQ(text(row), c.row) << c.object;
    // The detail writes the creation time with the offset +00:00 where the object had Z; both name
    // the same instant.
    EXPECT_EQ(text(to_config_map_detail(cm)), c.detail) << c.object;
  }
}

// A value is shown whole or replaced whole, with no partial decoding. Control characters and NUL
// are valid UTF-8 and so count as text; only malformed sequences make a value binary.
TEST(SecretViews, TextOnlyWhenStrictUtf8) {
  struct Case {
    std::string bytes;
    bool text;
  } cases[] = {
      {"", true},
      {"line\nbreak\tand \x01 control", true},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},  // é € 😀
      {"\xF4\x8F\xBF\xBF", true},                      // U+10FFFF
      {"\xC0\x80", false},                              // overlong NUL
      {"\xE0\x80\xAF", false},                          // overlong "/"
      {"\xED\xA0\x80", false},                          // encoded surrogate
      {"\xF4\x90\x80\x80", false},                      // above U+10FFFF
      {"\xE2\x82", false},                              // truncated
      {"\xFF\xFE\x00\x01", false},
      {std::string("a\0b", 3), true},
  };
  for (const auto& c : cases) {
    // The bytes travel as base64, since most of the malformed sequences could not stand in JSON
    // text directly.
    auto secret = read<Secret>(R"({"data":{"k":")" + b64(c.bytes) + R"("}})");
    auto detail = to_secret_detail(secret);
    // The placeholder takes the number of decoded bytes, not the length of the base64 text: the
    // truncated sequence E2 82 counts as 2, although its base64 form has 4 characters.
    EXPECT_EQ(detail.data.at("k"), c.text ? c.bytes : binary_placeholder(c.bytes.size())) << b64(c.bytes);
    // A text value could happen to read like a placeholder, so binary_keys is what tells the two
    // apart. It must name the key exactly when the value was replaced.
    EXPECT_EQ(detail.binary_keys, c.text ? std::vector<std::string>{} : std::vector<std::string>{"k"}) << b64(c.bytes);
  }
  // The keys are given as z, b, a and must come out sorted. The value dA== decodes to the letter
  // t, so its key stays out of the list.
  auto three = to_secret_detail(read<Secret>(R"({"metadata":{"name":"s"},"data":{"z":"/w==","b":"/w==","a":"/w==","t":"dA=="}})"));
  EXPECT_EQ(three.binary_keys, (std::vector<std::string>{"a", "b", "z"}));
  EXPECT_EQ(three.data.at("a"), "<binary:1>");
  // The list row counts a key with an empty value too, which gives 2 here.
  EXPECT_EQ(text(to_secret_info(read<Secret>(R"({"metadata":{"name":"s"},"data":{"a":"","b":"dA=="}})"))),
            R"({"name":"s","namespace":"","type":"","dataCount":2,"age":"Unknown"})");
  EXPECT_EQ(text(to_secret_detail(read<Secret>("{}"))),
            R"({"name":"","namespace":"","labels":{},"annotations":{},"type":"","data":{},"binaryKeys":[],"uid":"",)"
            R"("resourceVersion":"","creationTimestamp":null})");
}

// What a refused Secret says: the key and the kind of value, never the value.
TEST(SecretViews, RefusalsNeverShowTheValue) {
  // The first value has a character outside the base64 alphabet, and the second has 10 characters,
  // which is not a multiple of four. Values of the wrong JSON type are named by their kind, such
  // as sequence or integer. In the last row data itself is a string, so there is no key to name.
  struct Case {
    std::string data;
    std::string message;
  } cases[] = {
      {R"({"password":"c2VjcmV0!"})", "invalid value: the value of key `password`, expected base64 text"},
      {R"({"password":"c2VjcmV0YQ"})", "invalid value: the value of key `password`, expected base64 text"},  // no padding
      {R"({"password":["c2VjcmV0"]})", "invalid type: sequence (the value of key `password`), expected a string"},
      {R"({"password":12345})", "invalid type: integer (the value of key `password`), expected a string"},
      {R"("c2VjcmV0")", "invalid type: string, expected a map"},
  };
  for (const auto& c : cases) {
    // The data member is pasted in as raw JSON, which lets a row put a list, a number or a bare
    // string where a map of strings belongs.
    const std::string object = R"({"metadata":{"name":"s"},"data":)" + c.data + "}";
    try {
      read<Secret>(object);
      ADD_FAILURE() << "read " << object;
    } catch (const util::JsonError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
      // The four rows with base64 text share the beginning c2VjcmV0, and the number row holds
      // 12345. These two searches keep guarding against a leaked value even if someone changes the
      // expected messages above.
      EXPECT_EQ(std::string(e.what()).find("c2VjcmV0"), std::string::npos);
      EXPECT_EQ(std::string(e.what()).find("12345"), std::string::npos);
    }
  }
  // Through the list feed's view too: the error, and the rows written so far taken back.
  const auto* view = kube::find_feed_view("secret");
  // This must stop the test, because the pointer is used below and a null one would crash the run.
  ASSERT_NE(view, nullptr);
  std::string out;
  std::size_t count = 0;
  // The first item is valid and the second is refused, so the error comes at a point where one row
  // may already have been written.
  const std::string page = R"({"items":[{"metadata":{"name":"a"},"data":{"k":"dg=="}},{"metadata":{"name":"b"},"data":{"k":"c2VjcmV0!"}}]})";
  try {
    view->write_page_items(page, out, count);
    ADD_FAILURE() << "read the page";
  } catch (const kube::KubeError& e) {
    EXPECT_EQ(std::string(e.what()).find("c2VjcmV0"), std::string::npos) << e.what();
  }
  // After a failure both outputs hold what they held before the call, so a page is added whole or
  // not at all. The next call reuses the same two variables and relies on this: its expected text
  // begins directly with its own row.
  EXPECT_EQ(out, "");
  EXPECT_EQ(count, 0u);
  // A row carries no value.
  view->write_page_items(R"({"items":[{"metadata":{"name":"a","uid":"u"},"type":"Opaque","data":{"k":"c2VjcmV0"}}]})", out, count);
  EXPECT_EQ(out, R"({"metadata":{"name":"a","uid":"u"},"view":{"name":"a","namespace":"","type":"Opaque","dataCount":1,"age":"Unknown"}})");
}

TEST(SecretViews, TheDataASaveWrites) {
  // The stored values are decoded bytes: a is "0", b is "x" and c is the single byte FF, which is
  // not valid UTF-8. The written maps below therefore hold "\xFF" and not its base64 form.
  const auto old = read<Secret>(R"({"data":{"a":")" + b64("0") + R"(","b":")" + b64("x") + R"(","c":"/w=="}})").data.value();
  struct Case {
    std::map<std::string, std::string> given;
    std::map<std::string, std::string> written;
  } cases[] = {
      {{{"a", "1"}}, {{"a", "1"}, {"c", "\xFF"}}},                 // b goes, c stays
      {{{"c", "text"}}, {{"c", "text"}}},                          // a text over a binary value
      {{}, {{"c", "\xFF"}}},                                       // only the binary value stays
      {{{" new ", " v "}}, {{" new ", " v "}, {"c", "\xFF"}}},     // taken as given
  };
  // A text key missing from the given map is removed, but a missing binary key is kept, since the
  // detail shows only a placeholder for it and dropping it would lose the bytes. A given value
  // wins over the stored one in either case. Keys and values are not trimmed.
  for (const auto& c : cases) EXPECT_EQ(secret_data_to_write(old, c.given), c.written);
  EXPECT_TRUE(secret_data_to_write(SecretData{}, {}).empty());
}

// The target port is written as text whether it was a number or a name, so 8080 gives "8080" and
// an absent one gives "". An absent nodePort stays null, and an absent protocol becomes TCP. An
// empty selector map counts as having no selector.
TEST(ServiceViews, PortsTypesAndSelectors) {
  struct Case {
    std::string object, row;
  } cases[] = {
      {R"({})", R"({"name":"","namespace":"","serviceType":"ClusterIP","clusterIp":"","ports":[],"age":"Unknown","hasSelector":false})"},
      {R"({"metadata":{"name":"s"},"spec":{"type":"NodePort","clusterIP":"10.0.0.1","selector":{"app":"w"},
           "ports":[{"port":80,"targetPort":8080,"nodePort":30080},{"name":"m","protocol":"UDP","port":53,"targetPort":"dns"},
                    {"port":1,"targetPort":-1},{"port":2}]}})",
       R"({"name":"s","namespace":"","serviceType":"NodePort","clusterIp":"10.0.0.1","ports":[)"
       R"({"name":null,"protocol":"TCP","port":80,"targetPort":"8080","nodePort":30080},)"
       R"({"name":"m","protocol":"UDP","port":53,"targetPort":"dns","nodePort":null},)"
       R"({"name":null,"protocol":"TCP","port":1,"targetPort":"-1","nodePort":null},)"
       R"({"name":null,"protocol":"TCP","port":2,"targetPort":"","nodePort":null}],"age":"Unknown","hasSelector":true})"},
      {R"({"spec":{"clusterIP":"None","selector":{}}})",
       R"({"name":"","namespace":"","serviceType":"ClusterIP","clusterIp":"None","ports":[],"age":"Unknown","hasSelector":false})"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(to_service_info(read<Service>(c.object))), c.row) << c.object;
  // A target port may be an integer or a name, so a fraction is refused when the object is read.
  EXPECT_THROW(read<Service>(R"({"spec":{"ports":[{"port":1,"targetPort":1.5}]}})"), util::JsonError);
  // The number is 2^32, one more than 32 bits can hold. It must be refused, since cutting it to 32
  // bits would quietly turn it into 0.
  EXPECT_THROW(read<Service>(R"({"spec":{"ports":[{"port":1,"targetPort":4294967296}]}})"), util::JsonError);
}

TEST(ServiceViews, EndpointAddressesSubsetBySubset) {
  auto e = to_endpoint_info(read<Endpoints>(R"({"metadata":{"name":"web"},"subsets":[
      {"addresses":[{"ip":"10.0.0.1","targetRef":{"kind":"Pod","name":"a","namespace":"n"}},{"ip":"10.0.0.2","targetRef":{"kind":"Pod"}}],
       "notReadyAddresses":[{"ip":"10.0.0.3"}],"ports":[{"name":"http","port":80},{"port":53,"protocol":"UDP"}]},
      {"addresses":[{"ip":"10.0.0.1"},{}]}]})"));
  EXPECT_EQ(text(e),
            R"({"name":"web","namespace":"","serviceName":"web","addresses":[)"
            R"({"ip":"10.0.0.1","ports":[{"name":"http","port":80,"protocol":"TCP"},{"name":null,"port":53,"protocol":"UDP"}],"targetRef":"a","ready":true},)"
            R"({"ip":"10.0.0.2","ports":[{"name":"http","port":80,"protocol":"TCP"},{"name":null,"port":53,"protocol":"UDP"}],"targetRef":null,"ready":true},)"
            R"({"ip":"10.0.0.3","ports":[{"name":"http","port":80,"protocol":"TCP"},{"name":null,"port":53,"protocol":"UDP"}],"targetRef":null,"ready":false},)"
            R"({"ip":"10.0.0.1","ports":[],"targetRef":null,"ready":true},{"ip":"","ports":[],"targetRef":null,"ready":true}],"age":"Unknown"})");
  // Without a name serviceName is null while name is "", although both take the same value when a
  // name is present.
  EXPECT_EQ(text(to_endpoint_info(read<Endpoints>("{}"))), R"({"name":"","namespace":"","serviceName":null,"addresses":[],"age":"Unknown"})");
}

// Rules without a host are skipped, but equal hosts are not merged, so a, none, a gives two
// entries. The address comes from the first load balancer entry, where the hostname wins over the
// IP. Port 443 is added as soon as the tls list has an entry, even an empty one; an empty list
// leaves "80".
TEST(IngressViews, RowsAndDetails) {
  struct Case {
    std::string object, row;
  } rows[] = {
      {R"({})", R"({"name":"","namespace":"","class":null,"hosts":[],"address":"","ports":"80","age":"Unknown"})"},
      {R"({"spec":{"ingressClassName":"nginx","tls":[],"rules":[{"host":"a"},{},{"host":"a"}]},
           "status":{"loadBalancer":{"ingress":[{"hostname":"lb","ip":"1.1.1.1"},{"ip":"2.2.2.2"}]}}})",
       R"({"name":"","namespace":"","class":"nginx","hosts":["a","a"],"address":"lb","ports":"80","age":"Unknown"})"},
      {R"({"spec":{"tls":[{}]},"status":{"loadBalancer":{"ingress":[{"ip":"1.1.1.1"}]}}})",
       R"({"name":"","namespace":"","class":null,"hosts":[],"address":"1.1.1.1","ports":"80, 443","age":"Unknown"})"},
      {R"({"status":{"loadBalancer":{"ingress":[{}]}}})",
       R"({"name":"","namespace":"","class":null,"hosts":[],"address":"","ports":"80","age":"Unknown"})"},
  };
  for (const auto& c : rows) EXPECT_EQ(text(to_ingress_info(read<Ingress>(c.object))), c.row) << c.object;

  // A service backend is written as name, colon and port, where the port may be a number or a
  // name. Without a port the colon remains, as in "web:". A resource backend gives null, just like
  // no backend at all.
  struct Backend {
    std::string spec, default_backend;
  } backends[] = {
      {R"({"defaultBackend":{"service":{"name":"web","port":{"number":80}}}})", R"("web:80")"},
      {R"({"defaultBackend":{"service":{"name":"web","port":{"name":"metrics"}}}})", R"("web:metrics")"},
      {R"({"defaultBackend":{"service":{"name":"web"}}})", R"("web:")"},
      {R"({"defaultBackend":{"resource":{"kind":"Bucket","name":"b"}}})", "null"},
      {R"({})", "null"},
  };
  for (const auto& b : backends) {
    auto d = to_ingress_detail(read<Ingress>(R"({"spec":)" + b.spec + "}"), {});
    EXPECT_EQ(json_codec::to_text(d.default_backend), b.default_backend) << b.spec;
  }
  // A missing path becomes "/", while a missing pathType becomes "". A resource backend keeps its
  // path row but leaves the service name and port empty. Unlike in the list row, a rule without a
  // host is kept here, with a null host, and a rule without http gets an empty path list.
  auto d = to_ingress_detail(read<Ingress>(R"({"spec":{"rules":[{"http":{"paths":[
      {"pathType":"Prefix","backend":{"service":{"name":"a","port":{"number":8080}}}},
      {"path":"/m","pathType":"Exact","backend":{"service":{"name":"b","port":{"name":"metrics"}}}},
      {"path":"/r","backend":{"resource":{"kind":"K","name":"n"}}}]}},{"host":"h"}],
      "tls":[{"hosts":["h"],"secretName":"s"},{}]}})"),
                             {});
  EXPECT_EQ(text(d.rules),
            R"([{"host":null,"paths":[{"path":"/","pathType":"Prefix","serviceName":"a","servicePort":"8080"},)"
            R"({"path":"/m","pathType":"Exact","serviceName":"b","servicePort":"metrics"},)"
            R"({"path":"/r","pathType":"","serviceName":"","servicePort":""}]},{"host":"h","paths":[]}])");
  // An empty tls entry is kept as a row of its own, so the entries stay in step with those of the
  // object.
  EXPECT_EQ(text(d.tls), R"([{"hosts":["h"],"secretName":"s"},{"hosts":[],"secretName":null}])");
  EXPECT_EQ(text(to_ingress_detail(read<Ingress>("{}"), {})),
            R"({"name":"","namespace":"","class":null,"rules":[],"tls":[],"defaultBackend":null,"labels":{},"annotations":{},)"
            R"("events":[],"createdAt":null,"age":"Unknown"})");
}

// The text follows matchLabels. An empty matchLabels gives "pod:*", but a podSelector without that
// member is passed over and the namespace selector is used. When both selectors have labels, only
// the pod part is written. Labels are sorted by key, so b, a gives "a=1,b=2". The except ranges of
// a block do not appear, and a selector with only matchExpressions reads as "all".
TEST(NetworkPolicyViews, PeersAndPorts) {
  struct Peer {
    std::string peer, text;
  } peers[] = {
      {R"({"podSelector":{"matchLabels":{"role":"frontend"}}})", "pod:role=frontend"},
      {R"({"podSelector":{"matchLabels":{}}})", "pod:*"},
      {R"({"namespaceSelector":{"matchLabels":{"team":"a"}}})", "ns:team=a"},
      {R"({"podSelector":{"matchLabels":{"b":"2","a":"1"}},"namespaceSelector":{"matchLabels":{"team":"a"}}})", "pod:a=1,b=2"},
      {R"({"podSelector":{},"namespaceSelector":{"matchLabels":{"team":"a"}}})", "ns:team=a"},
      {R"({"ipBlock":{"cidr":"10.0.0.0/8","except":["10.1.0.0/16"]}})", "ip:10.0.0.0/8"},
      {R"({"namespaceSelector":{"matchExpressions":[{"key":"k","operator":"Exists"}]}})", "all"},
      {R"({})", "all"},
  };
  for (const auto& p : peers) EXPECT_EQ(network_policy_peer_text(read<NetworkPolicyPeer>(p.peer)), p.text) << p.peer;
  // A missing protocol reads as TCP and a missing port as "all". The end of a port range is not
  // shown: 32000 to 32768 gives "TCP/32000".
  struct Port {
    std::string port, text;
  } ports[] = {
      {R"({"protocol":"UDP","port":53})", "UDP/53"},
      {R"({"port":"metrics"})", "TCP/metrics"},
      {R"({})", "TCP/all"},
      {R"({"port":32000,"endPort":32768})", "TCP/32000"},
  };
  for (const auto& p : ports) EXPECT_EQ(network_policy_port_text(read<NetworkPolicyPort>(p.port)), p.text) << p.port;

  EXPECT_EQ(text(to_network_policy_info(read<NetworkPolicy>(R"({"metadata":{"name":"p"}})"))),
            R"({"name":"p","namespace":"","podSelector":"","policyTypes":[],"age":"Unknown","ingressRules":[],"egressRules":[]})");
  // An absent list and an empty one differ: without from the peers are ["all"], while an empty
  // from gives no peers. Ports follow the same rule, and to is treated in egress rules as from is
  // in ingress rules. The policy's own pod selector is written with sorted labels and without the
  // "pod:" prefix.
  EXPECT_EQ(text(to_network_policy_info(read<NetworkPolicy>(R"({"spec":{"podSelector":{"matchLabels":{"tier":"db","app":"web"}},
      "ingress":[{},{"from":[]},{"from":[{"ipBlock":{"cidr":"1.0.0.0/8"}}],"ports":[]}],"egress":[{"ports":[{"port":443}]}]}})"))),
            R"({"name":"","namespace":"","podSelector":"app=web,tier=db","policyTypes":[],"age":"Unknown",)"
            R"("ingressRules":[{"peers":["all"],"ports":["all"]},{"peers":[],"ports":["all"]},{"peers":["ip:1.0.0.0/8"],"ports":[]}],)"
            R"("egressRules":[{"peers":["all"],"ports":["TCP/443"]}]})");
}

TEST(StorageViews, ClaimsAndTheDefaultClass) {
  // A claim without a status gets the word "Unknown", whereas its other single values are null or
  // "".
  EXPECT_EQ(text(to_pvc_info(read<PersistentVolumeClaim>("{}"))),
            R"({"name":"","namespace":"","status":"Unknown","volume":null,"capacity":null,"accessModes":[],"storageClass":null,)"
            R"("volumeMode":null,"labels":{},"age":"Unknown"})");
  // The access modes come from the spec, so ReadWriteOnce is shown and not the mode in the status.
  // The requested 1Gi is not used as the capacity, and the key "Storage" does not match because
  // key case matters, so capacity stays null.
  EXPECT_EQ(text(to_pvc_info(read<PersistentVolumeClaim>(
                R"({"spec":{"accessModes":["ReadWriteOnce"],"resources":{"requests":{"storage":"1Gi"}}},"status":{"phase":"Pending",
                    "accessModes":["ReadWriteMany"],"capacity":{"Storage":"5Gi"}}})"))),
            R"({"name":"","namespace":"","status":"Pending","volume":null,"capacity":null,"accessModes":["ReadWriteOnce"],)"
            R"("storageClass":null,"volumeMode":null,"labels":{},"age":"Unknown"})");
  // Only the exact text "true" marks a default class. The key without "beta" decides whenever it
  // is present, so its "false" outweighs a "true" under the beta key; the beta key counts only
  // when the other is absent.
  struct Case {
    std::string annotations;
    bool is_default;
  } cases[] = {
      {R"({"storageclass.kubernetes.io/is-default-class":"true"})", true},
      {R"({"storageclass.kubernetes.io/is-default-class":"True"})", false},
      {R"({"storageclass.kubernetes.io/is-default-class":"false","storageclass.beta.kubernetes.io/is-default-class":"true"})", false},
      {R"({"storageclass.beta.kubernetes.io/is-default-class":"true"})", true},
      {R"({"storageclass.beta.kubernetes.io/is-default-class":"yes"})", false},
      {R"({})", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(to_storage_class_info(read<StorageClass>(R"({"metadata":{"annotations":)" + c.annotations + "}}")).is_default, c.is_default)
        << c.annotations;
  // An absent allowVolumeExpansion is written as false, while the absent reclaimPolicy and
  // volumeBindingMode stay null.
  EXPECT_EQ(text(to_storage_class_info(read<StorageClass>(R"({"metadata":{"name":"s"}})"))),
            R"({"name":"s","provisioner":"","reclaimPolicy":null,"volumeBindingMode":null,"allowVolumeExpansion":false,)"
            R"("isDefault":false,"parameters":{},"age":"Unknown"})");
}

TEST(AccessViews, AccountsRulesAndSubjects) {
  // The two lists treat a missing name differently: an entry without one is left out of secrets,
  // so s1 and s3 remain, but is kept as "" in imagePullSecrets.
  EXPECT_EQ(text(to_service_account_info(read<ServiceAccount>(
                R"({"metadata":{"name":"a"},"secrets":[{"name":"s1"},{"kind":"Secret"},{"name":"s3"}],"imagePullSecrets":[{"name":"p"},{}]})"))),
            R"({"name":"a","namespace":"","secrets":["s1","s3"],"imagePullSecrets":["p",""],"annotations":{},"age":"Unknown"})");
  // A cluster-wide object's records carry no namespace, whatever its metadata says.
  const auto role = read<Role>(R"({"metadata":{"name":"r","namespace":"x"},"rules":[{"verbs":["get"],"resources":["pods"]},
      {"apiGroups":[""],"resources":["pods/log"],"verbs":["*"],"resourceNames":["a"]},{"nonResourceURLs":["/healthz"],"verbs":["get"]},{}]})");
  // The count covers each entry of the rules list, including the empty one at the end, which makes
  // 4.
  EXPECT_EQ(text(to_role_info(role)), R"({"name":"r","namespace":"x","rulesCount":4,"age":"Unknown"})");
  EXPECT_EQ(text(to_cluster_role_info(role)), R"({"name":"r","namespace":null,"rulesCount":4,"age":"Unknown"})");
  // Non-resource URLs have no place in the record, so the third rule shows just its verb. An
  // absent apiGroups gives [], which stays distinct from the given [""].
  EXPECT_EQ(text(to_role_rules(role, Scoped::cluster)),
            R"({"name":"r","namespace":null,"rules":[{"apiGroups":[],"resources":["pods"],"verbs":["get"],"resourceNames":[]},)"
            R"({"apiGroups":[""],"resources":["pods/log"],"verbs":["*"],"resourceNames":["a"]},)"
            R"({"apiGroups":[],"resources":[],"verbs":["get"],"resourceNames":[]},)"
            R"({"apiGroups":[],"resources":[],"verbs":[],"resourceNames":[]}]})");
  // Even in the namespaced form, an object without a namespace gives null here and not an empty
  // string.
  EXPECT_EQ(text(to_role_rules(read<Role>("{}"), Scoped::namespaced)), R"({"name":"","namespace":null,"rules":[]})");

  const auto binding = read<RoleBinding>(R"({"metadata":{"name":"b","namespace":"x"},
      "roleRef":{"apiGroup":"rbac.authorization.k8s.io","kind":"ClusterRole","name":"view"},
      "subjects":[{"kind":"ServiceAccount","name":"sa","namespace":"x"},{"kind":"User","name":"u","apiGroup":"rbac.authorization.k8s.io"},
                  {"kind":"User","name":"u","apiGroup":"rbac.authorization.k8s.io"}]})");
  // The user u is listed twice and counted twice, so the three subjects are not reduced to two.
  EXPECT_EQ(text(to_role_binding_info(binding)),
            R"({"name":"b","namespace":"x","roleRefKind":"ClusterRole","roleRefName":"view","subjectsCount":3,"age":"Unknown"})");
  // The same binding gives a namespace in the row above and none here, so the choice of function
  // decides this and not the object's metadata.
  EXPECT_EQ(to_cluster_role_binding_info(binding).namespace_, std::nullopt);
  // A subject's absent namespace or apiGroup is written as null, and repeated subjects stay in the
  // order given.
  EXPECT_EQ(text(to_role_binding_detail(binding, Scoped::namespaced)),
            R"({"name":"b","namespace":"x","roleRefKind":"ClusterRole","roleRefName":"view","roleRefApiGroup":"rbac.authorization.k8s.io",)"
            R"("subjects":[{"kind":"ServiceAccount","name":"sa","namespace":"x","apiGroup":null},)"
            R"({"kind":"User","name":"u","namespace":null,"apiGroup":"rbac.authorization.k8s.io"},)"
            R"({"kind":"User","name":"u","namespace":null,"apiGroup":"rbac.authorization.k8s.io"}]})");
  // An empty subject is kept: its kind and name become "", while the two optional fields stay
  // null. The missing roleRef likewise gives empty strings instead of an error.
  EXPECT_EQ(text(to_role_binding_detail(read<RoleBinding>(R"({"subjects":[{}]})"), Scoped::cluster)),
            R"({"name":"","namespace":null,"roleRefKind":"","roleRefName":"","roleRefApiGroup":"",)"
            R"("subjects":[{"kind":"","name":"","namespace":null,"apiGroup":null}]})");
}

}  // namespace config_views_cases
