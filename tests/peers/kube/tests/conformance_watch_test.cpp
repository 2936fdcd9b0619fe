// Watches as kubectl and the Python client follow them: from a listed version, filtered by
// selectors (an object leaving one is DELETED for that watch), bookmarks, initial events,
// timeouts, and 410 once the history is gone.
#include "conformance.hpp"

namespace conformance {
namespace conformance_watch_cases {

// NAME, APP and VALUE are placeholders that config_map fills in. VALUE stands in quotes because a
// config map's data values must be strings: a bare 1 would parse as a number and be rejected.
const char* kConfigMap = "apiVersion: v1\nkind: ConfigMap\nmetadata: {name: NAME, labels: {app: APP}}\ndata: {a: \"VALUE\"}\n";

// Fills the template from left to right, so config_map("watched", "x", "2") gives name watched,
// label app: x and data a: "2". The arguments go in unescaped and must not contain a placeholder
// word or a double quote; a name with APP in it, for one, would be hit by the next search.
std::string config_map(const std::string& name, const std::string& app, const std::string& value) {
  std::string y = kConfigMap;
  // The counts 4, 3 and 5 are the placeholders' lengths. A placeholder missing from the template
  // would make find return npos and replace throw std::out_of_range.
  y.replace(y.find("NAME"), 4, name);
  y.replace(y.find("APP"), 3, app);
  y.replace(y.find("VALUE"), 5, value);
  return y;
}

// kubectl's watch request of this namespace's config maps has reached the server.
Step watching(const std::string& what) {
  // kubectl lists first and then opens its watch, so only the second request has watch=true.
  // Waiting for it keeps a case's changes from landing before the list, where a create and an
  // update would merge into one ADDED line. The [^"]* part holds the match inside one quoted
  // string, so the path and watch=true belong to the same request.
  return control("GET /requests").matches("/namespaces/{ns}/" + what + "\\?[^\"]*watch=true").within(30);
}

// Where a script takes rv first, changes made before the stream opens are still replayed to it. In
// the label case, creating moving gives ADDED, label("out") DELETED and label("in") ADDED again,
// while other never shows; the loop stops at three events, and timeout_seconds ends it if fewer
// come. In the field selector case, two is changed before one, so a wrongly delivered two would
// come ahead of the awaited "one 3" line.
const Case kWatch[] = {
    {"kubectl get -w prints every change after its list: added, modified, deleted",
     {start("w", kubectl("get configmaps -w --output-watch-events -o custom-columns=EVENT:.type,NAME:.object.metadata."
                         "name,A:.object.data.a --no-headers")),
      watching("configmaps"),
      kubectl("apply -f -", config_map("watched", "x", "1")),
      kubectl("apply -f -", config_map("watched", "x", "2")),
      kubectl("delete configmap watched"),
      output("w").matches("ADDED +watched +1\nMODIFIED +watched +2\nDELETED +watched +2\n").within(30)}},
    {"a watch from a listed version sees only what came after it",
     {kubectl("apply -f -", config_map("before", "x", "1")),
      python(R"(
rv = v1.list_namespaced_config_map(ns).metadata.resource_version
v1.create_namespaced_config_map(ns, client.V1ConfigMap(metadata=client.V1ObjectMeta(name="after")))
for e in watch.Watch().stream(v1.list_namespaced_config_map, ns, resource_version=rv, timeout_seconds=5):
    print(e["type"], e["object"].metadata.name)
    break
)")
          .prints("ADDED after\n")}},
    {"a label selector filters a watch, and an object leaving it is DELETED for that watch",
     {python(R"(
rv = v1.list_namespaced_config_map(ns).metadata.resource_version
def label(app):
    v1.patch_namespaced_config_map("moving", ns, {"metadata": {"labels": {"app": app}}})
v1.create_namespaced_config_map(ns, client.V1ConfigMap(metadata=client.V1ObjectMeta(name="moving", labels={"app": "in"})))
v1.create_namespaced_config_map(ns, client.V1ConfigMap(metadata=client.V1ObjectMeta(name="other", labels={"app": "out"})))
label("out")
label("in")
seen = []
for e in watch.Watch().stream(v1.list_namespaced_config_map, ns, label_selector="app=in", resource_version=rv,
                              timeout_seconds=5):
    seen.append(e["type"] + " " + e["object"].metadata.name)
    if len(seen) == 3:
        break
print(seen)
)")
          .prints("['ADDED moving', 'DELETED moving', 'ADDED moving']\n")}},
    {"a field selector on the name watches one object",
     {kubectl("apply -f -", config_map("one", "x", "1")),
      kubectl("apply -f -", config_map("two", "x", "1")),
      start("w", kubectl("get configmap one -w -o custom-columns=NAME:.metadata.name,A:.data.a --no-headers")),
      watching("configmaps"),
      kubectl("apply -f -", config_map("two", "x", "2")),
      kubectl("apply -f -", config_map("one", "x", "3")),
      output("w").matches("one +3\n").lacks("two").within(30)}},
    {"a watch asked for bookmarks gets them, with the current version",
     {python(R"(
rv = v1.list_namespaced_config_map(ns).metadata.resource_version
r = v1.list_namespaced_config_map(ns, watch=True, allow_watch_bookmarks=True, resource_version=rv, timeout_seconds=20,
                                  _preload_content=False)
for line in r:
    e = json.loads(line)
    if e["type"] == "BOOKMARK":
        print(e["object"]["kind"], int(e["object"]["metadata"]["resourceVersion"]) >= int(rv))
        break
r.close()
)")
          .prints("ConfigMap True\n")}},
    {"sendInitialEvents starts a watch with the objects there and a bookmark marking their end",
     {kubectl("apply -f -", config_map("there", "x", "1")),
      python(R"(
r = v1.api_client.call_api(f"/api/v1/namespaces/{ns}/configmaps", "GET",
                           query_params=[("watch", "true"), ("sendInitialEvents", "true"), ("allowWatchBookmarks", "true"),
                                         ("resourceVersionMatch", "NotOlderThan"), ("timeoutSeconds", "10")],
                           auth_settings=["BearerToken"], _preload_content=False, _return_http_data_only=True)
for line in r:
    e = json.loads(line)
    md = e["object"]["metadata"]
    print(e["type"], md.get("name", ""), md.get("annotations", {}).get("k8s.io/initial-events-end", ""))
    if e["type"] == "BOOKMARK":
        break
r.close()
)")
          .prints("ADDED kube-root-ca.crt \nADDED there \nBOOKMARK  true\n")}},
    {"a watch with timeoutSeconds ends by itself",
     {python(R"(
import time
started = time.time()
events = list(watch.Watch().stream(v1.list_namespaced_config_map, ns, timeout_seconds=2))
print([e["type"] + " " + e["object"].metadata.name for e in events], time.time() - started < 60)
)")
          .prints("['ADDED kube-root-ca.crt'] True\n")}},
    {"kubectl get pods -w follows a pod from Pending to Running",
     {start("w", kubectl("get pods -w -o custom-columns=NAME:.metadata.name,PHASE:.status.phase --no-headers")),
      watching("pods"),
      kubectl("run web --image={image} --restart=Never -- sleep 3600"),
      output("w").matches("web +Pending\n(.*\n)*web +Running\n").within(60)},
     Docker},
};
// Resource versions arrive as strings, so the bookmark case above compares them as integers. With
// sendInitialEvents, objects print an empty annotation, which leaves a trailing space, and the
// bookmark has no name, which leaves two spaces before true. The timeoutSeconds case gives no
// version, so its watch opens with ADDED for the kube-root-ca.crt already there.
CONFORMANCE_TABLE(Watch, kWatch);

// Compaction ends every open watch of the server: kept apart from the other tests.
const Case kCompaction[] = {
    {"a watch from a version the server no longer keeps gets 410 Gone",
     {python(R"(
rv = v1.list_namespaced_config_map(ns).metadata.resource_version
v1.create_namespaced_config_map(ns, client.V1ConfigMap(metadata=client.V1ObjectMeta(name="later")))
control("POST", "/compact")
try:
    for e in watch.Watch().stream(v1.list_namespaced_config_map, ns, resource_version=rv, timeout_seconds=5):
        print(e["type"])
        break
except client.ApiException as e:
    print(e.status, e.reason)
)")
          .matches("^410 Expired: too old resource version: [0-9]+ \\([0-9]+\\)\n$"),
      python(R"(
r = v1.list_namespaced_config_map(ns, watch=True, resource_version="1", timeout_seconds=5, _preload_content=False)
for line in r:
    e = json.loads(line)
    print(e["type"], e["object"]["code"], e["object"]["reason"])
    break
)")
          .prints("ERROR 410 Expired\n")}},
};
// The first script above takes rv, then creates an object so that the store moves past rv, then
// compacts; without the create, rv would still be the current version. The Python client turns the
// expiry into an ApiException. The second script reads the raw stream, where the same expiry is an
// ERROR event inside a successful response, and it relies on the compaction done by the step
// before it.
CONFORMANCE_TABLE(WatchCompactionAlone, kCompaction);

}  // namespace conformance_watch_cases
}  // namespace conformance
