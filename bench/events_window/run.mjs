// A namespace of the stand-in API server holding 50,000 Events (its bulk loader's realistic
// ones), watched with `k8s_watch_events` on a channel of the real window's page until its
// 50,000th record is there; then the watch goes on 10 s with nothing new, is stopped, and the
// page moves to another route; ROUNDS times. The core's and the web process's resident sets
// before the first watch, and in each round with the listing in, during the quiet watch, and
// 5 s and 30 s after it stopped.
import { execFileSync } from "node:child_process";
import { appProcesses, sleep } from "../../tests/e2e/webdriver.mjs";
import { coreMemory, openOnImportedContext, webProcess } from "../window_measures.mjs";

const EVENTS = 50000;
const ROUNDS = Number(process.env.ROUNDS ?? 3);
const NS = "bench-events-window";
const kubeconfig = process.env.TARNOWICK_TEST_KUBECONFIG;
const context = process.env.TARNOWICK_TEST_KUBE_CONTEXT ?? "twk-stand";
const control = process.env.TARNOWICK_TEST_KUBE_CONTROL;

const kubectl = (...args) => execFileSync("/usr/bin/kubectl", ["--kubeconfig", kubeconfig, "--context", context, ...args], { encoding: "utf8", stdio: ["pipe", "pipe", "inherit"] });

// Once per stand-in: a second run finds the namespace and its Events.
function putEvents() {
  try {
    kubectl("get", "namespace", NS);
    return;
  } catch {
    kubectl("create", "namespace", NS);
  }
  execFileSync("curl", ["-sS", "--fail", "-m", "300", "-X", "POST", `${control}/load?group=&version=v1&plural=events&namespace=${NS}&count=${EVENTS}`], { stdio: ["ignore", "ignore", "inherit"] });
}

let session;
try {
  putEvents();
  let profile;
  ({ session, profile } = await openOnImportedContext({ context, kubeconfig }));
  const core = appProcesses(profile)[0];
  const web = webProcess(core);
  await sleep(3000);
  const memory = () => ({ core: coreMemory(core).rssMiB, web: coreMemory(web).rssMiB });
  const before = memory();

  // In the page: a channel that counts the records of each batch; resolves at the 50,000th.
  const watch = () =>
    session.executeAsync(
      `const done = arguments[0];
       const internals = window.__TARNOWICK_INTERNALS__;
       const clusterId = window.__TARNOWICK_AUTOMATION__.app.getState().currentK8sClusterId;
       const log = (window.__benchEvents = { records: 0, batches: 0, clusterId });
       const t0 = performance.now();
       let answered = false;
       log.channel = internals.transformCallback((delivery) => {
         const data = delivery && delivery.message && delivery.message.data;
         if (!Array.isArray(data)) return;
         log.records += data.length;
         log.batches += 1;
         if (log.records >= ${EVENTS} && !answered) {
           answered = true;
           done({ ms: performance.now() - t0, batches: log.batches });
         }
       });
       internals.invoke("k8s_watch_events", { clusterId, namespace: ${JSON.stringify(NS)}, channel: "__CHANNEL__:" + log.channel }).catch((e) => done({ failed: String(e) }));`,
    );
  const stop = () =>
    session.executeAsync(
      `const done = arguments[0];
       const log = window.__benchEvents;
       window.__TARNOWICK_INTERNALS__.invoke("k8s_stop_watch_events", { clusterId: log.clusterId, namespace: ${JSON.stringify(NS)} })
         .then(() => { window.__TARNOWICK_INTERNALS__.unregisterCallback(log.channel); done(true); }, (e) => done(String(e)));`,
    );

  // ROUNDS times: the page back on the cluster's route, the listing, 10 s of a quiet watch, the
  // stop and a move to the settings; what is left after each is the figure.
  const rounds = [];
  for (let round = 0; round < ROUNDS; round++) {
    await session.invoke("navigate_main_window", { route: "/k8s/cluster" });
    const listed = await watch();
    if (listed.failed) throw new Error(listed.failed);
    const withListing = memory();
    const samples = [];
    for (let i = 0; i < 10; i++) {
      await sleep(1000);
      samples.push(memory());
    }
    const quietWatchPeak = { core: Math.max(...samples.map((p) => p.core)), web: Math.max(...samples.map((p) => p.web)) };
    const records = await session.execute(`return window.__benchEvents.records`);
    await stop();
    await session.invoke("navigate_main_window", { route: "/settings" });
    await sleep(5000);
    const after5s = memory();
    await sleep(25000);
    rounds.push({ toTheLastRecordMs: Math.round(listed.ms), batches: listed.batches, records, withListing, quietWatchPeak, after5s, after30s: memory() });
    console.error(JSON.stringify(rounds.at(-1)));
  }
  const last = rounds.at(-1).after30s;
  const report = {
    events: EVENTS,
    before,
    rounds,
    coreAfterMinusBeforeMiB: last.core - before.core,
    webAfterMinusBeforeMiB: last.web - before.web,
  };
  console.log(JSON.stringify(report, null, 2));
} finally {
  await session?.close();
}
