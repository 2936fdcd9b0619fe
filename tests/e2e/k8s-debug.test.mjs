// Debug sessions on the real window against the stand-in API server, whose kubelet runs pods as
// containers of the private dockerd (scripts/peers with docker and kube); busybox httpd on port
// 9229 stands in for the debugger. The pod is picked among 50,000 others by typing its name; a
// Node.js session forwards 9229 (curl reaches httpd through its local port); a second one for
// the same pod gets another local port, carried by its launch.json; the two Copy buttons put
// their texts on the system clipboard; `kubectl delete pod` ends both sessions on the page, and
// their forwards with them.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import net from "node:net";
import { after, before, test } from "node:test";
import { click, typeInto, until, X } from "./engine-window.mjs";
import { makeProfile, Session, withScreenshot } from "./webdriver.mjs";

const kubeconfig = process.env.TARNOWICK_TEST_KUBECONFIG;
const control = process.env.TARNOWICK_TEST_KUBE_CONTROL;
const context = process.env.TARNOWICK_TEST_KUBE_CONTEXT ?? "twk-stand";
const image = process.env.TARNOWICK_TEST_IMAGE ?? "tarnowick-test:latest";
const skip = kubeconfig && control && process.env.TARNOWICK_TEST_DOCKER_HOST ? false : "needs the docker and kube peers (scripts/peers/start, source DIR/env)";
const ns = `e2e-debug-${process.pid}`;
const BULK = 50000;

let session;
const current = () => session;
const kubectl = (...args) => execFileSync("kubectl", ["--kubeconfig", kubeconfig, "-n", ns, ...args], { encoding: "utf8" });
const curl = (port) => spawnSync("curl", ["-sS", "--max-time", "30", `http://127.0.0.1:${port}/`], { encoding: "utf8" });
const tcpPortFree = (port) =>
  new Promise((resolve) => {
    const s = net.createServer();
    s.once("error", () => resolve(false));
    s.listen(port, "127.0.0.1", () => s.close(() => resolve(true)));
  });
// The text on the display's clipboard, as another program there reads it.
const clipboard = () =>
  spawnSync(
    "/usr/bin/python3",
    ["-c", "import gi, sys\ngi.require_version('Gtk', '3.0')\nfrom gi.repository import Gtk, Gdk\nsys.stdout.write(Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text() or '')"],
    { encoding: "utf8" },
  ).stdout;

// The editor's attach configuration for web-0 in this namespace on `port`.
const attachConfig = (port) =>
  [
    "{",
    '  "configurations": [',
    "    {",
    '      "localRoot": "${workspaceFolder}",',
    `      "name": "K8s Debug: web-0 (${ns})",`,
    `      "port": ${port},`,
    '      "remoteRoot": "/app",',
    '      "request": "attach",',
    '      "type": "node"',
    "    }",
    "  ],",
    '  "version": "0.2.0"',
    "}",
  ].join("\n");

before(async () => {
  if (skip) return;
  execFileSync("kubectl", ["--kubeconfig", kubeconfig, "create", "namespace", ns]);
  const pod = {
    apiVersion: "v1",
    kind: "Pod",
    metadata: { name: "web-0", namespace: ns },
    spec: {
      terminationGracePeriodSeconds: 1,
      containers: [
        {
          name: "app",
          image,
          command: ["httpd", "-f", "-p", "9229", "-h", "/var/www"],
          ports: [{ name: "inspector", containerPort: 9229 }],
          readinessProbe: { tcpSocket: { port: 9229 }, periodSeconds: 1 },
        },
      ],
    },
  };
  execFileSync("kubectl", ["--kubeconfig", kubeconfig, "apply", "-f", "-"], { input: JSON.stringify(pod) });
  // Pods as a busy namespace holds them (already placed and running: the kubelet leaves them alone).
  const loaded = spawnSync("curl", ["-sS", "-f", "-X", "POST", `${control}/load?group=&version=v1&plural=pods&namespace=${ns}&count=${BULK}&prefix=bulk-`], { encoding: "utf8" });
  assert.equal(loaded.status, 0, loaded.stderr);
  kubectl("wait", "--for=condition=Ready", "pod/web-0", "--timeout=180s");
  const profile = makeProfile({ "persist.json": JSON.stringify({ persist: { language: "en", dnsGuidanceDismissed: true } }) });
  delete profile.env.KUBECONFIG;
  session = await Session.start({ profile });
  await session.settle();
});
after(async () => {
  await session?.close();
  if (!skip) execFileSync("kubectl", ["--kubeconfig", kubeconfig, "delete", "namespace", ns, "--wait=false"]);
});

const navigate = async (route) => {
  await session.navigate(route);
  await until(() => session.execute(`return location.pathname === ${JSON.stringify(route)}`), `${route} to open`);
};
const bodyText = () => session.execute("return document.body.innerText");
const seen = (text, what = text, ms = 30000) => until(async () => (await bodyText()).includes(text), what, ms);
const cards = () =>
  session.execute(`return [...document.querySelectorAll('[data-testid=debug-session]')].map((c) => ({
    id: c.dataset.sessionId,
    status: c.querySelector('[data-testid=debug-status]').textContent,
    address: c.querySelector('[data-testid=debug-address]')?.textContent ?? null,
    launch: c.querySelector('[data-testid=debug-launch-config]')?.textContent ?? null,
    button: c.querySelector('[data-testid=debug-stop]').textContent,
  }))`);
const sessions = async () => (await session.invoke("k8s_debug_list_sessions")).value;

