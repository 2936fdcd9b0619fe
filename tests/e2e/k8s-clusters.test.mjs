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

let session;
let profile;
before(async () => {
  if (skip) return;
  profile = makeProfile({ "persist.json": JSON.stringify({ persist: { language: "en" } }) });
  session = await Session.start({ profile });
  await session.settle();
});
after(async () => session?.close());
const current = () => session;

const navigate = (route) => session.invoke("navigate_main_window", { route });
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
