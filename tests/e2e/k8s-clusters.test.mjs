// The clusters page, the import dialog, the overview and the namespace kept per cluster,
// on the real window against the stand-in API server (scripts/peers: TARNOWICK_TEST_KUBECONFIG);
// k3d's create, connect, stop, start and delete when the k3d stand-in is there too.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { click, typeInto, until, X } from "./engine-window.mjs";
import { makeProfile, Session, withScreenshot } from "./webdriver.mjs";

const kubeconfig = process.env.TARNOWICK_TEST_KUBECONFIG;
const context = process.env.TARNOWICK_TEST_KUBE_CONTEXT ?? "twk-stand";
const skip = kubeconfig ? false : "needs the stand-in API server (scripts/peers/start, source DIR/env)";
const releases = process.env.TARNOWICK_TEST_RELEASES_HTTP;
const skipK3d = skip || (releases && process.env.TARNOWICK_TEST_K3D ? false : "needs the k3d and release stand-ins (scripts/peers/start)");

let session;
let profile;
before(async () => {
  if (skip) return;
  profile = makeProfile({ "persist.json": JSON.stringify({ persist: { language: "en" } }) });
  // k3d comes from the release stand-in; its clusters land in the profile's own ~/.kube/config.
  if (releases) profile.env.TARNOWICK_GITHUB_API = releases;
  delete profile.env.KUBECONFIG;
  session = await Session.start({ profile });
  await session.settle();
});
after(async () => session?.close());
const current = () => session;

const navigate = (route) => session.navigate(route);
const bodyText = () => session.execute("return document.body.innerText");
const persisted = () => JSON.parse(readFileSync(path.join(profile.appData, "persist.json"), "utf8")).persist;

test("a stand-in context is imported, connected and shown in the overview", { skip }, withScreenshot(current, "k8s-import", async () => {
  await navigate("/k8s/cluster");
  await click(session, X.button("Connect Existing"));
  await typeInto(session, "//input[@id='import-context']", context);
  await typeInto(session, "//input[@id='import-path']", kubeconfig);
  await click(session, X.inDialog("//button[normalize-space()='Connect']"));
  await until(async () => (await bodyText()).includes(`Imported context "${context}"`), "the import notice");
  await until(async () => (await bodyText()).includes("kubeconfig"), "the imported row");

  const stored = await until(() => persisted().importedK8sClusters?.[0], "the stored cluster");
  assert.match(stored.id, /^kube-[0-9a-f]{8}$/);
  assert.equal(stored.kubeconfigPath, kubeconfig);
  assert.equal(persisted().lastSelectedK8sClusterId, stored.id);

  await navigate("/k8s/overview");
  await until(() => session.execute("return document.querySelectorAll('[data-testid^=node-row-]').length > 0"), "the node rows");
  const summary = await session.execute("return document.querySelector('[data-testid=overview-summary]').innerText");
  assert.match(summary, /Nodes\s*\d+\s*\(\d+ total\)/);
  assert.match(summary, /Namespaces\s*[1-9]/);
}));

test("the namespace chosen is kept for the cluster", { skip }, withScreenshot(current, "k8s-namespace", async () => {
  const id = persisted().importedK8sClusters[0].id;
  // The namespace selector of the sidebar: pick another namespace than the current one.
  await click(session, "//*[@data-sidebar-panel]//button[@role='combobox']");
  const other = await until(
    () => session.execute(`const items = [...document.querySelectorAll('[role=option]')].map((o) => o.textContent.trim());
      return items.find((n) => n !== 'default') ?? null;`),
    "a second namespace",
  );
  await click(session, `//*[@role='option' and normalize-space()='${other}']`);
  await until(() => persisted().k8sNamespaceByClusterId?.[id] === other, "the stored namespace");
}));

const badges = () => session.execute("return [...document.querySelectorAll('[data-testid=k3d-panel] [data-slot=badge]')].map((b) => b.textContent.trim())");
const rowText = (id) => session.execute(`return document.querySelector('[data-testid=cluster-row-${id}]')?.innerText ?? null`);
async function panelMenu(item) {
  await click(session, X.labelled("k3d actions"));
  await click(session, X.menuItem(item));
}

test("the k3d panel installs k3d with progress and checks it", { skip: skipK3d }, withScreenshot(current, "k3d-install", async () => {
  await navigate("/k8s/cluster");
  await until(async () => (await badges()).includes("k3d is not installed"), "the not-installed badge");
  const seen = new Set();
  await panelMenu("Install k3d");
  await until(async () => {
    for (const b of await badges()) seen.add(b);
    return (await badges()).some((b) => /^k3d .* installed successfully$/.test(b));
  }, "the installation's end");
  assert.ok([...seen].some((b) => b === "Installing..." || /%|Downloaded/.test(b)), `progress was shown: ${[...seen]}`);
  await navigate("/k8s/overview");
  await navigate("/k8s/cluster");
  await until(async () => (await badges()).some((b) => /^k3d \d+\.\d+\.\d+$/.test(b)), "the managed k3d's version");
  await panelMenu("Check for Updates");
  await until(async () => (await bodyText()).includes("Already up to date"), "the up-to-date notice");
}));

test("a k3d cluster is created with its log, connected, stopped, started and deleted", { skip: skipK3d }, withScreenshot(current, "k3d-cluster", async () => {
  const name = `e2e${process.pid}`;
  await click(session, X.button("Create k3d Cluster"));
  await typeInto(session, "//input[@id='cluster-name']", name);
  await click(session, X.inDialog("//button[normalize-space()='Create']"));
  await until(() => session.execute("return !!document.querySelector('[data-testid=create-cluster-log]')"), "the live log");
  await until(async () => (await bodyText()).includes(`Cluster "${name}" created successfully.`), "the creation's end");
  const log = await session.execute("return document.querySelector('[data-testid=create-cluster-log]').innerText");
  assert.match(log, /INFO/);
  await click(session, X.inDialog("//button[normalize-space()='Close']"));

  const id = `k3d-${name}`;
  await until(async () => /running/.test((await rowText(id)) ?? ""), "the running row");
  await click(session, `//*[@data-testid='cluster-row-${id}']//button[normalize-space()='Connect']`);
  await until(() => persisted().lastSelectedK8sClusterId === id, "the connected cluster");
  await navigate("/k8s/overview");
  await until(() => session.execute(`return !!document.querySelector('[data-testid^=node-row-k3d-${name}-server-0]')`), "the k3d server node");

  await navigate("/k8s/cluster");
  await click(session, `//*[@data-testid='cluster-row-${id}']//button[normalize-space()='Stop']`);
  await until(async () => /stopped/.test((await rowText(id)) ?? ""), "the stopped row");
  await click(session, `//*[@data-testid='cluster-row-${id}']//button[normalize-space()='Start']`);
  await until(async () => /running/.test((await rowText(id)) ?? ""), "the started row");
  await click(session, `//*[@data-testid='cluster-row-${id}']//button[@aria-label='Delete']`);
  await click(session, X.inDialog("//button[normalize-space()='Delete']", "alertdialog"));
  await until(async () => (await rowText(id)) === null, "the row's removal");

  await panelMenu("Uninstall");
  await until(async () => (await badges()).includes("k3d is not installed"), "the uninstalled k3d");
}));