test("two debug sessions of one pod picked among 50,000: forwards, launch.json, the copies, and the end when kubectl deletes the pod", { skip, timeout: 600000 }, withScreenshot(current, "k8s-debug", async () => {
  await navigate("/k8s/cluster");
  await click(session, X.button("Connect Existing"));
  await typeInto(session, "//input[@id='import-context']", context);
  await typeInto(session, "//input[@id='import-path']", kubeconfig);
  await click(session, X.inDialog("//button[normalize-space()='Connect']"));
  await seen(`Imported context "${context}"`);
  await click(session, "//*[@data-sidebar-panel]//button[@role='combobox']");
  await click(session, `//*[@role='option' and normalize-space()='${ns}']`);
  await until(() => session.execute(`return window.__TARNOWICK_AUTOMATION__.app.getState().currentK8sNamespace === ${JSON.stringify(ns)}`), "the namespace");

  await navigate("/k8s/debug");
  await seen("Debug Assistant");
  await seen("No active debug sessions");
  await until(() => session.execute(`return window.__TARNOWICK_AUTOMATION__.app.getState().k8sPods.length === ${BULK + 1}`), "the pod list", 120000);
  // The picker draws a window of the 50,001 pods, and typing finds the one wanted.
  await click(session, "//button[@role='combobox' and @aria-label='Target Pod']");
  await until(async () => (await session.execute("return document.querySelectorAll('[data-testid=searchable-select-option]').length")) > 0, "the picker's rows");
  assert.ok((await session.execute("return document.querySelectorAll('[data-testid=searchable-select-option]').length")) < 100);
  await typeInto(session, "//*[@data-radix-popper-content-wrapper]//input", "web-0");
  await until(
    async () => JSON.stringify(await session.execute("return [...document.querySelectorAll('[data-testid=searchable-select-option]')].map((o) => o.textContent)")) === '["web-0"]',
    "the one match",
  );
  await click(session, "//*[@data-testid='searchable-select-option']");
  await until(async () => (await session.execute("return document.querySelector('[data-testid=debug-container]').textContent")) === "app", "the container from its declared port");

  const debuggerPortFree = await tcpPortFree(9229);
  await click(session, "//button[@data-testid='debug-start']");
  await seen("Debug session started");
  await until(async () => (await cards()).length === 1, "the first card");
  const [firstSession] = await sessions();
  if (debuggerPortFree) assert.equal(firstSession.localPort, 9229);
  await click(session, "//button[@data-testid='debug-start']");
  await until(async () => (await cards()).length === 2, "the second card");
  const listed = await sessions();
  const secondSession = listed.find((s) => s.sessionId !== firstSession.sessionId);
  assert.notEqual(secondSession.localPort, firstSession.localPort);
  assert.equal(secondSession.remotePort, 9229);

  for (const s of [firstSession, secondSession]) {
    const card = (await cards()).find((c) => c.id === s.sessionId);
    assert.equal(card.status, "active");
    assert.equal(card.button, "Stop");
    assert.match(card.address, new RegExp(`^Port forward active: localhost:${s.localPort}( \\(web-0\\.${ns}\\.k8s\\.local:${s.localPort}\\))?$`));
    assert.equal(card.launch, attachConfig(s.localPort));
    assert.equal(s.launchConfig, attachConfig(s.localPort));
    const page = curl(s.localPort);
    assert.equal(page.status, 0, page.stderr);
    assert.equal(page.stdout, "tarnowick-test\n");
  }
  // Both forwards are among the port forwards.
  const forwards = (await session.invoke("k8s_list_port_forwards")).value.map((f) => f.id);
  assert.deepEqual(forwards.sort(), [firstSession.forwardId, secondSession.forwardId].sort());

  // The second session's Copy buttons.
  const second = `//*[@data-session-id='${secondSession.sessionId}']`;
  await click(session, `${second}//button[@data-testid='debug-copy-launch']`);
  await seen("Copied launch.json");
  await until(() => clipboard() === attachConfig(secondSession.localPort), "launch.json on the clipboard");
  await click(session, `${second}//button[@data-testid='debug-copy-params']`);
  await seen("Copied connection params");
  const params = [`Target: web-0 / app`, "Protocol: Inspector", `Local Port: 127.0.0.1:${secondSession.localPort}`, "Remote Port: 9229"];
  await until(() => {
    const text = clipboard();
    return text === params.join("\n") || text === [...params, `Domain: web-0.${ns}.k8s.local:${secondSession.localPort}`].join("\n");
  }, "the connection parameters on the clipboard");

  // kubectl deletes the pod: both cards say "ended" within about 8 s, their forwards gone.
  kubectl("delete", "pod", "web-0", "--grace-period=0", "--force");
  const deleted = Date.now();
  await until(async () => (await cards()).every((c) => c.status === "ended"), "the ended sessions", 60000);
  const took = Date.now() - deleted;
  assert.ok(took < 15000, `ended after ${took} ms`);
  for (const c of await cards()) {
    assert.equal(c.launch, null);
    assert.equal(c.button, "Dismiss");
  }
  await seen("Session ended - Pod is no longer available");
  await seen("Active Sessions");
  await until(async () => (await session.invoke("k8s_list_port_forwards")).value.length === 0, "the forwards gone");
  for (const s of [firstSession, secondSession]) await until(() => tcpPortFree(s.localPort), `port ${s.localPort} let go`);

  await click(session, `${second}//button[@data-testid='debug-stop']`);
  await seen("Debug session stopped");
  await until(async () => (await cards()).length === 1, "one card left");
}));
