// The Helm pages on the real window against the stand-in API server, the Helm stand-in, the
// chart repository and the release stand-in (scripts/peers with kube, releases and charts):
// no Helm at first, the managed client installed, a chart installed from the repository,
// its release upgraded from the values editor, rolled back and uninstalled.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { click, typeInto, until, X } from "./engine-window.mjs";
import { makeProfile, Session, withScreenshot } from "./webdriver.mjs";

const kubeconfig = process.env.TARNOWICK_TEST_KUBECONFIG;
const context = process.env.TARNOWICK_TEST_KUBE_CONTEXT ?? "twk-stand";
const repository = process.env.TARNOWICK_TEST_CHART_REPO;
const helmDir = process.env.TARNOWICK_TEST_HELM;
const releases = process.env.TARNOWICK_TEST_RELEASES_HTTP;
const skip = kubeconfig && repository && helmDir && releases ? false : "needs the kube, releases and charts peers (scripts/peers/start, source DIR/env)";
const ns = `e2e-helm-${process.pid}`;

let session;
let profile;
const kubectl = (...args) => execFileSync("kubectl", ["--kubeconfig", kubeconfig, ...args], { encoding: "utf8" });
before(async () => {
  if (skip) return;
  execFileSync("kubectl", ["--kubeconfig", kubeconfig, "apply", "-f", "-"], {
    input: JSON.stringify({ apiVersion: "v1", kind: "Namespace", metadata: { name: ns } }),
  });
  profile = makeProfile({ "persist.json": JSON.stringify({ persist: { language: "en" } }) });
  // No Helm on PATH: the window must offer its own.
  profile.env.PATH = "/usr/bin:/bin";
  profile.env.TARNOWICK_GITHUB_API = releases;
  profile.env.TARNOWICK_HELM_SITE = process.env.TARNOWICK_TEST_HELM_DOWNLOADS;
  profile.env.TARNOWICK_GITHUB_CA = process.env.TARNOWICK_TEST_CA;
  delete profile.env.KUBECONFIG;
  session = await Session.start({ profile });
  await session.settle();
});
after(async () => {
  await session?.close();
  if (!skip) kubectl("delete", "namespace", ns, "--wait=false");
});
const current = () => session;

const navigate = (route) => session.navigate(route);
const bodyText = () => session.execute("return document.body.innerText");
const seen = (text, what = text) => until(async () => (await bodyText()).includes(text), what, 30000);
const historyRows = () => session.execute("return [...document.querySelectorAll('[data-testid=helm-history-row]')].map((r) => r.innerText.replace(/\\s+/g, ' ').trim())");
// The code editor's text replaced as typing would (CodeMirror's view on its content element).
const editValues = (body) =>
  session.execute(`const view = document.querySelector('.cm-content').cmTile.root.view;
    const text = view.state.doc.toString();
    view.dispatch({ changes: { from: 0, to: text.length, insert: (${body})(text) } });`);
const editorText = () => session.execute("return document.querySelector('.cm-content')?.innerText ?? null");

test("with no Helm the actions are off, and Install Helm installs the managed client", { skip }, withScreenshot(current, "helm-install", async () => {
  await navigate("/k8s/cluster");
  await click(session, X.button("Connect Existing"));
  await typeInto(session, "//input[@id='import-context']", context);
  await typeInto(session, "//input[@id='import-path']", kubeconfig);
  await click(session, X.inDialog("//button[normalize-space()='Connect']"));
  await seen(`Imported context "${context}"`);
  // The sidebar's namespace: the test's own.
  await click(session, "//*[@data-sidebar-panel]//button[@role='combobox']");
  await click(session, `//*[@role='option' and normalize-space()='${ns}']`);

  await navigate("/k8s/helm/releases");
  await seen("Helm CLI is not installed");
  await seen("Install Helm to upgrade, rollback, or uninstall releases.");
  await click(session, X.button("Install Helm"));
  await seen("Helm installed");
  await until(async () => !(await bodyText()).includes("Helm CLI is not installed"), "the notice's end");
  const check = await session.invoke("k8s_helm_check", {});
  assert.deepEqual(check.value, { type: "installed", data: { version: "v3.16.2+g13654a5" } });
  assert.ok(readFileSync(path.join(profile.appData, "bin", "helm")).length > 0);
}));

