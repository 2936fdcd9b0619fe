// What `kubectl get` prints comes from the server's Table answers: each kind's
// own columns (and -o wide's), a custom resource's printer columns, rows of a
// watch; and the YAML and metadata-only forms a client may ask for.
#include "conformance.hpp"

namespace conformance {
namespace conformance_output_cases {

// Neither image can be pulled, so the deployment stays at 0/2 ready with 2 up to date and 0
// available, and the expected row does not change under the test. The second container is there
// for the wide columns, which join names and images with commas. The service edge has two ports
// with different protocols, and Kubernetes requires names once a service has more than one port.
const char* kWeb =
    "apiVersion: apps/v1\nkind: Deployment\nmetadata: {name: web}\nspec:\n  replicas: 2\n"
    "  selector: {matchLabels: {app: web}}\n  template:\n    metadata: {labels: {app: web}}\n"
    "    spec:\n      containers:\n      - {name: web, image: tarnowick.invalid/web:1}\n      - {name: side, image: tarnowick.invalid/side:2}\n"
    "---\napiVersion: v1\nkind: Service\nmetadata: {name: web}\nspec:\n  selector: {app: web}\n"
    "  ports: [{port: 80, targetPort: 8080}]\n"
    "---\napiVersion: v1\nkind: Service\nmetadata: {name: edge}\nspec:\n  type: NodePort\n  selector: {app: web}\n"
    "  ports: [{name: http, port: 80}, {name: dns, port: 53, protocol: UDP}]\n";

// The Ready path is escaped twice, for C++ and for the double-quoted YAML string: \\\"Ready\\\"
// here is \"Ready\" in the YAML and "Ready" in the jsonPath. Color has priority 1 and so appears
// only with -o wide, while the others default to 0. Columns defined here replace the default Age
// column, which is why no age is expected in the rows.
const char* kWidgets =
    "apiVersion: apiextensions.k8s.io/v1\nkind: CustomResourceDefinition\n"
    "metadata: {name: widgets.{ns}.tarnowick.app}\n"
    "spec:\n  group: {ns}.tarnowick.app\n  scope: Namespaced\n  names: {plural: widgets, singular: widget, kind: Widget}\n"
    "  versions:\n  - name: v1\n    served: true\n    storage: true\n"
    "    schema: {openAPIV3Schema: {type: object, x-kubernetes-preserve-unknown-fields: true}}\n"
    "    additionalPrinterColumns:\n"
    "    - {name: Size, type: integer, jsonPath: .spec.size}\n"
    "    - {name: Ready, type: string, jsonPath: \".status.conditions[?(@.type==\\\"Ready\\\")].status\"}\n"
    "    - {name: Color, type: string, jsonPath: .spec.color, priority: 1}\n";

// Synced with status False stands before Ready on purpose for the filter: a path that merely took
// the first condition would print False where True is expected. The definition declares no status
// subresource, so a status sent with apply is stored like any other field.
const char* kWidget =
    "apiVersion: {ns}.tarnowick.app/v1\nkind: Widget\nmetadata: {name: w1}\nspec: {size: 3, color: blue}\n"
    "status: {conditions: [{type: Synced, status: \"False\"}, {type: Ready, status: \"True\"}]}\n";

// A raw read of the list with an Accept header, through the Python client's own connection.
std::string raw_read(const std::string& path, const std::string& accept, const std::string& indent = "") {
  // The path lands inside a single-quoted Python string, so a caller closes and reopens the quotes
  // to insert a variable: /api/v1/namespaces/' + ns + '/configmaps becomes a concatenation with
  // ns. The credentials must be named, as call_api adds none by itself. Without preloading, r[0]
  // is the raw response, and its text is left in `body` for the code appended by the caller. The
  // indent goes on both lines so that they can stand in a try block.
  return indent + "r = v1.api_client.call_api('" + path + "', 'GET', header_params={'Accept': '" + accept +
         "'}, auth_settings=['BearerToken'], _preload_content=False)\n" + indent + "body = r[0].data.decode()\n";
}

// Patterns stand in for exact text where ages, addresses and generated names vary. An age of
// [0-9]+s matches only while the object is under two minutes old, since later ages are written
// with minutes; nodes may be older, so their pattern takes any unit. The port pattern 3[0-9]{4}
// covers the default node port range of 30000 to 32767. Patterns anchored at both ends also demand
// that nothing else is listed, so the config map and event lists rely on a namespace with no other
// such objects.
const Case kOutput[] = {
    {"pods print ready containers, status, restarts and age, and wide adds the IP and node",
     {control("POST /load?plural=pods&namespace={ns}&count=2"),
      kubectl("get pods")
          .matches("^NAME +READY +STATUS +RESTARTS +AGE\nbulk-0 +1/1 +Running +0 +[0-9]+s\nbulk-1 +1/1 +Running +0 +[0-9]+s\n$"),
      kubectl("get pods -o wide")
          .matches("^NAME +READY +STATUS +RESTARTS +AGE +IP +NODE +NOMINATED NODE +READINESS GATES\n")
          .matches("\nbulk-0 +1/1 +Running +0 +[0-9]+s +10\\.42\\.0\\.2 +twk-stand-agent-0 +<none> +<none>\n"),
      kubectl("get pod bulk-1 --no-headers -o custom-columns=N:.metadata.name").prints("bulk-1\n")}},
    {"deployments, replica sets and services print their own columns",
     {kubectl("apply -f -", kWeb),
      kubectl("get deployment web").matches("^NAME +READY +UP-TO-DATE +AVAILABLE +AGE\nweb +0/2 +2 +0 +[0-9]+s\n$").within(20),
      kubectl("get deployment web -o wide")
          .matches("CONTAINERS +IMAGES +SELECTOR\nweb .* web,side +tarnowick.invalid/web:1,tarnowick.invalid/side:2 +app=web\n"),
      kubectl("get replicasets").matches("^NAME +DESIRED +CURRENT +READY +AGE\nweb-[a-z0-9]+ +2 +2 +0 +[0-9]+s\n").within(20),
      kubectl("get service web -o wide")
          .matches("^NAME +TYPE +CLUSTER-IP +EXTERNAL-IP +PORT\\(S\\) +AGE +SELECTOR\nweb +ClusterIP +10\\.43\\.[0-9.]+ +<none> +80/TCP +[0-9]+s +app=web\n$"),
      kubectl("get service edge").matches("\nedge +NodePort +10\\.43\\.[0-9.]+ +<none> +80:3[0-9]{4}/TCP,53:3[0-9]{4}/UDP +")}},
    {"config maps, secrets, namespaces, nodes and events print their own columns",
     {kubectl("create -f -", "apiVersion: v1\nkind: Secret\nmetadata: {name: s}\ntype: example.com/t\ndata: {a: YQ==, b: Yg==}\n"),
      kubectl("get configmaps").matches("^NAME +DATA +AGE\nkube-root-ca.crt +1 +[0-9]+s\n$"),
      kubectl("get secret s").matches("^NAME +TYPE +DATA +AGE\ns +example.com/t +2 +[0-9]+s\n$"),
      kubectl("get namespace {ns}").matches("^NAME +STATUS +AGE\n{ns} +Active +[0-9]+s\n$"),
      kubectl("get nodes").matches("^NAME +STATUS +ROLES +AGE +VERSION\n").matches("\ntwk-stand-server-0 +Ready +control-plane,master +[0-9a-z]+ +v1\\.32\\.4\\+k3s1\n"),
      kubectl("get nodes -o wide").matches("INTERNAL-IP +EXTERNAL-IP +OS-IMAGE +KERNEL-VERSION +CONTAINER-RUNTIME\n"),
      kubectl("create -f -", "apiVersion: v1\nkind: Event\nmetadata: {name: e1}\ninvolvedObject: {kind: Pod, name: p1, namespace: {ns}}\n"
                            "reason: Tested\nmessage: a message\ntype: Warning\ncount: 3\nlastTimestamp: \"2026-01-01T00:00:00Z\"\n"
                            "firstTimestamp: \"2026-01-01T00:00:00Z\"\nsource: {component: tester}\n"),
      kubectl("get events").matches("^LAST SEEN +TYPE +REASON +OBJECT +MESSAGE\n[0-9a-z]+ +Warning +Tested +pod/p1 +a message\n$"),
      kubectl("get events -o wide").matches("SUBOBJECT +SOURCE +MESSAGE +FIRST SEEN +COUNT +NAME\n").contains("tester")},
     },
    {"a storage class made the default says so after its name",
     {kubectl("get storageclass").matches("\nlocal-path \\(default\\) +rancher.io/local-path +Delete +WaitForFirstConsumer +false +")},
     },
    {"a custom resource prints its definition's printer columns, wide ones with -o wide",
     {kubectl("apply -f -", kWidgets),
      kubectl("wait --for condition=established crd/widgets.{ns}.tarnowick.app --timeout=30s"),
      kubectl("apply -f -", kWidget),
      kubectl("get widgets.{ns}.tarnowick.app").matches("^NAME +SIZE +READY\nw1 +3 +True\n$"),
      kubectl("get widgets.{ns}.tarnowick.app -o wide").matches("^NAME +SIZE +READY +COLOR\nw1 +3 +True +blue\n$"),
      kubectl("delete crd widgets.{ns}.tarnowick.app")}},
    {"a watch prints a row for each change",
     {start("watch", kubectl("get configmaps --watch --output-watch-events")),
      output("watch").contains("kube-root-ca.crt").within(20),
      kubectl("apply -f -", "apiVersion: v1\nkind: ConfigMap\nmetadata: {name: later}\ndata: {a: \"1\"}\n"),
      output("watch").matches("ADDED +later +1 +[0-9]+s\n").within(20)}},
    {"a Table carries the object when includeObject asks for it",
     {python(raw_read("/api/v1/namespaces/' + ns + '/configmaps?includeObject=Object",
                      "application/json;as=Table;v=v1;g=meta.k8s.io") +
             "t = json.loads(body)\nprint(t['kind'], [c['name'] for c in t['columnDefinitions']], t['rows'][0]['cells'][:2], "
             "t['rows'][0]['object']['kind'])")
          .prints("Table ['Name', 'Data', 'Age'] ['kube-root-ca.crt', 1] ConfigMap\n"),
      python(raw_read("/api/v1/namespaces/' + ns + '/configmaps", "application/json;as=Table;v=v1;g=meta.k8s.io") +
             "o = json.loads(body)['rows'][0]['object']\nprint(o['kind'], o['apiVersion'], 'data' in o, o['metadata']['name'])")
          .prints("PartialObjectMetadata meta.k8s.io/v1 False kube-root-ca.crt\n")}},
    {"objects are served as YAML and as metadata only when asked",
     {python(raw_read("/api/v1/namespaces/' + ns + '/configmaps/kube-root-ca.crt", "application/yaml") +
             "import yaml\ny = yaml.safe_load(body)\nprint(r[0].getheader('Content-Type'), y['kind'], y['metadata']['name'], "
             "body.startswith('apiVersion: v1\\n'))")
          .prints("application/yaml ConfigMap kube-root-ca.crt True\n"),
      python(raw_read("/api/v1/namespaces/' + ns + '/configmaps",
                      "application/json;as=PartialObjectMetadataList;v=v1;g=meta.k8s.io") +
             "l = json.loads(body)\nprint(l['kind'], l['apiVersion'], l['items'][0]['kind'], sorted(l['items'][0]))")
          .prints("PartialObjectMetadataList meta.k8s.io/v1 PartialObjectMetadata ['apiVersion', 'kind', 'metadata']\n"),
      python("try:\n" + raw_read("/api/v1/namespaces/' + ns + '/configmaps", "application/json;as=Table;v=v9;g=meta.k8s.io", "  ") +
             "except client.ApiException as e:\n  print(e.status, json.loads(e.body)['reason'])")
          .prints("406 NotAcceptable\n")}},
};
// The watch case waits for the row of kube-root-ca.crt before it creates `later`, so the watch is
// known to be running and the new row is a change rather than part of the first list. Table rows
// carry just the metadata by default, and includeObject=Object puts the full ConfigMap there. The
// request for v9 of Table names no other acceptable form, so the server has nothing to fall back
// on and answers 406.
CONFORMANCE_TABLE(Output, kOutput);

}  // namespace conformance_output_cases
}  // namespace conformance
