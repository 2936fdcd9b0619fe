// The pod terminal and pod logs pages on the real window against the stand-in API server, whose
// kubelet runs the pod on the private dockerd (scripts/peers: PEERS="docker kube"); kubectl 1.32
// reads the same pod.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { click, until } from "./engine-window.mjs";
import { importStandIn, kubeconfig, kubectlSync, startKubeWindow } from "./kube-window.mjs";
import { withScreenshot } from "./webdriver.mjs";

const image = process.env.TARNOWICK_TEST_IMAGE ?? "tarnowick-test:latest";
const skip = kubeconfig && process.env.TARNOWICK_TEST_DOCKER_SOCK ? false : "needs the stand-in API server and the docker peer (PEERS=\"docker kube\")";
const ns = `e2e-podio-${process.pid}`;

const kubectl = kubectlSync;

let session;
before(async () => {
  if (skip) return;
  kubectl(["apply"], JSON.stringify({ apiVersion: "v1", kind: "Namespace", metadata: { name: ns } }));
  const container = (name) => ({ name, image, command: ["sh", "-c", `echo hello-${name}; echo second-${name}; sleep 3600`] });
  kubectl(
    ["apply"],
    JSON.stringify({
      apiVersion: "v1",
      kind: "Pod",
      metadata: { name: "web-0", namespace: ns },
      spec: { containers: [container("app"), container("sidecar")], terminationGracePeriodSeconds: 1 },
    }),
  );
  kubectl(["wait", "-n", ns, "--for=condition=Ready", "pod/web-0", "--timeout=180s"]);
  ({ session } = await startKubeWindow());
  await importStandIn(session);
});
after(async () => {
  await session?.close();
  if (!skip) {
    try {
      kubectl(["delete", "namespace", ns, "--wait=false"]);
    } catch {
      // already gone
    }
  }
});
const current = () => session;
const bodyText = () => session.execute("return document.body.innerText");
const link = (route, container) =>
  `${route}?${new URLSearchParams({ pod: "web-0", namespace: ns, containers: "app,sidecar", container }).toString()}`;

const screen = () => session.execute(`return document.querySelector(".xterm-rows")?.innerText ?? ""`);
const widgetSize = () => session.execute(`return document.querySelector("[data-terminal-size]")?.getAttribute("data-terminal-size")`);
async function command(line, expect) {
  await session.type(".xterm-helper-textarea", `${line}\n`);
  return until(async () => (await screen()).match(expect), `${line} to print ${expect}`);
}
let asked = 0;
async function sttySize() {
  const mark = `size${++asked}`;
  const [, rows, cols] = await command(`echo ${mark}-$(stty size)-end`, new RegExp(`${mark}-(\\d+) (\\d+)-end`));
  return `${rows} ${cols}`;
}

test("a pod shell answers, knows the widget's size after a resize and a collapsed sidebar, and gets ü as 195 188", { skip }, withScreenshot(current, "k8s-pod-terminal", async () => {
  await session.navigate(link("/k8s/terminal", "app"));
  // What is typed before the page has a session is dropped: wait for the shell's prompt.
  await until(async () => (await screen()).includes("/ #"), "the shell's prompt");
  await command("echo $((6*7))", /^42\s*$/m);
  const size = await until(widgetSize, "the widget's size");
  assert.equal(await sttySize(), size);
  await session.request("POST", `/session/${session.id}/window/rect`, { width: 900, height: 600 });
  const resized = await until(async () => ((await widgetSize()) !== size ? widgetSize() : null), "the widget to refit");
  assert.equal(await sttySize(), resized);
  // The window keeps its size; only the box grows when the sidebar collapses.
  await click(session, "//button[@aria-label='Toggle Sidebar']");
  const collapsed = await until(async () => ((await widgetSize()) !== resized ? widgetSize() : null), "the widget to refit to the wider box");
  assert.equal(await sttySize(), collapsed);
  await click(session, "//button[@aria-label='Toggle Sidebar']");
  await command("echo ü | od -An -tu1", /195\s+188\s+10/);
}));

test("the logs page shows the container's lines as kubectl does, and another container's after a switch", { skip }, withScreenshot(current, "k8s-pod-logs", async () => {
  await session.navigate(link("/k8s/log", "sidecar"));
  const theirs = kubectl(["logs", "-n", ns, "web-0", "-c", "sidecar"]).trim().split("\n");
  assert.deepEqual(theirs, ["hello-sidecar", "second-sidecar"]);
  await until(async () => {
    const text = await bodyText();
    return theirs.every((line) => text.includes(line));
  }, "the sidecar's lines");
  await click(session, "//button[@role='combobox' and @aria-label='Container']");
  await click(session, "//*[@role='option' and normalize-space()='app']");
  await until(async () => (await bodyText()).includes("hello-app"), "the app's lines");
  assert.ok(!(await bodyText()).includes("hello-sidecar"), "the sidecar's lines are gone with its stream");
}));

async function faultOnce(fault) {
  const control = process.env.TARNOWICK_TEST_KUBE_CONTROL;
  const answer = await fetch(`${control}/faults`, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(fault) });
  assert.ok(answer.ok, `the fault was refused: ${answer.status}`);
}

test("a Pending pod is said in yellow, an exec the server refuses with 404 in red", { skip }, withScreenshot(current, "k8s-pod-terminal-refused", async () => {
  kubectl(
    ["apply"],
    JSON.stringify({ apiVersion: "v1", kind: "Pod", metadata: { name: "pending", namespace: ns }, spec: { containers: [{ name: "app", image: "no-such-image:1" }] } }),
  );
  await session.navigate(`/k8s/terminal?${new URLSearchParams({ pod: "pending", namespace: ns }).toString()}`);
  // The widget wraps long lines: its rows are read as one text.
  const flat = async () => (await screen()).replace(/\n/g, "");
  await until(async () => (await flat()).includes(`Terminal is only available for running pods. Pod ${ns}/pending is Pending.`), "the yellow message");
  const colour = () => session.execute(`return [...document.querySelectorAll(".xterm-rows span")].find((s) => s.textContent.includes("Terminal is only"))?.style.color ?? null`);
  assert.equal(await colour(), "rgb(255, 204, 0)");

  await faultOnce({ path: `/api/v1/namespaces/${ns}/pods/web-0/exec`, status: 404, count: 1 });
  // The page keeps the container it shows ("app") while the new pod has one of that name.
  await session.navigate(link("/k8s/terminal", "sidecar"));
  const text = await until(async () => (await flat()).match(/Failed to open terminal: Kubernetes exec over WebSocket is unavailable for \S+\/web-0 \(app\)/), "the red message");
  assert.ok(text[0].includes(ns), text[0]);
  const red = await session.execute(`return [...document.querySelectorAll(".xterm-rows span")].find((s) => s.textContent.includes("Failed to open"))?.style.color ?? null`);
  assert.equal(red, "rgb(242, 94, 97)");
}));
