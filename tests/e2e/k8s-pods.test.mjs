// The Pods and Pod Detail pages in the real window, against the stand-in API server whose
// kubelet runs pods as containers of the peers' dockerd (scripts/peers: "docker kube"):
// changes made by kubectl and docker show without a refresh; search, sorting, kept column
// widths, the system's confirmation of a delete, the terminal's rule, the tools' query keys,
// and the detail page as `kubectl get pod -o json` has the pod.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { click, docker, drag, element, typeInto, until, X } from "./engine-window.mjs";
import { importStandIn, kubeconfig, kubectl as kubectlArgs, pickNamespace, startKubeWindow } from "./kube-window.mjs";
import { Session, sleep, withScreenshot } from "./webdriver.mjs";

const image = process.env.TARNOWICK_TEST_IMAGE ?? "tarnowick-test:latest";
const skip = kubeconfig && process.env.TARNOWICK_TEST_DOCKER_HOST ? false : "needs the stand-in API server and dockerd (PEERS=\"docker kube\" scripts/peers/start, source DIR/env)";
const ns = `e2e-pods-${process.pid}`;

const kubectl = (...args) => kubectlArgs(args);
// `kubectl create -f -` of one object given as JSON (kubectl's own `create <kind>` sends protobuf, which the stand-in refuses).
const kubectlCreate = (object) => kubectlArgs(["create"], JSON.stringify(object));
const podJson = async (name) => JSON.parse(await kubectl("get", "pod", name, "-n", ns, "-o", "json"));
// `sleep` as a container's first process ignores the polite stop: a short grace period ends it soon.
const quick = JSON.stringify({ spec: { terminationGracePeriodSeconds: 1 } });
const runPod = (name, ...command) =>
  kubectl("run", name, "-n", ns, "--image", image, "--restart=Always", "--overrides", quick, "--command", "--", ...(command.length ? command : ["sleep", "3600"]));

let session;
let profile;
before(async () => {
  if (skip) return;
  await kubectlCreate({ apiVersion: "v1", kind: "Namespace", metadata: { name: ns } });
  ({ session, profile } = await startKubeWindow());
  await importStandIn(session);
  await pickNamespace(session, ns);
});
after(async () => {
  await session?.close();
  if (!skip) await kubectl("delete", "namespace", ns, "--wait=false").catch(() => {});
});
const current = () => session;

const navigate = (route) => session.navigate(route);
const persisted = () => JSON.parse(readFileSync(path.join(profile.appData, "persist.json"), "utf8")).persist;
/** The table's rows as the page shows them, top to bottom (rows are placed, not ordered, in the page): cell texts by pod name. */
async function rows() {
  // A list of pairs: the driver does not keep the order of an object's keys.
  const pairs = await session.execute(`const top = (tr) => parseFloat(tr.closest("tbody").style.top || "0");
    const placed = [...document.querySelectorAll("tbody tr")].sort((a, b) => top(a) - top(b));
    return placed.filter((tr) => tr.querySelector("a")).map((tr) => [tr.querySelector("a").textContent.trim(), [...tr.children].map((td) => td.innerText.trim())]);`);
  return Object.fromEntries(pairs);
}
const rowXPath = (name) => `//tbody/tr[.//a[normalize-space()='${name}']]`;
// Columns after the hidden selection column: name, status, ready, restarts, age, ip, node, actions.
const cell = async (name, column) => (await rows())[name]?.[1 + ["name", "status", "ready", "restarts", "age", "ip", "node"].indexOf(column)];


