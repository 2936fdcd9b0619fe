// The network, storage and access pages on the real window against the stand-in API server
// (scripts/peers: TARNOWICK_TEST_KUBECONFIG), their objects made by kubectl 1.32.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { click, until, X } from "./engine-window.mjs";
import { importStandIn, kubeconfig, kubectlSync, pickNamespace, startKubeWindow } from "./kube-window.mjs";
import { withScreenshot } from "./webdriver.mjs";

const skip = kubeconfig ? false : "needs the stand-in API server (scripts/peers/start, source DIR/env)";
const ns = `e2e-net-${process.pid}`;

const kubectl = kubectlSync;
const create = (object) => kubectl(["create"], JSON.stringify({ ...object, metadata: { namespace: ns, ...object.metadata } }));

let session;
before(async () => {
  if (skip) return;
  kubectl(["create"], JSON.stringify({ apiVersion: "v1", kind: "Namespace", metadata: { name: ns } }));
  create({ apiVersion: "v1", kind: "Service", metadata: { name: "web" }, spec: { selector: { app: "web" }, ports: [{ name: "http", port: 80, targetPort: 8080 }] } });
  create({ apiVersion: "v1", kind: "Service", metadata: { name: "bare" }, spec: { ports: [{ port: 81 }] } });
  create({ apiVersion: "v1", kind: "Service", metadata: { name: "outside" }, spec: { type: "ExternalName", externalName: "example.com" } });
  create({
    apiVersion: "rbac.authorization.k8s.io/v1",
    kind: "Role",
    metadata: { name: "reader" },
    rules: [{ apiGroups: [""], resources: ["pods"], verbs: ["get", "list"] }],
  });
  create({
    apiVersion: "rbac.authorization.k8s.io/v1",
    kind: "RoleBinding",
    metadata: { name: "read-pods" },
    roleRef: { apiGroup: "rbac.authorization.k8s.io", kind: "Role", name: "reader" },
    subjects: [{ kind: "ServiceAccount", name: "bot", namespace: ns }, { kind: "User", name: "jane", apiGroup: "rbac.authorization.k8s.io" }],
  });
  ({ session } = await startKubeWindow());
  await importStandIn(session);
  await pickNamespace(session, ns);
});
after(async () => {
  await session?.close();
  if (!skip) {
    try {
      kubectl(["delete", "namespace", ns, "--wait=false"]);
      kubectl(["delete", "storageclass", `${ns}-fast`, "--wait=false"]);
    } catch {
      // already gone
    }
  }
});
const image = process.env.TARNOWICK_TEST_IMAGE ?? "tarnowick-test:latest";
const current = () => session;
const navigate = (route) => session.navigate(route);
const bodyText = () => session.execute("return document.body.innerText");
const seen = (text, what = text) => until(async () => (await bodyText()).includes(text), what, 30000);
const rowButton = (name) => `//tr[.//a[normalize-space()='${name}']]//button[normalize-space()='Forward']`;
const disabled = (xpath) => session.execute(`return document.evaluate(${JSON.stringify(xpath)}, document, null, 9, null).singleNodeValue?.disabled ?? null`);

test("services show their ports; Forward hands a selecting service over, and is off with its reason for the others", { skip }, withScreenshot(current, "k8s-services", async () => {
  await navigate("/k8s/service");
  await seen("80:8080/TCP");
  await until(async () => (await disabled(rowButton("bare"))) === true, "the bare service's Forward off");
  assert.equal(await disabled(rowButton("outside")), true);
  assert.equal(await disabled(rowButton("web")), false);
  await click(session, rowButton("web"));
  await until(async () => (await session.execute("return window.location.pathname")) === "/k8s/port-forward", "the port forwarding page");
  const query = new URLSearchParams(await session.execute("return window.location.search"));
  assert.deepEqual([...query.entries()], [["target_type", "Service"], ["target_name", "web"], ["namespace", ns]]);
}));

test("a role's rules and a binding's subjects load on first expansion", { skip }, withScreenshot(current, "k8s-access", async () => {
  await navigate("/k8s/role");
  await click(session, "//tr[.//*[normalize-space()='reader']]");
  await seen('"" (core)');
  await seen("pods");
  await navigate("/k8s/role-binding");
  await seen("Role/reader");
  await click(session, "//tr[.//*[normalize-space()='read-pods']]");
  await seen("jane");
  await seen(`(${ns})`);
  await seen("rbac.authorization.k8s.io");
}));

test("endpoints follow a pod's readiness without Refresh", { skip: skip || (process.env.TARNOWICK_TEST_DOCKER_SOCK ? false : "needs the docker peer for the stand-in's pods") }, withScreenshot(current, "k8s-endpoints", async () => {
  await navigate("/k8s/endpoint");
  await seen("web");
  kubectl(["-n", ns, "run", "web-1", "--image", image, "--labels", "app=web", "--restart=Never", "--command", "--", "sleep", "3600"]);
  kubectl(["-n", ns, "wait", "--for=condition=Ready", "pod/web-1", "--timeout=120s"]);
  const ip = JSON.parse(kubectl(["-n", ns, "get", "pod", "web-1", "-o", "json"])).status.podIP;
  await seen(`${ip}:8080`, "the ready pod's address");
}));

test("an ingress's rules, the default class mark and a claim's deletion", { skip }, withScreenshot(current, "k8s-storage-ingress", async () => {
  create({
    apiVersion: "networking.k8s.io/v1",
    kind: "Ingress",
    metadata: { name: "site" },
    spec: {
      tls: [{ hosts: ["shop.example.com"], secretName: "shop-tls" }],
      rules: [{ host: "shop.example.com", http: { paths: [{ path: "/api", pathType: "Prefix", backend: { service: { name: "web", port: { name: "http" } } } }] } }],
    },
  });
  kubectl(["create"], JSON.stringify({
    apiVersion: "storage.k8s.io/v1",
    kind: "StorageClass",
    metadata: { name: `${ns}-fast`, annotations: { "storageclass.kubernetes.io/is-default-class": "true" } },
    provisioner: "example.com/fast",
  }));
  create({ apiVersion: "v1", kind: "PersistentVolumeClaim", metadata: { name: "data" }, spec: { accessModes: ["ReadWriteOnce"], resources: { requests: { storage: "1Gi" } } } });

  await navigate("/k8s/ingress");
  await click(session, "//a[normalize-space()='site']");
  await seen("/api");
  await seen("web:http");
  await seen("shop-tls");

  await navigate("/k8s/storage-class");
  await click(session, `//tr[.//*[normalize-space()='${ns}-fast']]`);
  await until(() => session.execute(`return [...document.querySelectorAll('tr')].some((tr) => tr.innerText.includes('${ns}-fast') && tr.innerText.includes('Default'))`), "the default mark");

  await navigate("/k8s/pvc");
  await click(session, "//tr[.//*[normalize-space()='data']]");
  await click(session, "//button[normalize-space()='Delete']");
  await click(session, X.inDialog("//button[normalize-space()='Delete']", "alertdialog"));
  await seen("PVC deleted");
  await until(() => {
    try {
      kubectl(["-n", ns, "get", "pvc", "data"]);
      return false;
    } catch {
      return true;
    }
  }, "the claim gone from the server");
  await until(async () => (await bodyText()).includes(`No PVCs found in namespace ${ns}`), "the row gone without Refresh");
}));
