// Pod logs as kubectl and the Python client read them: whole, followed, tailed, limited,
// of the container before the last restart, and refused with the server's texts.
#include "conformance.hpp"

namespace conformance {
namespace conformance_logs_cases {

// The shell replaces itself with sleep after three lines, so the container stays up and its log
// stays fixed at 14 bytes. A limit of 6 bytes therefore cuts inside the second line: "one\n" takes
// 4 and "tw" the other 2.
const char* kLoop =
    "apiVersion: v1\nkind: Pod\nmetadata: {name: talk}\nspec:\n  terminationGracePeriodSeconds: 1\n"
    "  containers:\n  - name: talk\n    image: {image}\n"
    "    command: [sh, -c, \"echo one; echo two; echo three; exec sleep 3600\"]\n";

// The containers write different words, so the text itself shows whose log was returned.
const char* kTwo =
    "apiVersion: v1\nkind: Pod\nmetadata: {name: pair}\nspec:\n  terminationGracePeriodSeconds: 1\n"
    "  containers:\n  - {name: a, image: \"{image}\", command: [sh, -c, \"echo from-a; exec sleep 3600\"]}\n"
    "  - {name: b, image: \"{image}\", command: [sh, -c, \"echo from-b; exec sleep 3600\"]}\n";

// With no restartPolicy given the default Always applies, so the exit with code 3 leads to a
// restart. One line per run means the previous log is exactly "run".
const char* kCrash =
    "apiVersion: v1\nkind: Pod\nmetadata: {name: crash}\nspec:\n  terminationGracePeriodSeconds: 1\n"
    "  containers:\n  - name: crash\n    image: {image}\n    command: [sh, -c, \"echo run; exit 3\"]\n";

// The loaded pods have no container output behind them, so their logs are empty, and the read that
// follows checks that the server still answers. For the pod pair kubectl picks the first container
// by itself, while the bare API call gets a 400. The follow case needs restartPolicy Never: the
// log ends with the container, and so does `logs -f`.
const Case kLogs[] = {
    {"the log of a pod the kubelet did not start is empty and the server goes on serving",
     {control("POST /load?plural=pods&namespace={ns}&count=2"),
      kubectl("logs bulk-0").prints(""),
      kubectl("logs bulk-1 --tail=5").prints(""),
      kubectl("get pod bulk-1 -o name").prints("pod/bulk-1\n")}},
    {"a log is the container's output, tailed and limited as asked",
     {kubectl("apply -f -", kLoop),
      kubectl("logs talk").prints("one\ntwo\nthree\n").within(60),
      kubectl("logs talk --tail=1").prints("three\n"),
      kubectl("logs talk --limit-bytes=6").prints("one\ntw"),
      kubectl("logs talk --timestamps").matches("^20[0-9-]+T[0-9:.]+Z one\n")},
     Docker},
    {"a pod of two containers needs the container named",
     {kubectl("apply -f -", kTwo),
      kubectl("wait --for=condition=Ready pod/pair --timeout=60s"),
      kubectl("logs pair").prints("Defaulted container \"a\" out of: a, b\nfrom-a\n"),
      python("try:\n  v1.read_namespaced_pod_log('pair', ns)\nexcept client.ApiException as e:\n  print(e.status, e.body)")
          .contains("400 ")
          .contains("a container name must be specified for pod pair, choose one of: [a b]"),
      kubectl("logs pair -c b").prints("from-b\n"),
      kubectl("logs pair -c c").fails().contains("container c is not valid for pod pair"),
      python("print(v1.read_namespaced_pod_log('pair', ns, container='a'), end='')").prints("from-a\n")},
     Docker},
    {"the previous container's log is there after a restart and refused before",
     {kubectl("apply -f -", kCrash),
      kubectl("get pod crash -o jsonpath={.status.containerStatuses[0].restartCount}").matches("^[1-9]").within(60),
      kubectl("logs crash --previous").prints("run\n"),
      control("POST /load?plural=pods&namespace={ns}&count=1"),
      kubectl("logs bulk-0 --previous").fails().contains(
          "previous terminated container \"app\" in pod \"bulk-0\" not found")},
     Docker},
    {"a followed log goes on with what the container writes later",
     {kubectl("apply -f -",
              "apiVersion: v1\nkind: Pod\nmetadata: {name: later}\nspec:\n  restartPolicy: Never\n"
              "  containers:\n  - name: later\n    image: {image}\n"
              "    command: [sh, -c, \"echo first; sleep 2; echo second\"]\n"),
      kubectl("get pod later -o jsonpath={.status.phase}").matches("Running|Succeeded").within(60),
      kubectl("logs -f later").prints("first\nsecond\n")},
     Docker},
    {"the log of a container still waiting for its image is refused with the reason",
     {kubectl("apply -f -", "apiVersion: v1\nkind: Pod\nmetadata: {name: nowhere}\nspec:\n  containers:\n"
                             "  - {name: nowhere, image: tarnowick.invalid/none:1}\n"),
      kubectl("logs nowhere").fails().contains(
          "container \"nowhere\" in pod \"nowhere\" is waiting to start: image can't be pulled").within(60)},
     Docker},
};
// The crash case waits for a restart count of at least 1 before it asks for the previous log, as
// there is none until then. The image under the reserved .invalid domain cannot be resolved, so
// its pull is sure to fail, but the refusal gives that reason only after the first attempt, hence
// the 60 seconds.
CONFORMANCE_TABLE(Logs, kLogs);

}  // namespace conformance_logs_cases
}  // namespace conformance