test("pods appear, restart, back off and go without a refresh, as kubectl and dockerd change them", { skip }, withScreenshot(current, "k8s-pods-live", async () => {
  await navigate("/k8s/pod");
  await element(session, "//h1[normalize-space()='Pods']");
  await runPod("web");
  await until(async () => (await cell("web", "status")) === "Running" && (await cell("web", "ready")) === "1/1", "the running pod", 60000);
  const pod = await podJson("web");
  assert.equal(await cell("web", "ip"), pod.status.podIP);
  assert.equal(await cell("web", "node"), pod.spec.nodeName);
  assert.equal(await cell("web", "restarts"), "0");
  assert.equal(await cell("web", "age"), "<1m");

  // Its container killed under the kubelet: it counts the restart; killed again as soon as it is back, it backs off.
  const kill = async () => {
    const id = await until(() => docker("ps", "-q", "--filter", `name=k8s_web_web_${ns}_`), "the pod's container", 60000);
    await docker("kill", id.split("\n")[0]);
  };
  await kill();
  await until(async () => Number(await cell("web", "restarts")) >= 1, "the restart", 60000);
  const backingOff = async () => (await podJson("web")).status.containerStatuses?.[0]?.state?.waiting?.reason === "CrashLoopBackOff";
  await until(async () => {
    if (await backingOff()) return true;
    await kill().catch(() => {});
    return false;
  }, "the back-off", 90000);
  // The row: its container no longer runs, so no terminal; the detail names the back-off.
  await until(() => session.execute(`return document.evaluate(arguments[0], document, null, 9, null).singleNodeValue?.disabled === true`, [`${rowXPath("web")}//button[@aria-label='Terminal']`]), "the terminal to be refused");
  assert.ok(Number(await cell("web", "restarts")) >= 1);
  await click(session, `${rowXPath("web")}//a`);
  await until(() => session.execute("return document.querySelector('[data-testid=container-web]')?.innerText.includes('CrashLoopBackOff')"), "the back-off in the detail");
  await navigate("/k8s/pod");
  await element(session, rowXPath("web"));

  await kubectl("delete", "pod", "web", "-n", ns, "--wait=false");
  await until(async () => !(await rows()).web, "the deleted pod to go", 60000);
}));

test("search, sorting and widths kept across a restart; Delete asks the system's dialog", { skip }, withScreenshot(current, "k8s-pods-table", async () => {
  await runPod("alpha");
  await runPod("beta");
  await navigate("/k8s/pod");
  await until(async () => {
    const r = await rows();
    return r.alpha && r.beta;
  }, "both pods", 60000);

  await typeInto(session, "//input[@placeholder='Search pods...']", "  ALPHA ");
  await until(async () => {
    const r = await rows();
    return r.alpha && !r.beta;
  }, "the search to keep alpha alone");
  await click(session, "//button[@aria-label='Clear search']");
  await until(async () => Object.keys(await rows()).length === 2, "both rows again");

  const names = async () => Object.keys(await rows());
  await click(session, "//th//button[.//*[normalize-space()='Name']]");
  await until(async () => (await names()).join() === "alpha,beta", "ascending names");
  await click(session, "//th//button[.//*[normalize-space()='Name']]");
  await until(async () => (await names()).join() === "beta,alpha", "descending names");

  const header = "//th[.//*[normalize-space()='Status']]";
  const width = () => session.execute(`const th = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue; return th ? Math.round(th.getBoundingClientRect().width) : null;`, [header]);
  const before = await until(width, "the Status header");
  await drag(session, `${header}//*[@role='separator']`, 90, { x: 4 });
  await until(async () => (await width()) >= before + 80, "the Status column to widen");
  const widened = await width();
  await until(() => persisted().tableColumnSizing?.k8sPod?.status >= before + 80, "the width to be saved");

  // Reopened, the same widths (the cluster is connected again, as the switcher does: the core keeps no cluster between runs).
  await session.close({ keepProfile: true });
  session = await Session.start({ profile });
  await session.settle();
  await session.execute(`const s = window.__TARNOWICK_AUTOMATION__.app.getState(); return s.connectK8sCluster(${JSON.stringify(persisted().lastSelectedK8sClusterId)}).then(() => true)`);
  await session.execute(`window.__TARNOWICK_AUTOMATION__.app.getState().setCurrentK8sNamespace(${JSON.stringify(ns)}); return true`);
  await navigate("/k8s/pod");
  await until(async () => (await rows()).alpha, "the rows after the restart", 60000);
  assert.equal(await width(), widened);

  // Delete: the system's confirmation dialog, answered No, then Yes.
  const deleteButton = `${rowXPath("alpha")}//button[@aria-label='Delete']`;
  await click(session, deleteButton);
  const text = await until(() => session.request("GET", `/session/${session.id}/alert/text`).catch(() => null), "the confirmation");
  assert.equal(text, "Are you sure you want to delete pod alpha?");
  await session.request("POST", `/session/${session.id}/alert/dismiss`, {});
  await sleep(500);
  assert.ok((await rows()).alpha, "a dismissed confirmation deletes nothing");
  await click(session, deleteButton);
  await until(() => session.request("GET", `/session/${session.id}/alert/text`).catch(() => null), "the confirmation");
  await session.request("POST", `/session/${session.id}/alert/accept`, {});
  await until(async () => !(await rows()).alpha, "the deleted pod to go", 60000);
}));

