// The configuration pages on the real window against the stand-in API server (scripts/peers:
// TARNOWICK_TEST_KUBECONFIG), with kubectl 1.32 making the objects, changing them behind the
// window's back and reading back what the window wrote.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { click, typeInto, until } from "./engine-window.mjs";
import { importStandIn, kubeconfig, kubectlSync, pickNamespace, startKubeWindow } from "./kube-window.mjs";
import { withScreenshot } from "./webdriver.mjs";

const skip = kubeconfig ? false : "needs the stand-in API server (scripts/peers/start, source DIR/env)";
const ns = `e2e-config-${process.pid}`;
const scratch = mkdtempSync(path.join(os.tmpdir(), "e2e-config-"));
// Bytes that are no UTF-8, a NUL among them.
const BINARY = Buffer.from([0xff, 0x00, 0xfe, 0x80, 0x41]);

const kubectl = kubectlSync;
const get = (what) => JSON.parse(kubectl(["-n", ns, "get", ...what, "-o", "json"]));
const create = (object) => kubectl(["create"], JSON.stringify({ ...object, metadata: { namespace: ns, ...object.metadata } }));

let session;
before(async () => {
  if (skip) return;
  kubectl(["create"], JSON.stringify({ apiVersion: "v1", kind: "Namespace", metadata: { name: ns } }));
  create({
    apiVersion: "v1",
    kind: "ConfigMap",
    metadata: { name: "app", labels: { team: "shop" }, annotations: { note: "keep" } },
    data: { mode: "fast", level: "3" },
    binaryData: { blob: BINARY.toString("base64") },
  });
  create({ apiVersion: "v1", kind: "Secret", metadata: { name: "creds" }, type: "Opaque", data: { user: Buffer.from("admin").toString("base64"), key: BINARY.toString("base64") } });
  ({ session } = await startKubeWindow());
  await importStandIn(session);
  await pickNamespace(session, ns);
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
  rmSync(scratch, { recursive: true, force: true });
});
const current = () => session;
const navigate = (route) => session.navigate(route);
const bodyText = () => session.execute("return document.body.innerText");
const seen = (text, what = text) => until(async () => (await bodyText()).includes(text), what, 30000);
const gone = (text) => until(async () => !(await bodyText()).includes(text), `${text} gone`, 30000);
const valueOf = (key) => `//tr[./td[1][normalize-space()='${key}']]//input[@aria-label='Value']`;

test("the ConfigMaps page lists kubectl's objects and follows a later create and delete without Refresh", { skip }, withScreenshot(current, "k8s-config-list", async () => {
  await navigate("/k8s/config-map");
  await seen("app");
  create({ apiVersion: "v1", kind: "ConfigMap", metadata: { name: "later" }, data: { a: "1" } });
  await seen("later");
  kubectl(["-n", ns, "delete", "configmap", "later"]);
  await gone("later");
}));

test("a config map's data is edited in place and saved; what it does not edit stays; a kubectl change brings the Conflict", { skip }, withScreenshot(current, "k8s-config-edit", async () => {
  await navigate(`/k8s/config-map/app?namespace=${ns}`);
  await until(() => session.execute(`return !!document.evaluate(${JSON.stringify(valueOf("mode"))}, document, null, 9, null).singleNodeValue`), "the data table");
  await typeInto(session, valueOf("mode"), "slow");
  await click(session, "//tr[./td[1][normalize-space()='level']]//button[@aria-label='Delete key']");
  await click(session, "//button[normalize-space()='Add Key']");
  await typeInto(session, "//input[@placeholder='Key']", "added");
  await typeInto(session, "//input[@placeholder='Value']", "new value");
  await click(session, "//button[normalize-space()='Save Changes']");
  await seen("ConfigMap updated");
  const saved = get(["configmap", "app"]);
  assert.deepEqual(saved.data, { mode: "slow", added: "new value" });
  assert.equal(saved.binaryData.blob, BINARY.toString("base64"));
  assert.deepEqual(saved.metadata.labels, { team: "shop" });
  assert.equal(saved.metadata.annotations.note, "keep");

  // Someone else's change after the page loaded: the page's version is old.
  kubectl(["-n", ns, "patch", "configmap", "app", "--type=merge", "-p", JSON.stringify({ data: { mode: "theirs" } })]);
  await typeInto(session, valueOf("mode"), "mine");
  await click(session, "//button[normalize-space()='Save Changes']");
  await seen("Resource has been modified by another user. Please refresh and try again.");
  assert.equal(get(["configmap", "app"]).data.mode, "theirs");
}));

test("a secret's values are masked, its binary value saves to a file byte for byte and survives a text save", { skip }, withScreenshot(current, "k8s-config-secret", async () => {
  await navigate(`/k8s/secret/creds?namespace=${ns}`);
  await seen(`Binary data (${BINARY.length} bytes)`);
  assert.ok(!(await bodyText()).includes("admin"), "the text value is masked");
  await click(session, "//button[normalize-space()='Show All']");
  await until(() => session.execute(`return !!document.evaluate("//input[@aria-label='Value' and @value='admin']", document, null, 9, null).singleNodeValue`), "the revealed value");

  const file = path.join(scratch, "creds-key");
  await session.invoke("plugin:automation|dialog_answer", { paths: [file] });
  await click(session, "//button[@aria-label='Download value']");
  await until(() => {
    try {
      return readFileSync(file).length > 0;
    } catch {
      return false;
    }
  }, "the saved value");
  assert.deepEqual(readFileSync(file), BINARY);

  await typeInto(session, valueOf("user"), "root");
  await click(session, "//button[normalize-space()='Save Changes']");
  await seen("Secret updated");
  const saved = get(["secret", "creds"]);
  assert.equal(Buffer.from(saved.data.user, "base64").toString(), "root");
  assert.deepEqual(Buffer.from(saved.data.key, "base64"), BINARY);
}));
