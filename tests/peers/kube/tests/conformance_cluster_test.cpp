// Objects and behaviour a real cluster has around its namespaces and nodes:
// namespaces that stay Terminating until emptied, eviction under disruption
// budgets, node leases, the built-in roles; cordoned nodes (alone: it moves
// every other test's pods).
#include "conformance.hpp"

namespace conformance {
namespace conformance_cluster_cases {

// The finalizer keeps this ConfigMap in place after its deletion is asked for, and so keeps the
// namespace Terminating long enough to be looked at. It goes only when the case patches
// `finalizers` to null. The namespace written here must agree with the -n of the apply step, since
// kubectl refuses a mismatch, and the finalizer's name appears again in the expected condition
// message, which counts this one object as "1 resource instances".
const char* kHeld =
    "apiVersion: v1\nkind: ConfigMap\nmetadata: {name: held, namespace: {ns}-child, finalizers: [example.com/hold]}\n";

// Set against the two pods the case loads: with 2 healthy and minAvailable 2, the evictions
// allowed are 2 - 2 = 0, so the first one is refused. Loading a third pod would leave room for one
// and let it through. The selector has to match the labels of the loaded bulk pods, and the name
// keep-two is part of the expected message.
const char* kBudget =
    "apiVersion: policy/v1\nkind: PodDisruptionBudget\nmetadata: {name: keep-two}\nspec:\n  minAvailable: 2\n"
    "  selector: {matchLabels: {app: bulk}}\n";

// Returns Python source for a python() step. The pod's name goes in twice, once for the request
// path and once for the Eviction's own metadata, and both must name the same pod; it is put
// between single quotes unescaped. Success prints "evicted". A refusal prints the status, reason
// and message, then one line for each cause: the budget's 429 gives two lines, while an answer
// without causes gives one, thanks to the empty default of get. The first piece is made a
// std::string because two C string pointers cannot be added.
std::string evict(const char* pod) {
  return std::string("try:\n  v1.create_namespaced_pod_eviction('") + pod + "', ns, client.V1Eviction(metadata="
         "client.V1ObjectMeta(name='" + pod + "', namespace=ns)))\n  print('evicted')\n"
         "except client.ApiException as e:\n  b = json.loads(e.body)\n  print(e.status, b['reason'], b['message'])\n"
         "  for c in b['details'].get('causes', []):\n    print(c['message'])\n";
}

// `--wait=false` lets kubectl return while the namespace is still Terminating; otherwise it would
// wait for an end that the finalizer holds off. The refused create has to come before the patch
// that releases the ConfigMap, while the namespace still exists. within() is on the steps whose
// result is reached some time after the command that caused it. For the lease, the first renewTime
// is kept and later reads must stop containing it, which shows a renewal without knowing the
// interval. The same pod, bulk-0, is refused and then evicted once the budget is deleted, so the
// budget alone explains the refusal.
const Case kCluster[] = {
    {"a deleted namespace is Terminating until its content and finalizers are gone",
     {kubectl("apply -f -", "apiVersion: v1\nkind: Namespace\nmetadata: {name: {ns}-child}\n"),
      kubectl("apply -n {ns}-child -f -", kHeld),
      kubectl("delete namespace {ns}-child --wait=false").contains("namespace \"{ns}-child\" deleted\n"),
      kubectl("get namespace {ns}-child").matches("\n{ns}-child +Terminating +"),
      kubectl("get namespace {ns}-child -o 'jsonpath={.status.conditions[?(@.type==\"NamespaceFinalizersRemaining\")].message}'")
          .prints("Some content in the namespace has finalizers remaining: example.com/hold in 1 resource instances")
          .within(20),
      kubectl("create -n {ns}-child -f -", "apiVersion: v1\nkind: ConfigMap\nmetadata: {name: more}\n")
          .fails()
          .contains("is forbidden: unable to create new content in namespace {ns}-child because it is being terminated"),
      kubectl("patch configmap held -n {ns}-child --type=merge -p '{\"metadata\":{\"finalizers\":null}}'"),
      kubectl("get namespace {ns}-child").fails().contains("NotFound").within(30)}},
    {"an eviction deletes a pod unless a disruption budget would be broken",
     {control("POST /load?plural=pods&namespace={ns}&count=2"),
      kubectl("apply -f -", kBudget),
      python(evict("bulk-0"))
          .prints("429 TooManyRequests Cannot evict pod as it would violate the pod's disruption budget.\n"
                  "The disruption budget keep-two needs 2 healthy pods and has 2 currently\n"),
      kubectl("delete pdb keep-two"),
      python(evict("bulk-0")).prints("evicted\n"),
      kubectl("get pods -o name").prints("pod/bulk-1\n").within(20),
      python(evict("nobody")).contains("404 NotFound pods \"nobody\" not found")}},
    {"each node renews its lease in kube-node-lease",
     {kubectl("get lease twk-stand-agent-0 -n kube-node-lease -o jsonpath={.spec.holderIdentity}/{.spec.leaseDurationSeconds}")
          .prints("twk-stand-agent-0/40"),
      kubectl("get lease twk-stand-agent-0 -n kube-node-lease -o jsonpath={.spec.renewTime}").keep_as("renewed"),
      kubectl("get lease twk-stand-agent-0 -n kube-node-lease -o jsonpath={.spec.renewTime}").lacks("{renewed}").within(30),
      kubectl("get lease twk-stand-agent-0 -n kube-node-lease -o jsonpath={.metadata.ownerReferences[0].kind}").prints("Node")}},
    {"the built-in cluster roles and bindings are RBAC objects, the aggregated ones gathered",
     {kubectl("get clusterrole cluster-admin -o jsonpath={.rules[0].verbs}").prints("[\"*\"]"),
      kubectl("get clusterrolebinding cluster-admin -o jsonpath={.subjects[0].kind}/{.subjects[0].name}").prints("Group/system:masters"),
      kubectl("get clusterrole view -o jsonpath={.rules[*].resources}").contains("configmaps").lacks("secrets"),
      kubectl("get clusterrole edit -o jsonpath={.rules[*].resources}").contains("secrets").contains("deployments"),
      kubectl("get clusterrole admin -o jsonpath={.rules[*].resources}").contains("rolebindings").contains("pods/exec"),
      python("print(sorted(r.metadata.name for r in rbac.list_cluster_role().items if r.metadata.name in "
             "('admin', 'edit', 'view', 'cluster-admin', 'system:basic-user')))")
          .prints("['admin', 'cluster-admin', 'edit', 'system:basic-user', 'view']\n")}},
};
// These cases write only to {ns} and {ns}-child, and merely read the nodes' leases and the
// built-in roles. A case that changes something the whole cluster shares, such as a node, belongs
// in the table below instead.
CONFORMANCE_TABLE(Cluster, kCluster);

// The taint is awaited before the pods are created, so that they meet a node already closed to
// them. Two pods are used because a single one could land on twk-stand-agent-1 by chance; the
// expected output also takes that node to be the only other one open to them. Their image cannot
// be pulled, which does not matter: nodeName is set when a pod is scheduled, before any pull. The
// closing steps uncordon the node and wait until its taints are empty, leaving it open to whatever
// runs next, so they must stay last.
const Case kCordon[] = {
    {"a cordoned node takes no new pods and says SchedulingDisabled",
     {kubectl("cordon twk-stand-agent-0").prints("node/twk-stand-agent-0 cordoned\n"),
      kubectl("get node twk-stand-agent-0").matches("\ntwk-stand-agent-0 +Ready,SchedulingDisabled +"),
      kubectl("get node twk-stand-agent-0 -o jsonpath={.spec.taints[*].key}").prints("node.kubernetes.io/unschedulable").within(20),
      kubectl("apply -f -", "apiVersion: v1\nkind: Pod\nmetadata: {name: a}\nspec: {containers: [{name: c, image: tarnowick.invalid/c:1}]}\n"
                            "---\napiVersion: v1\nkind: Pod\nmetadata: {name: b}\nspec: {containers: [{name: c, image: tarnowick.invalid/c:1}]}\n"),
      kubectl("get pods -o jsonpath={.items[*].spec.nodeName}").prints("twk-stand-agent-1 twk-stand-agent-1").within(30),
      kubectl("uncordon twk-stand-agent-0").prints("node/twk-stand-agent-0 uncordoned\n"),
      kubectl("get node twk-stand-agent-0 -o jsonpath={.spec.taints}").prints("").within(20)}},
};
// Kept apart from the Cluster table because the cordon acts on the node itself and not inside
// {ns}: while it lasts, new pods from any namespace that do not tolerate the unschedulable taint
// stay off twk-stand-agent-0.
CONFORMANCE_TABLE(ClusterAlone, kCordon);

}  // namespace conformance_cluster_cases
}  // namespace conformance
