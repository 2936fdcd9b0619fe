// ConfigMaps and Secrets as a real API server takes them: the keys and sizes it
// refuses, base64 data, stringData folded into data, immutability once set, the
// rules of the Secret types, and the objects every namespace has of its own.
#include "conformance.hpp"

namespace conformance {
namespace conformance_config_cases {

// The pieces are spliced in as they come, so the caller owns their layout: `data` needs two-space
// indented lines under the `data:` key, and `extra` must be top-level YAML ending in a newline, or
// it would run into `data:`. With "immutable: true\n" as `extra`, that field lands on a line of
// its own between metadata and data.
std::string config_map(const std::string& name, const std::string& data, const std::string& extra = "") {
  // The name goes unquoted into a flow mapping, so a comma or brace in it would change the YAML.
  // No namespace is written here, which leaves the choice to the kubectl step that sends the
  // manifest.
  return "apiVersion: v1\nkind: ConfigMap\nmetadata: {name: " + name + "}\n" + extra + "data:\n" + data;
}

// The value of `a` alone is 1100000 bytes, 51424 over the limit of 1048576, so the object is too
// large whatever `b` adds. It is sent with create because apply would also copy the manifest into
// an annotation, and annotations have a smaller limit of their own that would fail first.
std::string big_config_map() { return config_map("big", "  a: " + std::string(1100000, 'x') + "\n  b: \"1\"\n"); }

// Steps of a case build on the ones before. In the base64 case the reported byte 3 is the space
// after "not", counted from 0. In the stringData case "plain" comes back as cGxhaW4= while YmFy,
// given in data, is returned untouched, and the empty end of the jsonpath output shows that
// stringData was not stored. The frozen config map still takes a label, since immutability covers
// its data and the flag itself but not its metadata.
const Case kConfig[] = {
    {"a data key must be a valid config key",
     {kubectl("create -f -", config_map("bad", "  bad key: x\n"))
          .fails()
          .prints("The ConfigMap \"bad\" is invalid: data[bad key]: Invalid value: \"bad key\": a valid config key must "
                  "consist of alphanumeric characters, '-', '_' or '.' (e.g. 'key.name',  or 'KEY_NAME',  or "
                  "'key-name', regex used for validation is '[-._a-zA-Z0-9]+')\n"),
      python("try:\n  v1.create_namespaced_config_map(ns, {'metadata': {'name': 'bad'}, 'data': {'a/b': 'x'}})\n"
             "except client.ApiException as e:\n  b = json.loads(e.body)\n"
             "  print(e.status, b['reason'], b['details']['causes'][0]['field'], b['details']['causes'][0]['reason'])")
          .prints("422 Invalid data[a/b] FieldValueInvalid\n")}},
    {"a config map over 1 MiB is refused whole",
     {kubectl("create -f -", big_config_map())
          .fails()
          .prints("The ConfigMap \"big\" is invalid: []: Too long: may not be more than 1048576 bytes\n"),
      kubectl("get configmap big").fails().contains("NotFound"),
      python("try:\n  v1.create_namespaced_secret(ns, {'metadata': {'name': 's'}, 'stringData': {'a': 'x' * 1100000}})\n"
             "except client.ApiException as e:\n  b = json.loads(e.body)\n  print(e.status, b['message'])")
          .prints("422 Secret \"s\" is invalid: data: Too long: may not be more than 1048576 bytes\n")}},
    {"secret data must be base64",
     {kubectl("create -f -", "apiVersion: v1\nkind: Secret\nmetadata: {name: s}\ndata: {a: \"not base64!\"}\n")
          .fails()
          .prints("Error from server (BadRequest): error when creating \"STDIN\": Secret in version \"v1\" cannot be "
                  "handled as a Secret: illegal base64 data at input byte 3\n")}},
    {"stringData is written into data and not kept",
     {kubectl("create -f -", "apiVersion: v1\nkind: Secret\nmetadata: {name: s}\nstringData: {a: plain}\ndata: {b: YmFy}\n"),
      kubectl("get secret s -o jsonpath={.type}/{.data.a}/{.data.b}/{.stringData}").prints("Opaque/cGxhaW4=/YmFy/"),
      kubectl("apply -f -", "apiVersion: v1\nkind: Secret\nmetadata: {name: s}\nstringData: {a: changed}\n"),
      kubectl("get secret s -o jsonpath={.data.a}").prints("Y2hhbmdlZA==")}},
    {"an immutable config map keeps its data and stays immutable",
     {kubectl("create -f -", config_map("frozen", "  a: \"1\"\n", "immutable: true\n")),
      kubectl("patch configmap frozen -p '{\"data\":{\"a\":\"2\"}}'")
          .fails()
          .prints("The ConfigMap \"frozen\" is invalid: data: Forbidden: field is immutable when `immutable` is set\n"),
      kubectl("patch configmap frozen -p '{\"immutable\":false}'")
          .fails()
          .prints("The ConfigMap \"frozen\" is invalid: immutable: Forbidden: field is immutable when `immutable` is set\n"),
      kubectl("label configmap frozen tier=cold").prints("configmap/frozen labeled\n"),
      kubectl("get configmap frozen -o jsonpath={.data.a}").prints("1")}},
    {"an immutable secret keeps its data; a secret keeps its type",
     {kubectl("create -f -", "apiVersion: v1\nkind: Secret\nmetadata: {name: s}\nimmutable: true\ndata: {a: YQ==}\n"),
      kubectl("patch secret s -p '{\"data\":{\"a\":\"Yg==\"}}'")
          .fails()
          .prints("The Secret \"s\" is invalid: data: Forbidden: field is immutable when `immutable` is set\n"),
      kubectl("create -f -", "apiVersion: v1\nkind: Secret\nmetadata: {name: typed}\ndata: {a: YQ==}\n"),
      kubectl("patch secret typed -p '{\"type\":\"example.com/custom\"}'")
          .fails()
          .prints("The Secret \"typed\" is invalid: type: Invalid value: \"example.com/custom\": field is immutable\n")}},
    {"a secret of a kubernetes.io type needs that type's keys",
     {kubectl("create -f -", "apiVersion: v1\nkind: Secret\nmetadata: {name: tls}\ntype: kubernetes.io/tls\ndata: {a: YQ==}\n")
          .fails()
          .prints("The Secret \"tls\" is invalid: \n* data[tls.crt]: Required value\n* data[tls.key]: Required value\n"),
      kubectl("create -f -", "apiVersion: v1\nkind: Secret\nmetadata: {name: docker}\ntype: kubernetes.io/dockerconfigjson\n")
          .fails()
          .contains("data[.dockerconfigjson]: Required value")}},
    {"every namespace has its CA bundle and default service account, made again when deleted",
     {kubectl("get configmap kube-root-ca.crt -o 'jsonpath={.data.ca\\.crt}'").contains("-----BEGIN CERTIFICATE-----"),
      kubectl("get serviceaccount default -o name").prints("serviceaccount/default\n"),
      kubectl("delete configmap kube-root-ca.crt"),
      kubectl("get configmap kube-root-ca.crt -o name").prints("configmap/kube-root-ca.crt\n").within(20),
      python("print([s.metadata.name for s in v1.list_namespaced_service_account(ns).items])").prints("['default']\n")}},
};
// Two expectations depend on kubectl's layout of errors: a single cause follows "is invalid: " on
// the same line, while the two missing TLS keys become a list with one starred line for each. The
// deleted CA bundle gets 20 seconds to return because a controller makes it again some time after
// the delete has been answered.
CONFORMANCE_TABLE(Config, kConfig);

}  // namespace conformance_config_cases
}  // namespace conformance
