// The workload pages in the real window, against the stand-in API server whose controllers
// and kubelet run the workloads as containers of the peers' dockerd (scripts/peers: "docker
// kube"): deployments scaled and restarted with the rows following without a refresh, stateful
// sets and daemon sets with their details, replica sets' rows opened, jobs run to Complete or
// Failed and deleted with their pods, cron jobs suspended, resumed and triggered; each change
// checked against what kubectl and dockerd see.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { click, docker, element, typeInto, until, X } from "./engine-window.mjs";
import { importStandIn, kubeconfig, kubectl as kubectlArgs, pickNamespace, startKubeWindow } from "./kube-window.mjs";
import { run, withScreenshot } from "./webdriver.mjs";

const control = process.env.TARNOWICK_TEST_KUBE_CONTROL;
const image = process.env.TARNOWICK_TEST_IMAGE ?? "tarnowick-test:latest";
const skip = kubeconfig && process.env.TARNOWICK_TEST_DOCKER_HOST ? false : "needs the stand-in API server and dockerd (PEERS=\"docker kube\" scripts/peers/start, source DIR/env)";
const ns = `e2e-wl-${process.pid}`;

const kubectl = (...args) => kubectlArgs(args);
// `kubectl apply -f -` of one object given as JSON, in the test's namespace.
const apply = (object) => kubectlArgs(["apply", "-n", ns], JSON.stringify(object));
const json = async (...what) => JSON.parse(await kubectl("get", ...what, "-n", ns, "-o", "json"));
const hook = async (path, body) => {
  const r = await run("curl", ["-sS", "-X", "POST", ...(body ? ["-H", "Content-Type: application/json", "--data-binary", JSON.stringify(body)] : []), `${control}${path}`]);
  if (r.code !== 0) throw new Error(`${path}: ${r.stderr}`);
  return r.stdout;
};
const container = (name, script, extra = {}) => ({ name, image, command: ["sh", "-c", script], ...extra });
const podSpec = (containers, extra = {}) => ({ terminationGracePeriodSeconds: 1, containers, ...extra });
// The containers dockerd runs for the pods of this namespace whose names start with `prefix`.
const running = async (prefix) =>
  (await docker("ps", "--format", "{{.Names}}", "--filter", `name=_${ns}_`)).split("\n").filter((n) => n.split("_")[2]?.startsWith(prefix));

let session;
before(async () => {
  if (skip) return;
  await apply({ apiVersion: "v1", kind: "Namespace", metadata: { name: ns } });
  ({ session } = await startKubeWindow());
  await importStandIn(session);
  await pickNamespace(session, ns);
});
after(async () => {
  await session?.close();
  if (!skip) await kubectl("delete", "namespace", ns, "--wait=false").catch(() => {});
});
const current = () => session;

const navigate = (route) => session.navigate(route);
const location = () => session.execute("return window.location.pathname + window.location.search");
const bodyHas = (text) => session.execute("return document.body.innerText.includes(arguments[0])", [text]);
/** The rows of the table, top to bottom, as lists of cell texts (the hidden selection column first). */
const rows = () =>
  session.execute(`const top = (tr) => parseFloat(tr.closest("tbody").style.top || "0");
    return [...document.querySelectorAll("tbody tr[class*='h-10']")].sort((a, b) => top(a) - top(b)).map((tr) => [...tr.children].map((td) => td.innerText.trim()));`);
const row = async (name) => (await rows()).find((cells) => cells[1] === name);
const rowXPath = (name) => `//tbody/tr[td[2][normalize-space()='${name}']]`;

