"""exec (v4 channels), logs and port-forward (v4 WebSocket) of a pod that runs in the private dockerd."""
import os

from kubernetes import client
from kubernetes.stream import portforward, stream

from common import api, fresh_namespace, wait_for

v1 = api()
ns = "py-exec"
fresh_namespace(v1, ns)
image = os.environ["TARNOWICK_TEST_IMAGE"]
pod = client.V1Pod(
    metadata=client.V1ObjectMeta(name="web"),
    spec=client.V1PodSpec(containers=[client.V1Container(
        name="web", image=image,
        command=["sh", "-c", "echo started; exec httpd -f -p 8080 -h /var/www"])]))
v1.create_namespaced_pod(ns, pod)
wait_for("the pod to run", lambda: v1.read_namespaced_pod("web", ns).status.phase == "Running")
wait_for("its first log line", lambda: v1.read_namespaced_pod_log("web", ns) == "started\n")

# Both output streams and the exit code.
resp = stream(v1.connect_get_namespaced_pod_exec, "web", ns,
              command=["sh", "-c", "echo out; echo err >&2; exit 3"],
              stderr=True, stdin=False, stdout=True, tty=False, _preload_content=False)
resp.run_forever(timeout=20)
assert resp.read_stdout() == "out\n"
assert resp.read_stderr() == "err\n"
assert resp.returncode == 3, resp.returncode

# Input reaches the process.
resp = stream(v1.connect_get_namespaced_pod_exec, "web", ns, command=["cat"],
              stderr=True, stdin=True, stdout=True, tty=False, _preload_content=False)
resp.write_stdin("through stdin\n")
out = wait_for("cat's echo", lambda: (resp.update(timeout=1), resp.peek_stdout())[1])
assert out == "through stdin\n", out
resp.close()

# A port of the pod, reached through the API server.
pf = portforward(v1.connect_get_namespaced_pod_portforward, "web", ns, ports="8080")
sock = pf.socket(8080)
sock.setblocking(True)
sock.sendall(b"GET /index.html HTTP/1.0\r\n\r\n")
data = b""
while True:
    piece = sock.recv(4096)
    if not piece:
        break
    data += piece
sock.close()
assert data.startswith(b"HTTP/1.1 200 OK"), data[:100]
assert pf.error(8080) is None, pf.error(8080)

# Nothing listens on this one: the error channel says so.
pf = portforward(v1.connect_get_namespaced_pod_portforward, "web", ns, ports="9999")
sock = pf.socket(9999)
sock.setblocking(True)
sock.recv(1)
err = pf.error(9999)
assert err and "connect: connection refused" in err, err

v1.delete_namespaced_pod("web", ns, grace_period_seconds=1)
wait_for("the pod to go", lambda: not [p for p in v1.list_namespaced_pod(ns).items])
v1.delete_namespace(ns)
print("ok")