test("Terminal only while running, with its reason; Logs and Terminal carry the pod's keys", { skip }, withScreenshot(current, "k8s-pods-tools", async () => {
  await kubectl("run", "pulling", "-n", ns, "--image", "no-such-image:1", "--restart=Never");
  await navigate("/k8s/pod");
  await until(async () => (await cell("pulling", "status")) === "Pending", "the pending pod", 60000);
  const terminal = (name) => `${rowXPath(name)}//button[@aria-label='Terminal']`;
  assert.equal(await session.execute(`return document.evaluate(arguments[0], document, null, 9, null).singleNodeValue.disabled`, [terminal("pulling")]), true);
  await session.request("POST", `/session/${session.id}/actions`, {
    actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [{ type: "pointerMove", duration: 0, origin: { "element-6066-11e4-a52e-4f735466cecf": await element(session, `${rowXPath("pulling")}//*[@data-testid='terminal-unavailable']`) }, x: 0, y: 0 }] }],
  });
  await element(session, "//*[@role='tooltip' and normalize-space()='Terminal is only available for running containers']");

  // The pointer leaves, and the tooltip with it.
  await session.request("POST", `/session/${session.id}/actions`, {
    actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [{ type: "pointerMove", duration: 0, origin: { "element-6066-11e4-a52e-4f735466cecf": await element(session, "//h1[normalize-space()='Pods']") }, x: 0, y: 0 }] }],
  });
  await session.keys("\uE00C");
  await until(() => session.execute("return !document.querySelector('[data-slot=tooltip-content], [data-state=delayed-open], [data-state=instant-open]')"), "the tooltip to go");
  await until(async () => (await cell("beta", "status")) === "Running", "the running pod");
  await click(session, terminal("beta"));
  const search = () => session.execute("return [location.hash, location.pathname, location.search].join(' ')");
  const query = async (route) => {
    const address = await until(async () => {
      const s = await search();
      return s.includes(route) ? s : null;
    }, route);
    return Object.fromEntries(new URLSearchParams(address.slice(address.indexOf("?"))));
  };
  assert.deepEqual(await query("/k8s/terminal"), { pod: "beta", namespace: ns, containers: "beta", container: "beta" });
  await navigate("/k8s/pod");
  await click(session, `${rowXPath("beta")}//button[@aria-label='Logs']`);
  assert.deepEqual(await query("/k8s/log"), { pod: "beta", namespace: ns, containers: "beta", container: "beta" });
}));