test("deployments: ready counts, scale with its checks, restart and forward, the rows following without a refresh", { skip }, withScreenshot(current, "k8s-deployments", async () => {
  await apply({
    apiVersion: "apps/v1",
    kind: "Deployment",
    metadata: { name: "web" },
    spec: {
      replicas: 3,
      selector: { matchLabels: { app: "web" } },
      template: {
        metadata: { labels: { app: "web" }, annotations: { team: "a" } },
        spec: podSpec([container("web", "sleep 3600", { ports: [{ containerPort: 80, protocol: "TCP" }, { containerPort: 443 }] })]),
      },
    },
  });
  await navigate("/k8s/deployment");
  await element(session, "//h1[normalize-space()='Deployments']");
  await until(async () => (await row("web"))?.[2] === "3/3", "3/3", 90000);

  // The dialog starts from the desired count and refuses what is no count.
  await click(session, `${rowXPath("web")}//button[normalize-space()='Scale']`);
  const field = X.inDialog("//input[@id='scale-replicas']");
  assert.equal(await session.execute("return document.getElementById('scale-replicas').value"), "3");
  for (const typed of ["-1", ""]) {
    await typeInto(session, field, typed);
    await click(session, X.inDialog("//button[normalize-space()='Scale']"));
    await until(() => bodyHas("Invalid replica count"), `the refusal of ${JSON.stringify(typed)}`);
    await until(async () => !(await bodyHas("Invalid replica count")), "the notice to go", 20000).catch(() => {});
  }
  assert.equal((await json("deployment", "web")).spec.replicas, 3);
  await typeInto(session, field, "5");
  await click(session, X.inDialog("//button[normalize-space()='Scale']"));
  await until(async () => (await row("web"))?.[2] === "5/5", "5/5 without a refresh", 90000);
  await until(async () => (await running("web-")).length === 5, "five containers", 60000);

  // Restart: new pods roll out, the template's other annotation kept.
  const before = new Set((await json("pods")).items.map((p) => p.metadata.name));
  const containersBefore = new Set(await running("web-"));
  await click(session, `${rowXPath("web")}//button[normalize-space()='Restart']`);
  await until(async () => {
    const pods = (await json("pods")).items.filter((p) => !p.metadata.deletionTimestamp && p.status.phase === "Running");
    return pods.length === 5 && pods.every((p) => !before.has(p.metadata.name));
  }, "the rollout", 180000);
  // The old pods' containers stop once their grace period ends; then dockerd runs only the new pods' five.
  await until(async () => {
    const now = await running("web-");
    return now.length === 5 && now.every((n) => !containersBefore.has(n));
  }, "dockerd to run only the new pods' containers", 120000);
  const annotations = (await json("deployment", "web")).spec.template.metadata.annotations;
  assert.equal(annotations.team, "a");
  assert.match(annotations["kubectl.kubernetes.io/restartedAt"], /\+00:00$/);

  await click(session, `${rowXPath("web")}//button[normalize-space()='Forward']`);
  await until(async () => (await location()).startsWith("/k8s/port-forward?"), "the port-forwarding page");
  assert.deepEqual(Object.fromEntries(new URLSearchParams((await location()).split("?")[1])), { target_type: "Deployment", target_name: "web", namespace: ns });

  await navigate(`/k8s/deployment/web?namespace=${ns}`);
  await until(() => bodyHas("Container Ports"), "the detail");
  assert.deepEqual(await session.execute("return [...document.querySelectorAll('[data-testid=container-ports] [data-slot=badge]')].map((b) => b.textContent)"), ["80/TCP", "443/TCP"]);
}));

test("stateful sets: ordinal pods, the detail with its service, events and template, scale and restart", { skip }, withScreenshot(current, "k8s-stateful-sets", async () => {
  await apply({
    apiVersion: "apps/v1",
    kind: "StatefulSet",
    metadata: { name: "db" },
    spec: {
      replicas: 2,
      serviceName: "db-headless",
      selector: { matchLabels: { app: "db" } },
      template: { metadata: { labels: { app: "db" } }, spec: podSpec([container("db", "sleep 3600", { ports: [{ containerPort: 5432 }] })]) },
    },
  });
  await navigate("/k8s/stateful-set");
  await until(async () => (await row("db"))?.[2] === "2/2", "2/2", 90000);
  assert.equal((await row("db"))[3], image);
  // A click on the row (not on its buttons) opens the detail.
  await click(session, `${rowXPath("db")}/td[5]`);
  await until(async () => (await location()) === `/k8s/stateful-set/db?namespace=${ns}`, "the detail's route");
  await until(() => session.execute("return !!document.querySelector('[data-testid=workload-pods]')?.innerText.includes('db-1')"), "the pods");
  const fields = await session.execute("return document.querySelector('[data-testid=stateful-set-fields]').innerText");
  assert.match(fields, /db-headless/);
  assert.match(fields, /RollingUpdate/);
  assert.match(await session.execute("return document.querySelector('[data-testid=pod-template]').innerText"), /5432\/TCP/);
  assert.match(await session.execute("return document.querySelector('[data-testid=workload-events]').innerText"), /create Pod db-0 in StatefulSet db successful/);

  await click(session, X.button("Scale"));
  await typeInto(session, X.inDialog("//input[@id='scale-replicas']"), "3");
  await click(session, X.inDialog("//button[normalize-space()='Scale']"));
  await until(async () => (await json("statefulset", "db")).status.readyReplicas === 3, "db-2", 90000);
  await click(session, X.button("Refresh"));
  await until(() => session.execute("return document.querySelector('[data-testid=workload-pods]').innerText.includes('db-2')"), "db-2 in the detail");
  await click(session, X.button("Restart"));
  await until(async () => {
    const s = (await json("statefulset", "db")).status;
    return s.updatedReplicas === 3 && s.readyReplicas === 3 && s.currentRevision === s.updateRevision;
  }, "the rolled pods", 180000);
}));

