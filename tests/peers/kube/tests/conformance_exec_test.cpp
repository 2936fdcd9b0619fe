// exec and attach over the API server's WebSocket channels, as kubectl and the Python
// client speak them: output on its channels, input to its end, exit codes, terminals,
// the container picked, and the refusals.
#include "conformance.hpp"

namespace conformance {
namespace conformance_exec_cases {

// The pod web idles as a target for exec. The pod talk runs cat with its input open, so whatever
// is attached to it comes back as output. The pod pair has two containers, with `a` first and so
// the default. A sleep or cat that is the first process of its container ignores the stop signal,
// so the grace period of 1 second keeps deletion short.
const char* kPods =
    "apiVersion: v1\nkind: Pod\nmetadata: {name: web}\nspec:\n  terminationGracePeriodSeconds: 1\n"
    "  containers:\n  - {name: web, image: \"{image}\", command: [sleep, \"3600\"]}\n---\n"
    "apiVersion: v1\nkind: Pod\nmetadata: {name: talk}\nspec:\n  terminationGracePeriodSeconds: 1\n"
    "  containers:\n  - {name: talk, image: \"{image}\", command: [cat], stdin: true}\n---\n"
    "apiVersion: v1\nkind: Pod\nmetadata: {name: pair}\nspec:\n  terminationGracePeriodSeconds: 1\n"
    "  containers:\n  - {name: a, image: \"{image}\", command: [sleep, \"3600\"]}\n"
    "  - {name: b, image: \"{image}\", command: [sleep, \"3600\"]}\n";

// This must follow the apply of kPods, because kubectl wait fails at once for a pod that does not
// exist. It names the three pods of that manifest, so a pod renamed there has to be renamed here.
Step ready() { return kubectl("wait --for=condition=Ready pod/web pod/talk pod/pair --timeout=60s"); }

// kubectl writes its own remarks, such as the exit code or the defaulted container, to standard
// error, so prints() compares both streams together. wc answers only at the end of its input,
// which makes the count of 3 proof that the end arrived. A terminal has one output stream and
// turns each "\n" into "\r\n", so both lines are read from stdout.
const Case kExec[] = {
    {"exec runs the command and ends with its exit code",
     {kubectl("apply -f -", kPods), ready(),
      kubectl("exec web -- sh -c 'echo out; exit 3'").fails(3).prints("out\ncommand terminated with exit code 3\n"),
      kubectl("exec web -- true").prints("")},
     Docker},
    {"exec passes its input to the process, which sees its end",
     {kubectl("apply -f -", kPods), ready(),
      kubectl("exec -i web -- sh -c 'wc -l'", "one\ntwo\nthree\n").matches("^ *3\n$")},
     Docker},
    {"exec keeps standard output and standard error apart",
     {kubectl("apply -f -", kPods), ready(),
      python(R"(
r = stream(v1.connect_get_namespaced_pod_exec, "web", ns, command=["sh", "-c", "echo out; echo err >&2; exit 2"],
           stderr=True, stdin=False, stdout=True, tty=False, _preload_content=False)
r.run_forever(timeout=30)
print(repr(r.read_stdout()), repr(r.read_stderr()), r.returncode)
)")
          .prints("'out\\n' 'err\\n' 2\n")},
     Docker},
    {"exec with a terminal merges the streams and ends lines as a terminal does",
     {kubectl("apply -f -", kPods), ready(),
      python(R"(
r = stream(v1.connect_get_namespaced_pod_exec, "web", ns, command=["sh", "-c", "echo out; echo err >&2"],
           stderr=True, stdin=False, stdout=True, tty=True, _preload_content=False)
r.run_forever(timeout=30)
print(repr(r.read_stdout()))
)")
          .prints("'out\\r\\nerr\\r\\n'\n")},
     Docker},
    {"exec in a pod of two containers takes the container named, the first by default",
     {kubectl("apply -f -", kPods), ready(),
      kubectl("exec pair -c b -- hostname").prints("pair\n"),
      kubectl("exec pair -- true").prints("Defaulted container \"a\" out of: a, b\n"),
      kubectl("exec pair -c c -- true").fails().contains("container c is not valid for pod pair")},
     Docker},
    {"exec without a command, or into a container that is not running, is refused",
     {kubectl("apply -f -", kPods), ready(),
      python(R"(
try:
    stream(v1.connect_get_namespaced_pod_exec, "web", ns, command=[], stdout=True, stderr=True, stdin=False, tty=False)
except client.ApiException as e:
    print(e.reason)  # the client keeps only the handshake's status
)")
          .prints("Handshake status 400 Bad Request\n"),
      kubectl("get --raw /api/v1/namespaces/{ns}/pods/web/exec?stdout=true").fails().contains(
          "you must specify at least 1 command"),
      kubectl("get --raw /api/v1/namespaces/{ns}/pods/web/exec?command=true").fails().contains(
          "you must specify at least one of stdin, stdout, stderr"),
      control("POST /load?plural=pods&namespace={ns}&count=1"),
      kubectl("exec bulk-0 -- true").fails().contains("container not found (\"app\")")},
     Docker},
    {"attach reaches the container's own process and its input",
     {kubectl("apply -f -", kPods), ready(),
      start("a", kubectl("attach -i talk").with_input("to the main process\n")),
      output("a").contains("to the main process").within(30)},
     Docker},
};
// The refusals are also read with kubectl get --raw because a plain GET returns the server's text,
// which the Python client drops from a failed handshake. There `command=true` names the program
// true and is not a switch. Attach runs in the background under the name "a", and its echoed line
// proves input and output at once.
CONFORMANCE_TABLE(Exec, kExec);

}  // namespace conformance_exec_cases
}  // namespace conformance
