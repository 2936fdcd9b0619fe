// Port forwards on the real window against the stand-in API server, whose pods run httpd as
// containers of the private dockerd (scripts/peers with docker and kube): a pod forward from
// the dialog the query fills, curl through it and dig for its name; a service forward that
// moves to the new pod after `kubectl delete pod`; the DNS settings applied to a new port and
// suffix; and nothing left listening once the application has exited.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import dgram from "node:dgram";
import { readFileSync } from "node:fs";
import net from "node:net";
import { after, before, test } from "node:test";
import { click, typeInto, until, X } from "./engine-window.mjs";
import { makeProfile, Session, withScreenshot } from "./webdriver.mjs";

const kubeconfig = process.env.TARNOWICK_TEST_KUBECONFIG;
const context = process.env.TARNOWICK_TEST_KUBE_CONTEXT ?? "twk-stand";
const image = process.env.TARNOWICK_TEST_IMAGE ?? "tarnowick-test:latest";
const skip = kubeconfig && process.env.TARNOWICK_TEST_DOCKER_HOST ? false : "needs the docker and kube peers (scripts/peers/start, source DIR/env)";
const ns = `e2e-pf-${process.pid}`;

// A UDP port nobody holds a moment ago.
const freeUdpPort = () =>
  new Promise((resolve) => {
    const s = dgram.createSocket("udp4");
    s.bind(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
const udpPortFree = (port) =>
  new Promise((resolve) => {
    const s = dgram.createSocket("udp4");
    s.once("error", () => resolve(false));
    s.bind(port, "127.0.0.1", () => s.close(() => resolve(true)));
  });
const tcpPortFree = (port) =>
  new Promise((resolve) => {
    const s = net.createServer();
    s.once("error", () => resolve(false));
    s.listen(port, "127.0.0.1", () => s.close(() => resolve(true)));
  });

let session;
let profile;
let dnsPort;
const kubectl = (...args) => execFileSync("kubectl", ["--kubeconfig", kubeconfig, "-n", ns, ...args], { encoding: "utf8" });
const curl = (port) => spawnSync("curl", ["-sS", "--max-time", "30", `http://127.0.0.1:${port}/`], { encoding: "utf8" });
const dig = (port, name) => spawnSync("dig", ["@127.0.0.1", "-p", String(port), "+short", "+tries=1", "+time=3", name], { encoding: "utf8" });

before(async () => {
  if (skip) return;
  const container = (name) => ({
    name,
    image,
    command: ["httpd", "-f", "-p", "8080", "-h", "/var/www"],
    ports: [{ name: "http", containerPort: 8080 }],
    readinessProbe: { tcpSocket: { port: 8080 }, periodSeconds: 1 },
  });
  const objects = [
    { apiVersion: "v1", kind: "Namespace", metadata: { name: ns } },
    { apiVersion: "v1", kind: "Pod", metadata: { name: "solo", namespace: ns }, spec: { terminationGracePeriodSeconds: 1, containers: [container("web")] } },
    {
      apiVersion: "apps/v1",
      kind: "Deployment",
      metadata: { name: "web", namespace: ns },
      spec: {
        replicas: 1,
        selector: { matchLabels: { app: "web" } },
        template: { metadata: { labels: { app: "web" } }, spec: { terminationGracePeriodSeconds: 1, containers: [container("web")] } },
      },
    },
    { apiVersion: "v1", kind: "Service", metadata: { name: "web", namespace: ns }, spec: { selector: { app: "web" }, ports: [{ port: 80, targetPort: "http" }] } },
  ];
  for (const object of objects) execFileSync("kubectl", ["--kubeconfig", kubeconfig, "apply", "-f", "-"], { input: JSON.stringify(object) });
  kubectl("wait", "--for=condition=Ready", "pod/solo", "--timeout=120s");
  dnsPort = await freeUdpPort();
  profile = makeProfile({ "persist.json": JSON.stringify({ persist: { language: "en", dnsPort, dnsGuidanceDismissed: true } }) });
  delete profile.env.KUBECONFIG;
  session = await Session.start({ profile });
  await session.settle();
});
after(async () => {
  await session?.close();
  if (!skip) execFileSync("kubectl", ["--kubeconfig", kubeconfig, "delete", "namespace", ns, "--wait=false"]);
});
const current = () => session;

// The page shows a route some time after the core answers: the next step waits for it.
const navigate = async (route) => {
  await session.navigate(route);
  await until(() => session.execute(`return location.pathname + location.search === ${JSON.stringify(route)}`), `${route} to open`);
};
const bodyText = () => session.execute("return document.body.innerText");
const seen = (text, what = text, ms = 30000) => until(async () => (await bodyText()).includes(text), what, ms);
const rows = () =>
  session.execute(`return [...document.querySelectorAll('[data-testid=pf-row]')].map((r) => ({
    id: r.dataset.forwardId,
    pod: r.querySelector('[data-testid=pf-pod]').textContent,
    port: Number(r.querySelector('[data-testid=pf-local-port-cell]').textContent),
    domain: r.querySelector('[data-testid=pf-domain]')?.textContent ?? null,
    status: r.querySelector('[data-testid=pf-status]').textContent,
  }))`);
const rowOf = async (fragment) => (await rows()).find((r) => r.id.includes(fragment));

test("a pod forward from the dialog the query fills: curl gets the page, the name resolves, Stop frees the port, which a fixed one takes again", { skip }, withScreenshot(current, "pf-pod", async () => {
  await navigate("/k8s/cluster");
  await click(session, X.button("Connect Existing"));
  await typeInto(session, "//input[@id='import-context']", context);
  await typeInto(session, "//input[@id='import-path']", kubeconfig);
  await click(session, X.inDialog("//button[normalize-space()='Connect']"));
  await seen(`Imported context "${context}"`);

  // What the pod page's Port Forward button hands over.
  await navigate(`/k8s/port-forward?pod=solo&namespace=${ns}&ports=8080`);
  await seen("No active port forwards");
  await click(session, "//button[@data-testid='pf-new']");
  await until(() => session.execute("return document.querySelector('[data-testid=pf-local-port]')?.value === '8080'"), "the prefilled local port");
  await typeInto(session, "//input[@data-testid='pf-local-port']", "0");
  await click(session, "//button[@data-testid='pf-start']");
  await until(async () => (await rowOf(":solo:"))?.status === "active", "the forward's row");
  const row = await rowOf(":solo:");
  assert.notEqual(row.port, 0);
  const page = curl(row.port);
  assert.equal(page.status, 0, page.stderr);
  assert.equal(page.stdout, "tarnowick-test\n");
  await until(async () => (await rowOf(":solo:"))?.domain === `solo.${ns}.k8s.local:${row.port}`, "the domain cell");
  assert.equal(dig(dnsPort, `solo.${ns}.k8s.local`).stdout, "127.0.0.1\n");
  await click(session, "//*[@data-testid='pf-row']//button[@data-testid='pf-domain-copy']");
  await seen("Copied");

  await click(session, "//*[@data-testid='pf-row']//button[@data-testid='pf-stop']");
  await until(async () => (await rows()).length === 0, "the row's end");
  await until(() => tcpPortFree(row.port), "the local port let go");
  await until(() => udpPortFree(dnsPort), "the responder stopped with its last name");

  // The port let go is taken again, as a fixed local port.
  await click(session, "//button[@data-testid='pf-new']");
  await typeInto(session, "//input[@data-testid='pf-local-port']", String(row.port));
  await click(session, "//button[@data-testid='pf-start']");
  await until(async () => (await rowOf(":solo:"))?.status === "active", "the fixed port's row");
  assert.equal((await rowOf(":solo:")).port, row.port);
  assert.equal(curl(row.port).stdout, "tarnowick-test\n");
  await click(session, "//*[@data-testid='pf-row']//button[@data-testid='pf-stop']");
  await until(async () => (await rows()).length === 0, "the fixed port's row's end");
  await until(() => tcpPortFree(row.port), "the fixed port let go");
}));

test("a service forward moves to the new pod after kubectl delete pod, which serves the next connection", { skip }, withScreenshot(current, "pf-service", async () => {
  // As from the service page: the page is shown anew, with the query it is handed.
  await navigate("/k8s/overview");
  await navigate(`/k8s/port-forward?target_type=Service&target_name=web&namespace=${ns}`);
  await click(session, "//button[@data-testid='pf-new']");
  // The service's port comes from the service list when the core has one; else it is typed.
  await until(() => session.execute("return !!document.querySelector('[data-testid=pf-local-port]')"), "the dialog");
  if (await session.execute("return document.querySelector('[data-testid=pf-remote-port]').tagName === 'INPUT'"))
    await typeInto(session, "//input[@data-testid='pf-remote-port']", "80");
  await typeInto(session, "//input[@data-testid='pf-local-port']", "0");
  await click(session, "//button[@data-testid='pf-start']");
  await until(async () => (await rowOf(":svc/web:"))?.status === "active", "the service forward");
  const first = await rowOf(":svc/web:");
  assert.equal(curl(first.port).stdout, "tarnowick-test\n");

  kubectl("delete", "pod", first.pod);
  kubectl("wait", "--for=condition=Ready", "pod", "-l", "app=web", "--timeout=120s");
  const served = curl(first.port);
  assert.equal(served.stdout, "tarnowick-test\n", served.stderr);
  await until(async () => {
    const now = await rowOf(":svc/web:");
    return now?.status === "active" && now.pod !== first.pod;
  }, "the row on the new pod");
  assert.match(readFileSync(profile.logFile, "utf8"), new RegExp(`port-forward to pod ${first.pod} failed: `));
}));

test("DNS settings applied: dig answers on the new port with the new names, the old port is free", { skip }, withScreenshot(current, "pf-dns", async () => {
  const moved = await freeUdpPort();
  await navigate("/settings");
  await typeInto(session, "//input[@data-testid='dns-suffix']", "lab.test");
  await typeInto(session, "//input[@data-testid='dns-port']", String(moved));
  await click(session, "//button[@data-testid='dns-apply']");
  await seen("DNS config updated");
  await seen(`1 domain(s) active on port ${moved}`);
  assert.equal(dig(moved, `web.${ns}.lab.test`).stdout, "127.0.0.1\n");
  await until(() => udpPortFree(dnsPort), "the old port let go");
  const status = await session.invoke("k8s_dns_get_status", {});
  assert.deepEqual([status.value.port, status.value.suffix, status.value.running], [moved, "lab.test", true]);
  dnsPort = moved;
}));

test("after exit no listener is left", { skip }, async () => {
  const forwarded = (await session.invoke("k8s_list_port_forwards", {})).value.map((f) => f.localPort);
  assert.ok(forwarded.length > 0);
  await session.close();
  session = undefined;
  for (const port of forwarded) await until(() => tcpPortFree(port), `port ${port} let go`);
  await until(() => udpPortFree(dnsPort), "the DNS port let go");
});