test("daemon sets: a pod on each node the template fits, its tolerations and node selector, restart from the list and the detail", { skip }, withScreenshot(current, "k8s-daemon-sets", async () => {
  await apply({
    apiVersion: "apps/v1",
    kind: "DaemonSet",
    metadata: { name: "agent" },
    spec: {
      selector: { matchLabels: { app: "agent" } },
      template: {
        metadata: { labels: { app: "agent" } },
        spec: podSpec([container("agent", "sleep 3600")], {
          nodeSelector: { "kubernetes.io/os": "linux" },
          tolerations: [{ key: "dedicated", operator: "Equal", value: "gpu", effect: "NoExecute" }],
        }),
      },
    },
  });
  await navigate("/k8s/daemon-set");
  // The control-plane node keeps its taint: two agents, not three.
  await until(async () => {
    const r = await row("agent");
    return r?.[2] === "2" && r?.[4] === "2";
  }, "two ready pods", 90000);
  assert.equal((await row("agent"))[5], "kubernetes.io/os=linux");
  const nodes = new Set((await json("pods", "-l", "app=agent")).items.map((p) => p.spec.nodeName));
  assert.deepEqual([...nodes].sort(), ["twk-stand-agent-0", "twk-stand-agent-1"]);

  await click(session, `${rowXPath("agent")}//button[normalize-space()='Restart']`);
  await until(async () => (await json("daemonset", "agent")).metadata.generation === 2, "the restart from the list");
  assert.equal(await location(), "/k8s/daemon-set", "the button opens no page");
  await click(session, `${rowXPath("agent")}/td[3]`);
  await until(() => bodyHas("Tolerations"), "the detail");
  assert.equal(await session.execute("return document.querySelector('[data-testid=tolerations]').innerText.trim()"), "dedicated=gpu:NoExecute");
  assert.match(await session.execute("return document.querySelector('[data-testid=daemon-set-fields]').innerText"), /kubernetes\.io\/os=linux/);
  await click(session, X.button("Restart"));
  await until(async () => (await json("daemonset", "agent")).metadata.generation === 3, "the restart from the detail");
  await until(async () => {
    const s = (await json("daemonset", "agent")).status;
    return s.updatedNumberScheduled === 2 && s.numberReady === 2;
  }, "the pods replaced", 180000);
}));

test("replica sets: the owner, and a row opened to its containers and ports", { skip }, withScreenshot(current, "k8s-replica-sets", async () => {
  await navigate("/k8s/replica-set");
  const set = (await json("replicasets")).items.find((r) => r.metadata.ownerReferences?.[0]?.name === "web" && r.spec.replicas > 0);
  await until(async () => (await row(set.metadata.name))?.[5] === "web", "the owner", 60000);
  await click(session, rowXPath(set.metadata.name));
  // Read once it has opened: the row grows to its containers.
  const opened = await until(
    () => session.execute("const c = document.querySelector('[data-testid=replica-set-containers]'); return c && c.getBoundingClientRect().height > 0 ? c.innerText : ''"),
    "the open row",
  );
  assert.match(opened, new RegExp(image.replace(/[.:]/g, "\\$&")));
  assert.match(opened, /80\/TCP/);
  assert.match(opened, /443\/TCP/);
}));

test("jobs: 0/3 to 3/3 Complete with a duration, a failing one Failed, the detail's pods, and a deletion that takes the pods", { skip }, withScreenshot(current, "k8s-jobs", async () => {
  const job = (name, spec) => apply({ apiVersion: "batch/v1", kind: "Job", metadata: { name }, spec });
  await job("three", { completions: 3, parallelism: 1, template: { spec: podSpec([container("c", "sleep 2")], { restartPolicy: "Never" }) } });
  await job("broken", { backoffLimit: 0, template: { spec: podSpec([container("c", "exit 3")], { restartPolicy: "Never" }) } });
  await job("long", { template: { spec: podSpec([container("c", "sleep 3600")], { restartPolicy: "Never" }) } });
  await navigate("/k8s/job");
  await until(async () => (await row("three"))?.[2]?.endsWith("/3"), "the job's row", 60000);
  const seen = new Set();
  await until(async () => {
    const r = await row("three");
    if (r) seen.add(r[2]);
    return r?.[2] === "3/3" && r?.[4] === "Complete";
  }, "3/3 Complete", 120000);
  assert.ok(seen.size > 1, `the completions went up in the row: ${[...seen]}`);
  assert.match((await row("three"))[3], /^\d+s$/);
  await until(async () => (await row("broken"))?.[4] === "Failed", "Failed", 90000);
  assert.equal((await row("long"))[3], "-");

  await click(session, `${rowXPath("three")}//a`);
  await until(() => session.execute("return document.querySelectorAll('[data-testid=workload-pods] tbody tr').length === 3"), "its three pods");
  await click(session, "(//*[@data-testid='workload-pods']//button[normalize-space()='Logs'])[1]");
  await until(async () => (await location()).startsWith("/k8s/log?"), "the log page");
  const query = Object.fromEntries(new URLSearchParams((await location()).split("?")[1]));
  assert.equal(query.namespace, ns);
  assert.equal(query.containers, "c");
  assert.match(query.pod, /^three-/);

  await navigate("/k8s/job");
  await until(async () => (await json("job", "long")).status.ready === 1, "the long job's pod", 60000);
  await click(session, `${rowXPath("long")}//button[normalize-space()='Delete']`);
  await element(session, X.inDialog(`//*[normalize-space()='Are you sure you want to delete job long?']`));
  await click(session, X.inDialog("//button[normalize-space()='Delete']"));
  await until(async () => !(await row("long")), "the row to go", 60000);
  await until(async () => (await json("pods", "-l", "job-name=long")).items.length === 0, "its pods to go", 120000);
  await until(async () => (await running("long-")).length === 0, "its containers to go", 60000);
}));

