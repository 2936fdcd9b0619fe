// The YAML page and the custom resources pages on the real window against the stand-in API server
// (scripts/peers: TARNOWICK_TEST_KUBECONFIG), with kubectl 1.32 changing and reading the same objects.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { click, until, X } from "./engine-window.mjs";
import { importStandIn, kubeconfig, kubectlSync, startKubeWindow } from "./kube-window.mjs";
import { withScreenshot } from "./webdriver.mjs";

const skip = kubeconfig ? false : "needs the stand-in API server (scripts/peers/start, source DIR/env)";
const ns = `e2e-yaml-${process.pid}`;
const group = `${ns}.example.com`;
const scratch = mkdtempSync(path.join(os.tmpdir(), "e2e-yaml-"));

const kubectl = kubectlSync;
const get = (what) => JSON.parse(kubectl(["-n", ns, "get", ...what, "-o", "json"]));

const TEXTS = { port: "8080", flag: "true", yes: "yes", mode: "0755", exp: "1e3", empty: "", tilde: "~", lines: "a\nb\n" };

let session;
before(async () => {
  if (skip) return;
  kubectl(["apply"], JSON.stringify({ apiVersion: "v1", kind: "Namespace", metadata: { name: ns } }));
  kubectl(["apply"], JSON.stringify({ apiVersion: "v1", kind: "ConfigMap", metadata: { name: "texts", namespace: ns }, data: TEXTS }));
  ({ session } = await startKubeWindow());
  await importStandIn(session);
});
after(async () => {
  await session?.close();
  if (!skip) {
    for (const what of [["namespace", ns], ["crd", `gears.${group}`]]) {
      try {
        kubectl(["delete", ...what, "--wait=false"]);
      } catch {
        // already gone
      }
    }
  }
  rmSync(scratch, { recursive: true, force: true });
});
const current = () => session;

const bodyText = () => session.execute("return document.body.innerText");
const editorText = () => session.execute("return document.querySelector('.cm-content')?.innerText ?? null");
// The editor's whole text replaced as typing would replace it (select all, insert), which CodeMirror reads from its input events.
const replaceEditorText = (text) =>
  session.execute(
    `const editor = document.querySelector('.cm-content'); editor.focus();
     document.execCommand('selectAll'); document.execCommand('insertText', false, arguments[0]);`,
    [text],
  );
// A link from another page: the YAML page is left first, so it reads the object afresh.
async function openYaml(resource, name, namespace) {
  await session.navigate("/k8s/overview");
  await until(async () => !(await session.execute("return !!document.querySelector('[data-testid=resource-yaml-panel]')")), "the YAML page left");
  // Not session.navigate: the YAML page takes the object from the query and drops it from its address.
  await session.invoke("navigate_main_window", {
    route: `/k8s/yaml?${new URLSearchParams({ resource, name, ...(namespace ? { namespace } : {}) }).toString()}`,
  });
}
async function applyEdited(text) {
  await click(session, X.button("Edit"));
  await replaceEditorText(text);
  await click(session, X.button("Apply"));
  await until(() => session.execute("return !!document.querySelector('[data-testid=yaml-changes]')"), "the apply dialog");
  const changes = await session.execute("return document.querySelector('[data-testid=yaml-changes]').innerText");
  await click(session, X.inDialog("//button[normalize-space()='Apply']"));
  return changes.trim();
}

test("a linked object shows without server fields, and its texts stay texts through an apply", { skip }, withScreenshot(current, "k8s-yaml-texts", async () => {
  await openYaml("v1:configmaps", "texts", ns);
  const text = await until(async () => {
    const t = await editorText();
    return t && t.includes("port:") ? t : null;
  }, "the object's YAML");
  assert.equal(await session.execute("return window.location.search"), "");
  for (const field of ["resourceVersion", "uid", "managedFields", "status:"]) assert.ok(!text.includes(field), `${field} is left out:\n${text}`);
  assert.match(text, /port: "8080"/);
  assert.match(text, /lines: \|\n\s+a\n\s+b/);
  // A comment only: the summary says (root); applied, the data is what it was.
  const changes = await applyEdited(`# reviewed\n${text}`);
  assert.equal(changes, "(root)");
  await until(async () => (await bodyText()).includes("Applied successfully"), "the success notice");
  assert.deepEqual(get(["configmap", "texts"]).data, TEXTS);
}));

