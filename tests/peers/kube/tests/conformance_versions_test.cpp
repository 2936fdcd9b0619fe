// One object, several versions: events read as events.k8s.io/v1, autoscalers as
// autoscaling/v1 and v2, a custom resource in each served version; and the
// discovery.k8s.io/v1 EndpointSlices and v1 Endpoints made from a Service's pods.
#include "conformance.hpp"

namespace conformance {
namespace conformance_versions_cases {

// The group and the definition's name both carry {ns}, because definitions are cluster-scoped and
// two namespaces using one group would collide. Kubernetes also requires the name to be the
// plural, a dot and the group, so these parts must change together. Both versions are served but
// only v1beta1 is stored, and exactly one version may have storage set to true. With no conversion
// given, reading an object in the other version changes just its apiVersion. The
// preserve-unknown-fields flag keeps spec.count, which the schema doesn't declare and which would
// otherwise be pruned.
const char* kCrd =
    "apiVersion: apiextensions.k8s.io/v1\nkind: CustomResourceDefinition\n"
    "metadata: {name: dials.{ns}.tarnowick.app}\n"
    "spec:\n  group: {ns}.tarnowick.app\n  scope: Namespaced\n  names: {plural: dials, singular: dial, kind: Dial}\n"
    "  versions:\n"
    "  - {name: v1beta1, served: true, storage: true, schema: {openAPIV3Schema: {type: object, x-kubernetes-preserve-unknown-fields: true}}}\n"
    "  - {name: v1, served: true, storage: false, schema: {openAPIV3Schema: {type: object, x-kubernetes-preserve-unknown-fields: true}}}\n";

// Two cases apply this after loading three pods, and its selector has to match those pods' app
// label. Because targetPort is a name, it is looked up among each pod's container ports: the
// expected endpoints show 8080, while the service's own port 80 doesn't appear in them. The slice
// made for it has a generated suffix (bulk-[a-z0-9]+), so the cases find it by the
// kubernetes.io/service-name label and not by name.
const char* kService =
    "apiVersion: v1\nkind: Service\nmetadata: {name: bulk}\nspec:\n  selector: {app: bulk}\n"
    "  ports: [{name: http, port: 80, targetPort: http}]\n";

// Steps within a case build on the ones before. In the first, the kubectl step with within(30) has
// to see Scheduled before the Python steps run, since their [0] raises IndexError on an empty
// list. In the autoscaler case, v1's target of 60 becomes a v2 cpu Resource metric with
// averageUtilization 60, and minReplicas, left out of the manifest, reads as the default 1. The
// case creates no Deployment named web, hence <unknown>/60% and 0 replicas. In the Dial case, old
// is written as v1beta1 yet listed as v1, and sorting the tuples puts new first.
const Case kVersions[] = {
    {"events of the cluster's own components read as events.k8s.io/v1 in both clients",
     {kubectl("apply -f -", "apiVersion: v1\nkind: Pod\nmetadata: {name: p}\nspec:\n  containers: [{name: c, image: tarnowick.invalid/x:1}]\n"),
      kubectl("get events.v1.events.k8s.io -o jsonpath={.items[*].reason}").contains("Scheduled").within(30),
      python("e = [x for x in client.EventsV1Api().list_namespaced_event(ns).items if x.reason == 'Scheduled'][0]\n"
             "print(e.regarding.kind, e.regarding.name, e.note.startswith('Successfully assigned'), e.event_time is not None, "
             "e.deprecated_count)")
          .prints("Pod p True True 1\n"),
      python("e = [x for x in v1.list_namespaced_event(ns).items if x.reason == 'Scheduled'][0]\n"
             "print(e.involved_object.name, e.message.startswith('Successfully assigned'), e.count)")
          .prints("p True 1\n")}},
    {"an event written as events.k8s.io/v1 reads back as a core event",
     {python("import datetime\nclient.EventsV1Api().create_namespaced_event(ns, client.EventsV1Event(metadata=client.V1ObjectMeta(name='e1'), "
             "event_time=datetime.datetime.now(datetime.timezone.utc), reason='Tested', note='through v1', type='Normal', "
             "action='Testing', reporting_controller='tester', reporting_instance='here', "
             "regarding=client.V1ObjectReference(kind='Pod', name='p', namespace=ns)))\n"
             "e = v1.read_namespaced_event('e1', ns)\nprint(e.message, e.involved_object.name, e.reporting_component)")
          .prints("through v1 p tester\n")}},
    {"an autoscaler written in one version reads in the other",
     {kubectl("apply -f -", "apiVersion: autoscaling/v1\nkind: HorizontalPodAutoscaler\nmetadata: {name: a}\nspec:\n"
                            "  scaleTargetRef: {apiVersion: apps/v1, kind: Deployment, name: web}\n  maxReplicas: 4\n"
                            "  targetCPUUtilizationPercentage: 60\n"),
      // Debian's client has no autoscaling/v2 API class: the object is read through its connection.
      python("h = v1.api_client.call_api('/apis/autoscaling/v2/namespaces/' + ns + '/horizontalpodautoscalers/a', 'GET', "
             "auth_settings=['BearerToken'], response_type='object')[0]\n"
             "m = h['spec']['metrics'][0]\nprint(h['apiVersion'], m['type'], m['resource']['name'], "
             "m['resource']['target']['averageUtilization'], h['spec']['minReplicas'])")
          .prints("autoscaling/v2 Resource cpu 60 1\n"),
      kubectl("apply -f -", "apiVersion: autoscaling/v2\nkind: HorizontalPodAutoscaler\nmetadata: {name: b}\nspec:\n"
                            "  scaleTargetRef: {apiVersion: apps/v1, kind: Deployment, name: web}\n  maxReplicas: 3\n"
                            "  metrics: [{type: Resource, resource: {name: cpu, target: {type: Utilization, averageUtilization: 70}}}]\n"),
      python("h = client.AutoscalingV1Api().read_namespaced_horizontal_pod_autoscaler('b', ns)\n"
             "print(h.api_version, h.spec.target_cpu_utilization_percentage, h.spec.max_replicas)")
          .prints("autoscaling/v1 70 3\n"),
      kubectl("get hpa").matches("^NAME +REFERENCE +TARGETS +MINPODS +MAXPODS +REPLICAS +AGE\na +Deployment/web +cpu: <unknown>/60% +1 +4 +0 +")}},
    {"a custom resource is served in each version its definition serves",
     {kubectl("apply -f -", kCrd),
      kubectl("wait --for condition=established crd/dials.{ns}.tarnowick.app --timeout=30s"),
      kubectl("apply -f -", "apiVersion: {ns}.tarnowick.app/v1beta1\nkind: Dial\nmetadata: {name: old}\nspec: {count: 1}\n"),
      kubectl("apply -f -", "apiVersion: {ns}.tarnowick.app/v1\nkind: Dial\nmetadata: {name: new}\nspec: {count: 2}\n"),
      python("l = client.CustomObjectsApi().list_namespaced_custom_object(ns + '.tarnowick.app', 'v1', ns, 'dials')\n"
             "print(l['apiVersion'], sorted((i['metadata']['name'], i['apiVersion'].split('/')[1], i['spec']['count']) for i in l['items']))")
          .prints("{ns}.tarnowick.app/v1 [('new', 'v1', 2), ('old', 'v1', 1)]\n"),
      kubectl("get --raw /apis/{ns}.tarnowick.app/v1beta1/namespaces/{ns}/dials/new")
          .contains("\"apiVersion\":\"{ns}.tarnowick.app/v1beta1\""),
      kubectl("delete crd dials.{ns}.tarnowick.app")}},
    {"a service's endpoints and slices list its ready pods' addresses, a named port as the pod's number",
     {control("POST /load?plural=pods&namespace={ns}&count=3"),
      kubectl("apply -f -", kService),
      kubectl("get endpoints bulk").matches("\nbulk +10\\.42\\.0\\.2:8080,10\\.42\\.0\\.3:8080,10\\.42\\.0\\.4:8080 +").within(20),
      kubectl("get endpointslices -l kubernetes.io/service-name=bulk")
          .matches("^NAME +ADDRESSTYPE +PORTS +ENDPOINTS +AGE\nbulk-[a-z0-9]+ +IPv4 +8080 +10\\.42\\.0\\.2,10\\.42\\.0\\.3,10\\.42\\.0\\.4 +"),
      python("s = client.DiscoveryV1Api().list_namespaced_endpoint_slice(ns, label_selector='kubernetes.io/service-name=bulk').items[0]\n"
             "print(s.address_type, s.ports[0].name, s.ports[0].port, sorted(e.target_ref.name for e in s.endpoints), "
             "s.metadata.owner_references[0].kind)")
          .prints("IPv4 http 8080 ['bulk-0', 'bulk-1', 'bulk-2'] Service\n")}},
    {"a pod not ready is a not-ready address; a terminating pod leaves the endpoints and is terminating in its slice",
     {control("POST /load?plural=pods&namespace={ns}&count=3"),
      kubectl("apply -f -", kService),
      kubectl("patch pod bulk-1 --subresource=status --type=json "
              "-p '[{\"op\":\"replace\",\"path\":\"/status/conditions/1/status\",\"value\":\"False\"}]'"),
      kubectl("get endpoints bulk -o jsonpath={.subsets[0].notReadyAddresses[*].targetRef.name}").prints("bulk-1").within(20),
      kubectl("patch pod bulk-2 --type=merge -p '{\"metadata\":{\"finalizers\":[\"example.com/hold\"]}}'"),
      kubectl("delete pod bulk-2 --wait=false"),
      kubectl("get endpoints bulk -o jsonpath={.subsets[*].addresses[*].targetRef.name}").prints("bulk-0").within(20),
      python("s = client.DiscoveryV1Api().list_namespaced_endpoint_slice(ns, label_selector='kubernetes.io/service-name=bulk').items[0]\n"
             "c = {e.target_ref.name: (e.conditions.ready, e.conditions.terminating) for e in s.endpoints}\nprint(c['bulk-1'], c['bulk-2'])")
          .prints("(False, False) (False, True)\n"),
      kubectl("patch pod bulk-2 --type=merge -p '{\"metadata\":{\"finalizers\":null}}'")}},
};
// In the last case above, bulk-1 gets a False condition and moves to notReadyAddresses, bulk-2 is
// deleted while a finalizer holds it, and bulk-0 alone stays in addresses. The slice then shows
// (False, False) for bulk-1 and (False, True) for bulk-2. The finalizer must be set before the
// delete, or the pod could vanish before its terminating state is read; --wait=false keeps kubectl
// from blocking on it, and the closing patch lets the pod go. The JSON patch picks conditions/1 by
// position, so it relies on the order of conditions in the loaded pods.
CONFORMANCE_TABLE(Versions, kVersions);

}  // namespace conformance_versions_cases
}  // namespace conformance
