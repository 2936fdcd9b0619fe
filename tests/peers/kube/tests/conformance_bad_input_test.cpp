// Bad input answered as the API server answers it, each with its Status:
// malformed JSON and YAML (400 with the decoder's text), names that are no DNS
// names, missing required fields and disallowed changes (422 with causes), a
// field of the wrong type (the decoder's 400), a stale resourceVersion (409),
// unknown fields under strict validation; and a server that goes on serving
// after requests it cannot make sense of.
#include "conformance.hpp"

namespace conformance {
namespace conformance_bad_input_cases {

// A raw request on the Python client's connection (its certificate, its CA), the body sent as it is:
// prints the status, and for a failure the Status's kind, reason, code and message.
std::string raw(const std::string& method, const std::string& path, const std::string& content_type, const std::string& body) {
  // The result is Python source for a python() step, so the arguments are spliced in as code.
  // `path` lands inside a single-quoted literal, which is why callers close and reopen it around
  // the variable: "/api/v1/namespaces/' + ns + '/configmaps". `body` is a whole Python expression
  // and brings its own quotes, as in "'[1, 2]'", or is a call such as json.dumps(...). Going
  // through the pool manager skips the client's own serialising and its ApiException, so error
  // answers can be read here. A success prints one line, such as 201; a failure prints both the
  // HTTP status and the body's code, so the two can be compared.
  return "r = v1.api_client.rest_client.pool_manager.request('" + method + "', v1.api_client.configuration.host + '" + path +
         "', body=" + body + ", headers={'Content-Type': '" + content_type + "', 'Accept': 'application/json'})\n"
         "if r.status < 300:\n  print(r.status)\nelse:\n  b = json.loads(r.data)\n"
         "  print(r.status, b['kind'], b['reason'], b['code'])\n  print(b['message'])\n";
}

// Shared by the steps of the case on changing a pod's spec, which rely on its details. The
// container has no `args`, so the JSON patch that adds /spec/containers/0/args is a real change
// and must be refused. Its name, c, is the key in `set image pod/p c=...`, and the tag goes from 1
// to 2 so that the update is a change too. The image's host is under .invalid, a top-level domain
// reserved never to resolve; the pod need not run, because the case only patches and reads its
// spec.
const char* kPod =
    "apiVersion: v1\nkind: Pod\nmetadata: {name: p}\nspec:\n  containers:\n  - {name: c, image: tarnowick.invalid/c:1, command: [sleep, \"1\"]}\n";

// Exact texts use prints; contains is for those that go on with details not pinned down, such as
// the line number after "yaml: line ". Several cases depend on step order. For the conflict, the
// resourceVersion is kept while `a` is "1", the patch to "2" moves the object on, and the replace
// with "3" then carries an outdated version. In the unknown-field case the strict attempt must
// store nothing, or the second create of the same name could not print "created"; the final "/1"
// shows an empty `spec` beside the kept data. The name `1st` fails because a Service name must
// start with a letter.
const Case kBadInput[] = {
    {"malformed JSON is a 400 with the decoder's text",
     {python(raw("POST", "/api/v1/namespaces/' + ns + '/configmaps", "application/json", "'{\"metadata\":{\"name\":\"x\",}}'"))
          .prints("400 Status BadRequest 400\ncouldn't get version/kind; json parse error: invalid character '}' looking for "
                  "beginning of object key string\n"),
      python(raw("POST", "/api/v1/namespaces/' + ns + '/configmaps", "application/json", "'[1, 2]'"))
          .contains("400 Status BadRequest 400\ncouldn't get version/kind; json parse error: json: cannot unmarshal array "
                    "into Go value of type struct")}},
    {"malformed YAML is a 400 with the decoder's text",
     {python(raw("POST", "/api/v1/namespaces/' + ns + '/configmaps", "application/yaml", "'metadata:\\n  name: [x\\n'"))
          .contains("400 Status BadRequest 400\nerror converting YAML to JSON: yaml: line "),
      python(raw("POST", "/api/v1/namespaces/' + ns + '/configmaps", "application/yaml", "'metadata:\\n  name: y\\ndata:\\n  a: \"1\"\\n'"))
          .prints("201\n")}},
    {"a name that is no DNS name is a 422 naming the rule",
     {kubectl("create -f -", "apiVersion: v1\nkind: ConfigMap\nmetadata: {name: Bad_Name}\n")
          .fails()
          .prints("The ConfigMap \"Bad_Name\" is invalid: metadata.name: Invalid value: \"Bad_Name\": a lowercase RFC 1123 "
                  "subdomain must consist of lower case alphanumeric characters, '-' or '.', and must start and end with an "
                  "alphanumeric character (e.g. 'example.com', regex used for validation is "
                  "'[a-z0-9]([-a-z0-9]*[a-z0-9])?(\\.[a-z0-9]([-a-z0-9]*[a-z0-9])?)*')\n"),
      kubectl("create -f -", "apiVersion: v1\nkind: Service\nmetadata: {name: 1st}\nspec: {ports: [{port: 80}]}\n")
          .fails()
          .contains("The Service \"1st\" is invalid: metadata.name: Invalid value: \"1st\": a DNS-1035 label must consist of "
                    "lower case alphanumeric characters or '-', start with an alphabetic character"),
      python("try:\n  v1.create_namespace({'metadata': {'name': 'a.b'}})\nexcept client.ApiException as e:\n"
             "  b = json.loads(e.body)\n  print(e.status, b['reason'], b['details']['kind'], b['details']['causes'][0]['field'])")
          .prints("422 Invalid Namespace metadata.name\n")}},
    {"a missing required field is a 422 with each cause",
     {kubectl("create -f -", "apiVersion: v1\nkind: Pod\nmetadata: {name: p}\nspec: {containers: [{name: c}]}\n")
          .fails()
          .prints("The Pod \"p\" is invalid: spec.containers[0].image: Required value\n"),
      kubectl("create -f -", "apiVersion: v1\nkind: Pod\nmetadata: {name: p}\nspec: {containers: []}\n")
          .fails()
          .prints("The Pod \"p\" is invalid: spec.containers: Required value\n"),
      kubectl("create -f -", "apiVersion: apps/v1\nkind: Deployment\nmetadata: {name: d}\nspec:\n  selector: {matchLabels: {app: a}}\n"
                             "  template:\n    metadata: {labels: {app: b}}\n    spec: {containers: [{name: c, image: i}]}\n")
          .fails()
          .prints("The Deployment \"d\" is invalid: spec.template.metadata.labels: Invalid value: "
                  "map[string]string{\"app\":\"b\"}: `selector` does not match template `labels`\n")}},
    {"a field of the wrong type is the decoder's 400, never a 500",
     {kubectl("create -f -", "apiVersion: apps/v1\nkind: Deployment\nmetadata: {name: d}\nspec: {replicas: two}\n")
          .fails()
          .prints("Error from server (BadRequest): error when creating \"STDIN\": Deployment in version \"v1\" cannot be "
                  "handled as a Deployment: json: cannot unmarshal string into Go struct field DeploymentSpec.spec.replicas "
                  "of type int32\n"),
      python(raw("POST", "/api/v1/namespaces/' + ns + '/configmaps", "application/json", "json.dumps({'metadata': {'name': 5}})"))
          .prints("400 Status BadRequest 400\nConfigMap in version \"v1\" cannot be handled as a ConfigMap: json: cannot "
                  "unmarshal number into Go struct field ObjectMeta.metadata.name of type string\n")}},
    {"a stale resourceVersion is a 409 Conflict",
     {kubectl("create -f -", "apiVersion: v1\nkind: ConfigMap\nmetadata: {name: c}\ndata: {a: \"1\"}\n"),
      kubectl("get configmap c -o jsonpath={.metadata.resourceVersion}").keep_as("rv"),
      kubectl("patch configmap c -p '{\"data\":{\"a\":\"2\"}}'"),
      kubectl("replace -f -", "apiVersion: v1\nkind: ConfigMap\nmetadata: {name: c, resourceVersion: \"{rv}\"}\ndata: {a: \"3\"}\n")
          .fails()
          .prints("Error from server (Conflict): error when replacing \"STDIN\": Operation cannot be fulfilled on configmaps "
                  "\"c\": the object has been modified; please apply your changes to the latest version and try again\n")}},
    {"an unknown field is refused under strict validation, warned about and dropped otherwise",
     {kubectl("create -f -", "apiVersion: v1\nkind: ConfigMap\nmetadata: {name: c}\ndata: {a: \"1\"}\nspec: {x: 1}\n")
          .fails()
          .prints("Error from server (BadRequest): error when creating \"STDIN\": ConfigMap in version \"v1\" cannot be "
                  "handled as a ConfigMap: strict decoding error: unknown field \"spec\"\n"),
      kubectl("create --validate=warn -f -", "apiVersion: v1\nkind: ConfigMap\nmetadata: {name: c}\ndata: {a: \"1\"}\nspec: {x: 1}\n")
          .prints("Warning: unknown field \"spec\"\nconfigmap/c created\n"),
      kubectl("get configmap c -o jsonpath={.spec}/{.data.a}").prints("/1")}},
    {"a pod's spec does not change after creation, but its image does",
     {kubectl("create -f -", kPod),
      kubectl("patch pod p --type=json -p '[{\"op\":\"add\",\"path\":\"/spec/containers/0/args\",\"value\":[\"2\"]}]'")
          .fails()
          .contains("The Pod \"p\" is invalid: spec: Forbidden: pod updates may not change fields other than "
                    "`spec.containers[*].image`,`spec.initContainers[*].image`,`spec.activeDeadlineSeconds`,"
                    "`spec.tolerations` (only additions to existing tolerations),`spec.terminationGracePeriodSeconds` "
                    "(allow it to be set to 1 if it was previously negative)"),
      kubectl("set image pod/p c=tarnowick.invalid/c:2").prints("pod/p image updated\n"),
      kubectl("get pod p -o jsonpath={.spec.containers[0].image}").prints("tarnowick.invalid/c:2")}},
    {"the server goes on serving after requests it cannot make sense of",
     {python("import socket, ssl\nctx = ssl.create_default_context(cafile=v1.api_client.configuration.ssl_ca_cert)\n"
             "host, port = v1.api_client.configuration.host.split('//')[1].split(':')\n"
             "for junk in [b'GARBAGE\\r\\n\\r\\n', b'GET / HTTP/1.1\\r\\nContent-Length: zzz\\r\\n\\r\\n', b'\\x00' * 64]:\n"
             "  s = ctx.wrap_socket(socket.create_connection((host, int(port))), server_hostname=host)\n"
             "  s.sendall(junk)\n  s.settimeout(10)\n  try:\n    s.recv(100)\n  except Exception:\n    pass\n  s.close()\n"
             "print(len(v1.list_namespace().items) > 0)")
          .prints("True\n"),
      python(raw("PUT", "/apis/apps/v1/namespaces/' + ns + '/deployments/none/scale", "application/json", "'[1]'"))
          .contains("404 Status NotFound 404"),
      kubectl("create -f -", "apiVersion: v1\nkind: ConfigMap\nmetadata: {name: c}\n"),
      python(raw("PUT", "/api/v1/namespaces/' + ns + '/configmaps/c", "application/json", "'[1]'"))
          .contains("400 Status BadRequest 400"),
      python(raw("PATCH", "/api/v1/namespaces/' + ns + '/configmaps/c", "application/json-patch+json", "json.dumps({'op': 'x'})"))
          .matches("^4[0-9][0-9] Status "),
      python(raw("POST", "/api/v1/namespaces/' + ns + '/pods/none/eviction", "application/json", "'\"text\"'"))
          .matches("^4[0-9][0-9] Status "),
      python(raw("DELETE", "/api/v1/namespaces/' + ns + '/configmaps/c", "application/json", "'[1]'"))
          .contains("400 Status BadRequest 400"),
      kubectl("get namespace {ns} -o name").prints("namespace/{ns}\n")}},
};
CONFORMANCE_TABLE(BadInput, kBadInput);

}  // namespace conformance_bad_input_cases
}  // namespace conformance
