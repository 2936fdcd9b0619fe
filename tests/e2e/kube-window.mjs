// The window on the stand-in API server (scripts/peers: "kube"), for the Kubernetes pages'
// tests: the stand-in's kubeconfig and context, kubectl 1.32 on it, and the window started on
// a fresh English profile with no KUBECONFIG of its own, the context imported through the
// clusters page's Connect Existing, and the test's namespace picked in the sidebar.
import { execFileSync, spawn } from "node:child_process";
import { click, typeInto, until, X } from "./engine-window.mjs";
import { makeProfile, Session } from "./webdriver.mjs";

export const kubeconfig = process.env.TARNOWICK_TEST_KUBECONFIG;
export const kubeContext = process.env.TARNOWICK_TEST_KUBE_CONTEXT ?? "twk-stand";

const KUBECTL = "/usr/bin/kubectl";
const on = (args, input) => ["--kubeconfig", kubeconfig, "--context", kubeContext, ...args, ...(input !== undefined ? ["-f", "-"] : [])];

/** kubectl's output, waited for; `input`, when given, is the text it reads as `-f -`. */
export function kubectlSync(args, input) {
  return execFileSync(KUBECTL, on(args, input), { input, encoding: "utf8", stdio: ["pipe", "pipe", "pipe"] });
}

/** The same without blocking the test's process: its output once it ends with 0, else an error with its text. */
export function kubectl(args, input) {
  return new Promise((resolve, reject) => {
    const child = spawn(KUBECTL, on(args, input), { stdio: ["pipe", "pipe", "pipe"] });
    let out = "";
    let err = "";
    const timer = setTimeout(() => child.kill("SIGKILL"), 180000);
    child.stdout.on("data", (d) => (out += d));
    child.stderr.on("data", (d) => (err += d));
    child.on("close", (code) => {
      clearTimeout(timer);
      if (code === 0) resolve(out);
      else reject(new Error(`kubectl ${args.join(" ")}: ${err || out}`));
    });
    child.stdin.end(input ?? "");
  });
}

/** The window on a fresh English profile that names no kubeconfig of its own. */
export async function startKubeWindow() {
  const profile = makeProfile({ "persist.json": JSON.stringify({ persist: { language: "en" } }) });
  delete profile.env.KUBECONFIG;
  const session = await Session.start({ profile });
  await session.settle();
  return { session, profile };
}

/** The stand-in's context imported through Connect Existing, once the window says so. */
export async function importStandIn(session) {
  await session.navigate("/k8s/cluster");
  await click(session, X.button("Connect Existing"));
  await typeInto(session, "//input[@id='import-context']", kubeContext);
  await typeInto(session, "//input[@id='import-path']", kubeconfig);
  await click(session, X.inDialog("//button[normalize-space()='Connect']"));
  await until(() => session.execute("return document.body.innerText.includes(arguments[0])", [`Imported context "${kubeContext}"`]), "the import notice", 30000);
}

/** `ns` as the sidebar's namespace, once the page holds it. */
export async function pickNamespace(session, ns) {
  await click(session, "//*[@data-sidebar-panel]//button[@role='combobox']");
  await click(session, `//*[@role='option' and normalize-space()='${ns}']`);
  await until(() => session.execute(`return window.__TARNOWICK_AUTOMATION__.app.getState().currentK8sNamespace === ${JSON.stringify(ns)}`), "the namespace");
}
