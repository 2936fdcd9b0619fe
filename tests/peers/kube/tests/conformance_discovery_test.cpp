// Discovery as kubectl and the Python client read it: the groups and versions,
// each kind's names, scope and verbs, the server's version, and a custom
// resource's versions once its definition is established.
#include "conformance.hpp"

namespace conformance {
namespace conformance_discovery_cases {

// A definition belongs to the whole cluster, so {ns} in its group keeps it apart from the same
// definition applied for another namespace. Its name has to be the plural, a dot and the group, so
// the two must change together. Both versions are served but just one may be the storage version.
// The open schema accepts any fields.
const char* kGadgets =
    "apiVersion: apiextensions.k8s.io/v1\nkind: CustomResourceDefinition\n"
    "metadata: {name: gadgets.{ns}.tarnowick.app}\n"
    "spec:\n  group: {ns}.tarnowick.app\n  scope: Namespaced\n"
    "  names: {plural: gadgets, singular: gadget, kind: Gadget, shortNames: [gdg]}\n"
    "  versions:\n"
    "  - {name: v1, served: true, storage: true, schema: {openAPIV3Schema: {type: object, x-kubernetes-preserve-unknown-fields: true}}}\n"
    "  - {name: v1beta1, served: true, storage: false, schema: {openAPIV3Schema: {type: object, x-kubernetes-preserve-unknown-fields: true}}}\n";

// The leading newline in "\nv1\n" matters: without it the end of "apps/v1" would match and the
// core group could be missing unnoticed. For autoscaling both versions are listed, yet the
// preferred one is v2. In the row for nodes, "no" is the short name and not a negative. A
// subresource may have a kind from another group than its parent: the scale of a deployment in
// apps is a Scale of autoscaling/v1.
const Case kDiscovery[] = {
    {"the server lists its groups and versions, the core group as v1",
     {kubectl("api-versions")
          .contains("apps/v1\n")
          .contains("autoscaling/v1\nautoscaling/v2\n")
          .contains("discovery.k8s.io/v1\n")
          .contains("events.k8s.io/v1\n")
          .contains("rbac.authorization.k8s.io/v1\n")
          .contains("\nv1\n"),
      python("print(client.CoreApi().get_api_versions().versions)").prints("['v1']\n"),
      python("g = {x.name: x.preferred_version.version for x in client.ApisApi().get_api_versions().groups}\n"
             "print(g['apps'], g['autoscaling'], g['batch'])")
          .prints("v1 v2 v1\n")}},
    {"each kind is listed with its short names, group version, scope and kind",
     {kubectl("api-resources --api-group=apps")
          .matches("NAME +SHORTNAMES +APIVERSION +NAMESPACED +KIND\n")
          .matches("\ndeployments +deploy +apps/v1 +true +Deployment\n")
          .matches("\nstatefulsets +sts +apps/v1 +true +StatefulSet\n"),
      kubectl("api-resources --namespaced=false --api-group=").matches("\nnodes +no +v1 +false +Node\n").lacks("configmaps"),
      kubectl("api-resources -o wide --api-group=").matches("\nnamespaces +ns +v1 +false +Namespace +create,delete,get,list,patch,update,watch *\n")},
     },
    {"subresources are discovered with their own kinds and verbs",
     {python("r = {x.name: x for x in client.AppsV1Api().get_api_resources().resources}\n"
             "s = r['deployments/scale']\nprint(s.kind, s.group, s.version, sorted(s.verbs))")
          .prints("Scale autoscaling v1 ['get', 'patch', 'update']\n"),
      python("r = {x.name: x for x in client.CoreV1Api().get_api_resources().resources}\n"
             "print(r['pods/eviction'].kind, r['pods/eviction'].group, r['pods/log'].verbs, r['pods/exec'].kind)")
          .prints("Eviction policy ['get'] PodExecOptions\n")}},
    {"the server version is 1.32",
     {kubectl("version -o json").contains("\"gitVersion\": \"v1.32.4\""),
      python("v = client.VersionApi().get_code()\nprint(v.major, v.minor, v.git_version)").prints("1 32 v1.32.4\n")}},
    {"a custom resource definition's served versions are discovered once it is established",
     {kubectl("apply -f -", kGadgets),
      kubectl("wait --for condition=established crd/gadgets.{ns}.tarnowick.app --timeout=30s"),
      kubectl("api-resources --api-group={ns}.tarnowick.app").matches("\ngadgets +gdg +{ns}.tarnowick.app/v1 +true +Gadget\n"),
      kubectl("get --raw /apis/{ns}.tarnowick.app").contains("\"groupVersion\":\"{ns}.tarnowick.app/v1beta1\""),
      kubectl("delete crd gadgets.{ns}.tarnowick.app"),
      kubectl("get --raw /apis/{ns}.tarnowick.app").fails().contains("NotFound").within(20)}},
};
// In the last case the wait for the established condition has to come before discovery, as the new
// group is served only from then on. kubectl api-resources shows the preferred version, and v1
// ranks above v1beta1, so the beta version is looked for in the raw group document instead. After
// the delete the group may linger for a moment, hence the 20 seconds for NotFound.
CONFORMANCE_TABLE(Discovery, kDiscovery);

}  // namespace conformance_discovery_cases
}  // namespace conformance