test("a chart from the local repository is installed with edited values", { skip }, withScreenshot(current, "helm-repos", async () => {
  await navigate("/k8s/helm/repos");
  await typeInto(session, "//input[@data-testid='helm-repo-name']", "local");
  await typeInto(session, "//input[@data-testid='helm-repo-url']", repository);
  await click(session, X.button("Add Repository"));
  await seen("Added repository local");
  await seen(repository, "the repository row");
  await click(session, X.button("Update All"));
  await seen("Updated Helm repositories");
  await typeInto(session, "//input[@data-testid='helm-search']", "web\uE007");
  await until(() => session.execute("return document.querySelectorAll('[data-testid=helm-chart-row]').length === 1"), "the search result");
  await click(session, "//*[@data-testid='helm-chart-row']//button[normalize-space()='Install']");
  await until(async () => ((await editorText()) ?? "").includes("replicaCount: 1"), "the chart's default values");
  // Edit: two replicas, and a version-like text that must stay a text.
  await editValues(`() => 'replicaCount: 2\\nimage:\\n  tag: "1.20"\\n  repository: tarnowick-test\\n'`);
  await until(async () => ((await editorText()) ?? "").includes("replicaCount: 2"), "the edited values");
  await click(session, X.inDialog("//button[@data-testid='helm-install-submit']"));
  await seen("Installed web");

  await navigate("/k8s/helm/releases");
  await until(() => session.execute("return document.querySelector('[data-testid=helm-release-status]')?.textContent === 'deployed'"), "the deployed release");
  assert.match(await bodyText(), /web-0\.1\.0/);
  const objects = JSON.parse(kubectl("get", "deploy,svc,cm,secret", "-n", ns, "-o", "json")).items;
  const names = objects.map((o) => `${o.kind}/${o.metadata.name}`);
  for (const n of ["Deployment/web", "Service/web", "ConfigMap/web-settings", "Secret/sh.helm.release.v1.web.v1"]) assert.ok(names.includes(n), `${n} in ${names}`);
  assert.equal(objects.find((o) => o.kind === "Deployment").spec.replicas, 2);
  assert.equal(objects.find((o) => o.kind === "Secret").type, "helm.sh/release.v1");
}));

test("the release's values are upgraded, rolled back, and the release uninstalled", { skip }, withScreenshot(current, "helm-release", async () => {
  await click(session, "//button[@data-testid='helm-release-link' and normalize-space()='web']");
  await until(() => session.execute("return document.querySelector('[data-testid=helm-release-title]')?.textContent === 'web'"), "the detail page");
  await click(session, "//*[@role='tab' and normalize-space()='Notes']");
  await seen(`web is running as web in ${ns} with 2 replica(s).`);
  await click(session, "//*[@role='tab' and normalize-space()='Values']");
  await until(async () => ((await editorText()) ?? "").includes('tag: "1.20"'), "the user's values");
  assert.ok(!(await editorText()).includes("settings:"), "only the user's values");
  await click(session, X.button("Edit"));
  await editValues(`(text) => text.replace('replicaCount: 2', 'replicaCount: 3')`);
  await click(session, X.button("Apply"));
  await seen("Upgraded web");
  await click(session, "//*[@role='tab' and normalize-space()='History']");
  await until(async () => (await historyRows()).length === 2, "two revisions");
  const rows = await historyRows();
  assert.match(rows[0], /^2 deployed/);
  assert.match(rows[1], /^1 superseded/);
  assert.equal(JSON.parse(kubectl("get", "deploy", "web", "-n", ns, "-o", "json")).spec.replicas, 3);
  const stored = JSON.parse(kubectl("get", "secret", "sh.helm.release.v1.web.v2", "-n", ns, "-o", "json"));
  const release = JSON.parse(execFileSync("sh", ["-c", "base64 -d | base64 -d | gunzip"], { input: stored.data.release }).toString());
  assert.equal(release.config.image.tag, "1.20");

  await click(session, "(//*[@data-testid='helm-history-row'])[2]//button[normalize-space()='Rollback']");
  await seen("Rolled back web to revision 1");
  await until(async () => (await historyRows()).length === 3, "the rollback's revision");
  assert.match((await historyRows())[0], /^3 deployed .*Rollback to 1/);
  assert.equal(JSON.parse(kubectl("get", "deploy", "web", "-n", ns, "-o", "json")).spec.replicas, 2);

  await navigate("/k8s/helm/releases");
  await session.execute("window.confirm = () => true");
  await click(session, "//button[@data-testid='helm-uninstall']");
  await seen("Uninstalled web");
  await seen("No Helm releases found.");
  assert.deepEqual(JSON.parse(kubectl("get", "deploy,svc,secret", "-n", ns, "-o", "json")).items, []);
}));

test("a release Helm keeps in a ConfigMap shows the same way", { skip }, withScreenshot(current, "helm-configmap", async () => {
  execFileSync(path.join(helmDir, "helm"), ["install", "cmweb", "local/web", "--kubeconfig", kubeconfig, "--kube-context", context, "--namespace", ns], {
    env: { ...profile.env, HELM_DRIVER: "configmap", PATH: "/usr/bin:/bin" },
  });
  await click(session, X.button("Refresh"));
  await until(() => session.execute("return document.querySelector('[data-testid=helm-release-status]')?.textContent === 'deployed'"), "the release row");
  assert.match(await bodyText(), /cmweb/);
}));
