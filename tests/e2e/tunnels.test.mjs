// Public tunnels in the real window against the private dockerd: the inspect page's tunnel
// column installs the tunnel client from the release stand-in and shows the address its
// stand-in prints; stopping the container closes the tunnel; a tunnel outlives a crash of the
// application and is taken back by the next start; quitting leaves no tunnel client running.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { appProcesses, Session, sleep, withScreenshot } from "./webdriver.mjs";
import { click, closeOnEngine, docker, element, engineSocket, startOnEngine, testImage, until, X } from "./engine-window.mjs";

const releases = process.env.TARNOWICK_TEST_RELEASES_HTTP;
const skip = engineSocket && releases ? false : "the docker and releases peers are not running: start them and source their env";
const LABEL = `tarnowick.e2e.tunnels=${process.pid}`;

let session;
let id;
let calls;
const current = () => session;

function toast(text) {
  return session.waitFor(`return [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.textContent).find((t) => t.includes(${JSON.stringify(text)}))`);
}
/** The stand-in's recorded runs: {pid, args, origin}. */
function standins() {
  try {
    return readFileSync(path.join(calls, "calls"), "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l));
  } catch {
    return [];
  }
}
// Running, not a zombie waiting for a parent that may never reap it.
const alive = (pid) => {
  try {
    return !/^\d+ \(.*\) Z /.test(readFileSync(`/proc/${pid}/stat`, "latin1"));
  } catch {
    return false;
  }
};
async function openInspect() {
  await session.execute(`window.confirm = () => true;
    window.history.pushState(null, "", "/info");
    window.dispatchEvent(new PopStateEvent("popstate"));`);
  await element(session, "//th[normalize-space()='Tunnel']");
}
const portRow = (ip) => `//tbody/tr[./td[normalize-space()='${ip}']]`;
const address = (ip) => `${portRow(ip)}//button[contains(normalize-space(), '.trycloudflare.com')]`;
async function listed() {
  const answer = await session.invoke("list_tunnels");
  assert.equal(answer.ok, true);
  return answer.value;
}

describe("public tunnels", { skip }, () => {
  before(async () => {
    calls = mkdtempSync(path.join(os.tmpdir(), "twk-e2e-tunnels-"));
    process.env.TARNOWICK_GITHUB_API = releases;
    process.env.TARNOWICK_GITHUB_DOWNLOADS = releases;
    process.env.TARNOWICK_CLOUDFLARED_DIR = calls;
    id = await docker("run", "-d", "--label", LABEL, "-p", "0.0.0.0::80", "-p", "127.0.0.1::80", testImage, "httpd", "-f", "-p", "80", "-h", "/var/www");
    session = await startOnEngine({ lastSelectedContainerId: id });
  });

  after(async () => {
    await closeOnEngine(session);
    // A failed case may leave a client of a killed application behind: end it by its recorded id.
    for (const { pid } of standins())
      if (alive(pid)) {
        try {
          process.kill(pid, "SIGKILL");
        } catch {}
      }
    await docker("rm", "-f", id).catch(() => {});
    delete process.env.TARNOWICK_GITHUB_API;
    delete process.env.TARNOWICK_GITHUB_DOWNLOADS;
    delete process.env.TARNOWICK_CLOUDFLARED_DIR;
    rmSync(calls, { recursive: true, force: true });
  });

  test("the first tunnel installs the client; its address is copied, listed in the sidebar and closed", withScreenshot(current, "tunnels-create", async () => {
    await openInspect();
    assert.equal((await session.invoke("check_cloudflared_installed")).value, false);
    await click(session, `${portRow("0.0.0.0")}//button[@aria-label='Create Tunnel']`);
    await element(session, address("0.0.0.0"), { timeoutMs: 30000 });
    assert.equal((await session.invoke("check_cloudflared_installed")).value, true);
    await until(() => standins().some((c) => c.origin === 200), "the tunnel to reach the container's port");
    await click(session, address("0.0.0.0"));
    await toast("URL copied to clipboard");
    await element(session, `//aside//*[contains(normalize-space(), '.trycloudflare.com')] | //nav//*[contains(normalize-space(), '.trycloudflare.com')]`);
    await click(session, `${portRow("0.0.0.0")}//button[@aria-label='Close Tunnel']`);
    await until(async () => (await listed()).length === 0, "the tunnel to close");
    await until(() => standins().every((c) => !alive(c.pid)), "the client to end");
  }));

  test("stopping the container closes its tunnel", withScreenshot(current, "tunnels-stop", async () => {
    await click(session, `${portRow("127.0.0.1")}//button[@aria-label='Create Tunnel']`);
    await element(session, address("127.0.0.1"), { timeoutMs: 30000 });
    await docker("stop", "-t", "0", id);
    await until(async () => (await listed()).length === 0, "the stopped container's tunnel to close");
    await docker("start", id);
  }));

  test("batch create from the selection; the row menu's dialog copies both addresses", withScreenshot(current, "tunnels-batch", async () => {
    await openInspect();
    await click(session, "//thead//button[@role='checkbox']");
    await click(session, "//button[contains(normalize-space(), 'Create tunnels for selected ports (2)')]");
    await element(session, address("0.0.0.0"), { timeoutMs: 30000 });
    await element(session, address("127.0.0.1"), { timeoutMs: 30000 });

    const name = (await docker("inspect", "--format", "{{.Name}}", id)).replace(/^\//, "");
    await session.execute(`window.history.pushState(null, "", "/container"); window.dispatchEvent(new PopStateEvent("popstate"));`);
    await element(session, X.row(name));
    await sleep(500);  // a menu opened under a moving pointer would take the release as a choice
    await click(session, X.rowMenu(name));
    await click(session, X.menuItem("More"));
    await click(session, X.menuItem("View Tunnels"));
    await element(session, X.inDialog("//*[contains(normalize-space(), 'Quick Tunnel proxies HTTP only.')]"));
    await click(session, X.inDialog("//button[normalize-space()='Copy URL']"));
    await toast("URL copied to clipboard");
    await click(session, X.inDialog("//button[normalize-space()='Close']"));
    assert.equal((await session.invoke("close_container_tunnels", { containerId: id })).ok, true);
    await until(async () => (await listed()).length === 0, "the container's tunnels to close");
  }));

  test("a tunnel outlives a crash and is taken back by the next start; quitting ends it", withScreenshot(current, "tunnels-adopt", async () => {
    const created = await session.execute(`return new Promise((resolve) => {
      const ch = new window.__TARNOWICK_BRIDGE__.Channel((m) => { if (m.type === "active") resolve(m.url); });
      window.__TARNOWICK_BRIDGE__.invoke("create_tunnels", { containerId: ${JSON.stringify(id)}, ports: [{ hostIp: "127.0.0.1", hostPort: 1, containerPort: 80 }], channel: ch });
    })`);
    assert.match(created, /^https:\/\/[a-z-]+\.trycloudflare\.com$/);
    const file = path.join(session.profile.appData, "tunnels.json");
    await until(() => {
      try {
        const saved = JSON.parse(readFileSync(file, "utf8"));
        return saved.length === 1 && saved[0].url === created;
      } catch {
        return false;
      }
    }, "the tunnel file");
    const pid = JSON.parse(readFileSync(file, "utf8"))[0].pid;
    // The client writes a few more lines after its address; one killed with the application's end of
    // its pipes still unread would die of the broken pipe. Its recorded call comes after its last line.
    await until(() => standins().some((c) => c.pid === pid), "the client to finish its output");
    for (const app of appProcesses(session.profile)) process.kill(app, "SIGKILL");
    session.driver.kill("SIGKILL");
    await until(() => appProcesses(session.profile).length === 0, "the application to die");
    assert.ok(alive(pid), "the client outlived the application");

    const profile = session.profile;
    session = await Session.start({ profile, engineSocket });
    await session.settle();
    const back = await listed();
    assert.deepEqual(back.map((t) => [t.containerId, t.hostIp, t.hostPort, t.url]), [[id, "127.0.0.1", 1, created]]);
    // Quit as a logout does (the driver's own session end does not let the application finish).
    for (const app of appProcesses(profile)) process.kill(app, "SIGTERM");
    await until(() => appProcesses(profile).length === 0, "the application to quit");
    assert.ok(!alive(pid), "quitting ended the adopted client");
    await session.close({ keepProfile: true });
    session = await Session.start({ profile, engineSocket });
    await session.settle();
    assert.deepEqual(await listed(), [], "the next start drops what no longer runs");
    const clients = standins().map((c) => c.pid);
    for (const app of appProcesses(profile)) process.kill(app, "SIGTERM");
    await until(() => appProcesses(profile).length === 0, "the application to quit");
    assert.deepEqual(clients.filter(alive), [], "no tunnel client outlives the application");
  }));
});