test("a field another manager owns brings the force dialog; Force Apply wins; a refusal keeps the editor", { skip }, withScreenshot(current, "k8s-yaml-force", async () => {
  const before = get(["configmap", "texts"]).metadata.resourceVersion;
  kubectl(["apply", "--server-side", "--field-manager=other", "--force-conflicts"],
    JSON.stringify({ apiVersion: "v1", kind: "ConfigMap", metadata: { name: "texts", namespace: ns }, data: { port: "9090" } }));
  await openYaml("v1:configmaps", "texts", ns);
  const text = await until(async () => {
    const t = await editorText();
    return t && t.includes('port: "9090"') ? t : null;
  }, "the changed YAML");
  const changes = await applyEdited(text.replace('port: "9090"', 'port: "7070"'));
  assert.equal(changes, "data.port");
  await until(async () => (await bodyText()).includes("Force apply YAML changes?"), "the force dialog");
  await click(session, X.button("Force Apply"));
  await until(async () => (await bodyText()).includes("Applied successfully"), "the forced apply");
  const after = get(["configmap", "texts"]);
  assert.equal(after.data.port, "7070");
  assert.notEqual(after.metadata.resourceVersion, before);

  // A name the server refuses: its own text, still editing. The page reads the applied object again, so the
  // editor is away for a moment after the notice.
  const applied = await until(async () => {
    const t = await editorText();
    return t && t.includes('port: "7070"') ? t : null;
  }, "the applied YAML");
  const edited = applied.replace("name: texts", "name: Bad_Name");
  await applyEdited(edited);
  await until(async () => (await bodyText()).includes('ConfigMap \\"Bad_Name\\" is invalid') || (await bodyText()).includes('ConfigMap "Bad_Name" is invalid'), "the server's refusal");
  assert.ok(await session.execute("return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Cancel')"));
  await click(session, X.inDialog("//button[normalize-space()='Cancel']"));
  await click(session, X.button("Cancel"));
}));

test("Download saves the editor's text to the file chosen", { skip }, withScreenshot(current, "k8s-yaml-download", async () => {
  await openYaml("v1:configmaps", "texts", ns);
  await until(async () => (await editorText())?.includes("port:"), "the YAML");
  const file = path.join(scratch, "texts.yaml");
  await session.invoke("plugin:automation|dialog_answer", { paths: [file] });
  await click(session, X.button("Download"));
  await until(async () => (await bodyText()).includes(`Saved ${file}`), "the saved notice");
  const saved = readFileSync(file, "utf8");
  assert.match(saved, /^apiVersion: v1\n/);
  assert.match(saved, /port: "7070"/);
}));

test("a CRD applied with kubectl shows as a type, its objects list, open as YAML and delete after their finalizer", { skip }, withScreenshot(current, "k8s-custom-resources", async () => {
  kubectl(["apply"], JSON.stringify({
    apiVersion: "apiextensions.k8s.io/v1",
    kind: "CustomResourceDefinition",
    metadata: { name: `gears.${group}` },
    spec: {
      group,
      scope: "Namespaced",
      names: { plural: "gears", singular: "gear", kind: "Gear" },
      versions: [{ name: "v1", served: true, storage: true, schema: { openAPIV3Schema: { type: "object", "x-kubernetes-preserve-unknown-fields": true } } }],
    },
  }));
  kubectl(["apply"], JSON.stringify({ apiVersion: `${group}/v1`, kind: "Gear", metadata: { name: "g1", namespace: "default", finalizers: ["example.com/hold"] }, spec: { teeth: 12 } }));
  await session.navigate("/k8s/custom-resources");
  const row = `//*[@data-testid='crd-row-gears.${group}']`;
  await until(() => session.execute(`return !!document.evaluate("${row}", document, null, 9, null).singleNodeValue`), "the type's row");
  const cells = await session.execute(`return [...document.evaluate("${row}", document, null, 9, null).singleNodeValue.querySelectorAll('td')].map((c) => c.innerText.trim())`);
  assert.deepEqual(cells.slice(0, 4), ["Gear", group, "Namespaced", "v1"]);
  assert.match(cells[4], /^\d+m$/);
  await click(session, `${row}/td[1]`);
  await until(async () => (await bodyText()).includes("g1"), "the object in the current namespace");
  await click(session, `//tr[.//*[normalize-space()='g1']]//button[normalize-space()='YAML']`);
  await until(async () => (await editorText())?.includes("teeth: 12"), "the object's YAML");

  await session.navigate(`/k8s/custom-resources/${group}/gears`);
  await until(async () => (await bodyText()).includes("g1"), "the list again");
  await session.execute("window.confirm = () => true");
  await click(session, `//tr[.//*[normalize-space()='g1']]//button[normalize-space()='Delete']`);
  await until(async () => (await bodyText()).includes("g1 deleted successfully"), "the deletion notice");
  const held = JSON.parse(kubectl(["-n", "default", "get", `gears.${group}`, "g1", "-o", "json"]));
  assert.ok(held.metadata.deletionTimestamp, "the finalizer keeps the object, marked for deletion");
  kubectl(["-n", "default", "patch", `gears.${group}`, "g1", "--type=merge", "-p", '{"metadata":{"finalizers":null}}']);
  await click(session, X.button("Refresh"));
  await until(async () => (await bodyText()).includes("No instances found"), "the object gone");
}));