test("the Pod Detail page shows the pod as kubectl has it", { skip }, withScreenshot(current, "k8s-pod-detail", async () => {
  await kubectlCreate(JSON.parse(await kubectl("create", "configmap", "cfg", "-n", ns, "--from-literal=k=v", "--dry-run=client", "-o", "json")));
  const pod = {
    apiVersion: "v1",
    kind: "Pod",
    metadata: { name: "detail", namespace: ns, labels: { app: "detail" } },
    spec: {
      terminationGracePeriodSeconds: 1,
      containers: [
        {
          name: "main",
          image,
          command: ["sleep", "3600"],
          ports: [{ containerPort: 8080 }, { containerPort: 53, protocol: "UDP" }],
          resources: { requests: { cpu: "100m", memory: "64Mi" }, limits: { cpu: "200m", memory: "128Mi" } },
          volumeMounts: [{ name: "cfg", mountPath: "/etc/config", readOnly: true }],
        },
        { name: "side", image, command: ["sleep", "3600"], ports: [{ containerPort: 8080 }, { containerPort: 9090 }] },
      ],
      volumes: [{ name: "cfg", configMap: { name: "cfg" } }],
    },
  };
  await kubectlCreate(pod);
  // An event of a Service of the same name, which is not the pod's.
  await kubectlCreate({ apiVersion: "v1", kind: "Event", metadata: { name: "detail.service", namespace: ns },
    involvedObject: { kind: "Service", name: "detail", namespace: ns }, reason: "ServiceOnly", message: "not the pod's", type: "Normal" });
  await kubectl("wait", "-n", ns, "--for=condition=Ready", "pod/detail", "--timeout=120s");
  const podEvents = JSON.parse(await kubectl("get", "events", "-n", ns, "-o", "json", "--field-selector", "involvedObject.name=detail,involvedObject.kind=Pod")).items;
  assert.ok(podEvents.length > 0, "the kubelet's events of the pod");
  await navigate("/k8s/pod");
  await click(session, `${rowXPath("detail")}//a`);
  await element(session, "//h1[normalize-space()='detail']");
  const theirs = await podJson("detail");
  const text = (testId) => session.execute(`return document.querySelector('[data-testid=${JSON.stringify(testId)}]')?.innerText ?? ""`);
  const fields = await text("pod-fields");
  for (const value of [ns, theirs.spec.nodeName, theirs.status.podIP, theirs.status.qosClass]) assert.ok(fields.includes(value), `${value} in ${fields}`);
  const main = await text("container-main");
  for (const value of ["running", "8080/TCP, 53/UDP", "CPU: 100m/200m, Mem: 64Mi/128Mi", "/etc/config (ro)", theirs.spec.containers[0].image]) assert.ok(main.includes(value), `${value} in ${main}`);
  const volumes = await text("pod-volumes");
  for (const value of ["cfg", "ConfigMap"]) assert.ok(volumes.includes(value), `${value} in ${volumes}`);
  const conditions = await text("pod-conditions");
  for (const c of theirs.status.conditions) assert.ok(conditions.includes(c.type), c.type);
  // Events of kind Pod only.
  const events = await until(async () => {
    const shown = await text("pod-events");
    return podEvents.every((e) => shown.includes(e.reason)) ? shown : null;
  }, "the pod's events");
  assert.ok(!events.includes("ServiceOnly"), events);

  await click(session, X.button("Port Forward"));
  const address = await until(async () => {
    const s = await session.execute("return location.href");
    return s.includes("/k8s/port-forward") ? s : null;
  }, "the port forwarding page");
  const params = new URLSearchParams(address.slice(address.indexOf("?")));
  assert.equal(params.get("target_type"), "Pod");
  assert.equal(params.get("target_name"), "detail");
  assert.equal(params.get("ports"), "53,8080,9090");

  // The YAML tab asks for this pod's YAML (and shows it once the core answers that command).
  await navigate(`/k8s/pod/detail?name=detail&namespace=${ns}`);
  await element(session, "//h1[normalize-space()='detail']");
  await session.execute(`const internals = window.__TARNOWICK_INTERNALS__;
    const invoke = internals.invoke;
    window.__e2eYaml = [];
    internals.invoke = (cmd, args, options) => {
      if (cmd === "k8s_get_resource_yaml") window.__e2eYaml.push(args);
      return invoke(cmd, args, options);
    };
    return true;`);
  await click(session, "//button[@role='tab' and normalize-space()='YAML']");
  const asked = await until(() => session.execute("return window.__e2eYaml[0] ?? null"), "the YAML request");
  assert.deepEqual({ ...asked, clusterId: undefined }, { clusterId: undefined, namespace: ns, resourceType: "pods", apiVersion: "v1", name: "detail" });
  const answered = await session.invoke("k8s_get_resource_yaml", asked);
  assert.ok(answered.ok, JSON.stringify(answered));
  await until(() => session.execute("return document.body.innerText.includes('kind: Pod')"), "the YAML", 30000);
}));
