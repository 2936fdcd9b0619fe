// Pods as the kubelet runs them: scheduling, status, restarts with back-off and the
// Events a kubelet counts, a changed image, graceful deletion side by side, and
// what the kubelet keeps over a restart of the server.
#include "conformance.hpp"

namespace conformance {
namespace conformance_pods_cases {

// A pod of one container running `command` (a YAML flow sequence), stopped with `grace` seconds.
std::string pod(const std::string& name, const std::string& command, int grace = 1,
                const std::string& restart = "Always", const std::string& labels = "{}") {
  // The one name serves both pod and container, which later steps rely on: `set image pod/web
  // web=...` names the pod first and the container second. The command and labels are pasted as
  // YAML flow text, so they must arrive already quoted and bracketed. The grace period defaults to
  // 1 second to keep deletions short, and cases that test the waiting itself pass 90.
  return "apiVersion: v1\nkind: Pod\nmetadata: {name: " + name + ", labels: " + labels +
         "}\nspec:\n  restartPolicy: " + restart + "\n  terminationGracePeriodSeconds: " + std::to_string(grace) +
         "\n  containers:\n  - name: " + name + "\n    image: \"{image}\"\n    command: " + command + "\n";
}

// A shell that ignores the stop signal: the engine waits out the whole grace period.
const char* kStubborn = "[sh, -c, \"trap '' TERM; while true; do sleep 1; done\"]";
// An hour outlasts the waits in these cases, so the container does not end by itself. As the first
// process in its container sleep has no handler for the stop signal and ignores it, so stopping
// takes the whole grace period, 1 second by default in pod(). It also writes nothing, which is why
// the previous log in the image case is expected to be empty.
const char* kSleeps = "[sleep, \"3600\"]";

// The replicas run kStubborn, so an old pod stays in the terminating state for the full `grace`
// seconds. The rollout case depends on that to find the old pods still present when it counts
// them.
std::string deployment(int replicas, int grace) {
  // The label app: many appears in the selector and in the template, and the API server refuses a
  // deployment in which they differ. The rollout case selects its pods by the same label. There is
  // no readiness probe, so a pod counts as ready once its container runs, and the rollout can
  // finish while old pods are still stopping.
  return "apiVersion: apps/v1\nkind: Deployment\nmetadata: {name: many}\nspec:\n  replicas: " +
         std::to_string(replicas) +
         "\n  selector: {matchLabels: {app: many}}\n  template:\n    metadata: {labels: {app: many}}\n    spec:\n"
         "      terminationGracePeriodSeconds: " +
         std::to_string(grace) + "\n      containers:\n      - name: many\n        image: \"{image}\"\n        command: " +
         kStubborn + "\n";
}

// keep_as() stores a step's output under a name that later steps use in braces, as with {node}, so
// those steps cannot be moved ahead of it. In the crash loop the delay doubles from 10 to 20
// seconds at the second back-off. With a restart count of 2 there were three starts, so the events
// must count 2 for BackOff and 3 for Started and Created. The script keys events by reason, which
// works because repeats raise the count of one event.
const Case kPods[] = {
    {"a pod is scheduled to a node and its host name is the pod's name",
     {kubectl("apply -f -", pod("web", kSleeps)),
      kubectl("wait --for=condition=Ready pod/web --timeout=60s"),
      kubectl("get pod web -o jsonpath={.spec.nodeName}").matches("^twk-stand-agent-[01]$").keep_as("node"),
      kubectl("get events --field-selector reason=Scheduled -o jsonpath={.items[*].message}")
          .prints("Successfully assigned {ns}/web to {node}"),
      kubectl("exec web -- hostname").prints("web\n")},
     Docker},
    {"a pod's host IP is its node's internal address",
     {kubectl("apply -f -", pod("web", kSleeps)),
      kubectl("wait --for=condition=Ready pod/web --timeout=60s"),
      kubectl("get pod web -o jsonpath={.spec.nodeName}").keep_as("node"),
      kubectl("get node {node} -o 'jsonpath={.status.addresses[?(@.type==\"InternalIP\")].address}'").keep_as("address"),
      kubectl("get pod web -o jsonpath={.status.hostIP}/{.status.hostIPs[0].ip}").prints("{address}/{address}"),
      kubectl("get pod web -o jsonpath={.status.podIP}").matches("^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")},
     Docker},
    {"a container that ends is restarted by policy and the pod's phase follows",
     {kubectl("apply -f -", pod("done", "[sh, -c, \"exit 0\"]", 1, "Never")),
      kubectl("apply -f -", pod("broke", "[sh, -c, \"exit 3\"]", 1, "Never")),
      kubectl("apply -f -", pod("again", "[sh, -c, \"exit 3\"]", 1, "OnFailure")),
      kubectl("get pod done -o jsonpath={.status.phase}/{.status.containerStatuses[0].state.terminated.reason}")
          .prints("Succeeded/Completed").within(60),
      kubectl("get pod broke -o jsonpath={.status.phase}/{.status.containerStatuses[0].state.terminated.exitCode}")
          .prints("Failed/3").within(60),
      // Read in one object: a restart is never counted without the instance that ended.
      python(R"(
def restarted():
    s = v1.read_namespaced_pod("again", ns).status.container_statuses
    return s and s[0].restart_count >= 1 and s[0]
s = wait_for("a restart", restarted, 60)
print(s.last_state.terminated and s.last_state.terminated.exit_code)
)")
          .prints("3\n")},
     Docker},
    {"a crash loop backs off and each back-off is one BackOff event, each start one Started event",
     {kubectl("apply -f -", pod("crash", "[sh, -c, \"exit 1\"]")),
      python(R"(
def backing_off():
    s = v1.read_namespaced_pod("crash", ns).status.container_statuses
    return s and s[0].restart_count >= 2 and s[0].state.waiting and s[0].state.waiting.reason == "CrashLoopBackOff" and s[0]
s = wait_for("the second back-off", backing_off, 90)
print(s.state.waiting.message.split(" restarting")[0])
events = {e.reason: e.count for e in v1.list_namespaced_event(ns).items}
print(events["BackOff"] == s.restart_count, events["Started"] == s.restart_count + 1, events["Created"] == events["Started"])
)")
          .prints("back-off 20s\nTrue True True\n")},
     Docker},
    {"an image the node lacks waits as ErrImagePull, then ImagePullBackOff",
     {kubectl("apply -f -",
              "apiVersion: v1\nkind: Pod\nmetadata: {name: nowhere}\nspec:\n  containers:\n"
              "  - {name: nowhere, image: tarnowick.invalid/none:1}\n"),
      kubectl("get pod nowhere -o jsonpath={.status.phase}/{.status.containerStatuses[0].state.waiting.reason}")
          .matches("^Pending/(ErrImagePull|ImagePullBackOff)$")
          .within(60),
      kubectl("get events --field-selector reason=Failed -o jsonpath={.items[0].message}")
          .contains("Failed to pull image \"tarnowick.invalid/none:1\"")},
     Docker},
    {"a container the engine refuses to make waits as CreateContainerError with the engine's words",
     {kubectl("apply -f -",
              "apiVersion: v1\nkind: Pod\nmetadata: {name: odd}\nspec:\n  containers:\n"
              "  - {name: odd, image: \"{image}\", command: [sleep, \"3600\"], workingDir: relative}\n"),
      kubectl("get pod odd -o jsonpath={.status.containerStatuses[0].state.waiting.reason}")
          .prints("CreateContainerError")
          .within(60),
      kubectl("get pod odd -o jsonpath={.status.containerStatuses[0].state.waiting.message}").contains("relative"),
      kubectl("get events --field-selector reason=Failed -o jsonpath={.items[0].message}")
          .matches("^Error: .*relative")},
     Docker},
    {"a new image for a running pod restarts that container with it",
     {kubectl("apply -f -", pod("web", kSleeps)),
      kubectl("wait --for=condition=Ready pod/web --timeout=60s"),
      kubectl("get pod web -o jsonpath={.status.containerStatuses[0].containerID}").keep_as("before"),
      kubectl("set image pod/web web=alpine:latest").prints("pod/web image updated\n"),
      kubectl("get pod web -o jsonpath={.status.containerStatuses[0].restartCount}/{.status.containerStatuses[0].image}/"
              "{.status.containerStatuses[0].ready}")
          .prints("1/alpine:latest/true")
          .within(60),
      kubectl("get pod web -o jsonpath={.status.containerStatuses[0].containerID}").lacks("{before}"),
      kubectl("get events --field-selector reason=Killing -o jsonpath={.items[*].message}")
          .prints("Container web definition changed, will be restarted"),
      kubectl("logs web --previous").prints("")},
     Docker},
    {"a pod's grace period holds back no other pod",
     {kubectl("apply -f -", pod("slow", kStubborn, 90)),
      kubectl("wait --for=condition=Ready pod/slow --timeout=60s"),
      kubectl("delete pod slow --wait=false").prints("pod \"slow\" deleted\n"),
      kubectl("get events --field-selector reason=Killing -o jsonpath={.items[*].message}")
          .prints("Stopping container slow")
          .within(30),
      kubectl("apply -f -", pod("quick", kSleeps)),
      kubectl("wait --for=condition=Ready pod/quick --timeout=60s"),
      // Still stopping: the new pod did not wait for it.
      kubectl("get pod slow -o jsonpath={.metadata.deletionGracePeriodSeconds}").prints("90")},
     Docker},
    {"a rollout restart stops every old replica at once",
     {kubectl("apply -f -", deployment(5, 90)),
      kubectl("rollout status deploy/many --timeout=90s"),
      kubectl("rollout restart deploy/many").prints("deployment.apps/many restarted\n"),
      // Every old pod is told to stop while all five are still there: none waits for another's grace period.
      python(R"(
wait_for("five stops", lambda: len(v1.list_namespaced_event(ns, field_selector="reason=Killing").items) == 5, 60)
pods = v1.list_namespaced_pod(ns, label_selector="app=many").items
print(sum(1 for p in pods if p.metadata.deletion_timestamp))
)")
          .prints("5\n"),
      kubectl("rollout status deploy/many --timeout=90s").contains("successfully rolled out")},
     Docker},
    {"a deleted pod stays until its containers stopped, and none is left in the engine",
     {kubectl("apply -f -", pod("web", kSleeps)),
      kubectl("wait --for=condition=Ready pod/web --timeout=60s"),
      kubectl("get pod web -o jsonpath={.metadata.uid}").keep_as("uid"),
      docker("ps -q --filter label=io.kubernetes.pod.uid={uid}").matches("^[0-9a-f]+\n$"),
      kubectl("delete pod web").prints("pod \"web\" deleted\n"),
      kubectl("get pod web").fails().prints("Error from server (NotFound): pods \"web\" not found\n"),
      docker("ps -aq --filter label=io.kubernetes.pod.uid={uid}").prints("")},
     Docker},
};
// The rollout case rests on its times: five Killing events must appear within 60 seconds, less
// than the 90 seconds one pod takes to stop, so stopping them in turn could not pass. All five
// pods then still exist with a deletion timestamp. In the last case kubectl delete waits until the
// pod is gone, so the checks after it need no retry. Containers are found by pod uid because a pod
// name can occur in several namespaces, and `-a` includes stopped ones.
CONFORMANCE_TABLE(Pods, kPods);

// The server stopped and started again: the kubelet takes back the pods it ran.
const Case kRestart[] = {
    {"after a restart of the server the kubelet still runs, reports and stops its pods",
     {kubectl("apply -f -", pod("web", "[sh, -c, \"echo started; exec sleep 3600\"]")),
      kubectl("wait --for=condition=Ready pod/web --timeout=60s"),
      kubectl("get pod web -o jsonpath={.metadata.uid}").keep_as("uid"),
      docker("ps -q --filter label=io.kubernetes.pod.uid={uid}").keep_as("container"),
      restart_server(),
      kubectl("logs web").prints("started\n"),
      kubectl("exec web -- echo inside").prints("inside\n"),
      // The kubelet sees its container end and starts it again: the status is not frozen.
      docker("kill {container}"),
      kubectl("get pod web -o jsonpath={.status.containerStatuses[0].restartCount}").prints("1").within(60),
      kubectl("logs web --previous").prints("started\n"),
      kubectl("delete pod web").prints("pod \"web\" deleted\n"),
      docker("ps -aq --filter label=io.kubernetes.pod.uid={uid}").prints("")},
     Docker},
    // A kubelet runs on while its API server is away: a ready pod stays ready, its probe's
    // failures counted on from where they were, not from a container never probed.
    {"a ready pod stays ready over a restart of the server while its probe has failures to spare",
     {kubectl("apply -f -",
              "apiVersion: v1\nkind: Pod\nmetadata: {name: web}\nspec:\n  terminationGracePeriodSeconds: 1\n"
              "  containers:\n  - name: web\n    image: \"{image}\"\n"
              "    command: [sh, -c, \"touch /tmp/ready; exec sleep 3600\"]\n"
              "    readinessProbe: {exec: {command: [test, -f, /tmp/ready]}, periodSeconds: 1, failureThreshold: 1000}\n"),
      kubectl("wait --for=condition=Ready pod/web --timeout=60s"),
      kubectl("exec web -- rm /tmp/ready"),
      restart_server(),
      python(R"(
rv = v1.read_namespaced_pod("web", ns).metadata.resource_version
seen = []
for e in watch.Watch().stream(v1.list_namespaced_pod, ns, resource_version=rv, timeout_seconds=6):
    seen += [c.status for c in e["object"].status.conditions or [] if c.type == "Ready"]
print("turned unready" if "False" in seen else "stayed ready", v1.read_namespaced_pod("web", ns).status.container_statuses[0].ready)
)")
          .prints("stayed ready True\n"),
      kubectl("delete pod web").prints("pod \"web\" deleted\n")},
     Docker},
};
// In the first case the container id is kept before the restart, and killing that same container
// must raise the restart count to 1, which shows the kubelet took it over instead of making a new
// one. In the second the probe's file is removed before the restart, so probes fail from then on.
// At one probe a second, 1000 allowed failures last over 16 minutes, far beyond the 6 second
// watch. Reading the status after the watch also catches a change from before it began, provided
// it has lasted.
CONFORMANCE_TABLE(KubeletRestartAlone, kRestart);

}  // namespace conformance_pods_cases
}  // namespace conformance