test("cron jobs: suspend and resume, a trigger that runs, the detail's limits and recent jobs, a template without a spec", { skip }, withScreenshot(current, "k8s-cron-jobs", async () => {
  await apply({
    apiVersion: "batch/v1",
    kind: "CronJob",
    metadata: { name: "backup" },
    spec: { schedule: "0 3 * * *", jobTemplate: { spec: { template: { spec: podSpec([container("c", "sleep 1")], { restartPolicy: "Never" }) } } } },
  });
  await hook(`/load?group=batch&version=v1&plural=cronjobs&namespace=${ns}&count=1&prefix=bare-`, { spec: { schedule: "* * * * *", jobTemplate: { metadata: {} } } });
  await navigate("/k8s/cron-job");
  await until(async () => (await row("backup"))?.[3] === "false", "the row", 60000);
  await click(session, `${rowXPath("backup")}//button[normalize-space()='Suspend']`);
  await until(async () => (await row("backup"))?.[3] === "true", "suspended");
  await element(session, `${rowXPath("backup")}//button[normalize-space()='Resume']`);
  assert.equal((await json("cronjob", "backup")).spec.suspend, true);

  const started = Math.floor(Date.now() / 1000);
  await click(session, `${rowXPath("backup")}//button[normalize-space()='Trigger']`);
  const manual = await until(async () => (await json("jobs")).items.map((j) => j.metadata.name).find((n) => n.startsWith("backup-manual-")), "the manual job", 30000);
  const seconds = Number(manual.slice("backup-manual-".length));
  assert.ok(seconds >= started && seconds <= Math.floor(Date.now() / 1000), manual);
  await until(async () => (await json("job", manual)).status.conditions?.some((c) => c.type === "Complete" && c.status === "True"), "the manual job to run", 90000);

  await click(session, `${rowXPath("bare-0")}//button[normalize-space()='Trigger']`);
  await until(() => bodyHas("Failed to trigger cron job: CronJob has no job template"), "the refusal");

  await click(session, `${rowXPath("backup")}//button[normalize-space()='Resume']`);
  await until(async () => (await row("backup"))?.[3] === "false", "resumed");
  await hook(`/cronjobs/fire?namespace=${ns}&name=backup&time=2024-05-01T03:00:00Z`);
  await click(session, `${rowXPath("backup")}//a`);
  await until(() => bodyHas("Concurrency Policy"), "the detail");
  const fields = await session.execute("return document.querySelector('[data-testid=cron-job-fields]').innerText");
  for (const text of ["Allow", "0 3 * * *", "2024-05-01T03:00:00+00:00"]) assert.ok(fields.includes(text), `${text} in ${fields}`);
  assert.match(fields, /Success History Limit\s+3/);
  assert.match(fields, /Failure History Limit\s+1/);
  await until(async () => {
    await click(session, X.button("Refresh"));
    return session.execute("return document.querySelector('[data-testid=recent-jobs]')?.innerText.includes('backup-28575540')");
  }, "the schedule's job among the recent ones", 60000);
  assert.ok(!(await session.execute("return document.querySelector('[data-testid=recent-jobs]').innerText.includes('manual')")), "a manual job has no owner");
  assert.match(await session.execute("return document.querySelector('[data-testid=workload-events]').innerText"), /Created job backup-28575540/);
  const badge = () => session.execute("return document.querySelector('h1').parentElement.querySelector('[data-slot=badge]').textContent");
  assert.equal(await badge(), "Active");
  await click(session, X.button("Suspend"));
  await until(async () => (await badge()) === "Suspended", "the badge turned");
  assert.equal((await json("cronjob", "backup")).spec.suspend, true);
}));
