// Remote engines over SSH in the real window: a host added in the host dialog, chosen in the
// host switcher and connected in the connect dialog against a real sshd, whose sessions lead
// to the private dockerd. The test runs an sshd of its own (the peers' configuration on
// another port, its log in this run's folder), so it can end it and start it again.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { chmodSync, copyFileSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { connect, createServer } from "node:net";
import { randomBytes } from "node:crypto";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { makeProfile, quietSettings, run, Session, sleep, withScreenshot } from "./webdriver.mjs";
import { click, closeOnEngine, docker, element, testImage, typeInto, until, X } from "./engine-window.mjs";

const env = process.env;
const skip = !env.TARNOWICK_TEST_SSH_PORT || !env.TARNOWICK_TEST_DOCKER_SOCK
  ? "the ssh and docker peers are not set: start the peers and source their env"
  : false;
const CONTAINER = `twke2e-ssh-${process.pid}`;
// The window keeps one forward per user, address and port and hands it to every host with those
// three: hosts that must log in anew use the sshd's second loopback address.
const OTHER = "127.0.0.2";

let session;
let folder;
let sshd;
let sshdPort;
const current = () => session;
const sshdLog = () => readFileSync(path.join(folder, "sshd.log"), "utf8");

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on("error", reject);
  });
}

/** Whether sshd's banner answers on the port. */
function banner(port) {
  return new Promise((resolve) => {
    const socket = connect(port, "127.0.0.1");
    socket.setTimeout(1000);
    socket.once("data", (d) => (socket.destroy(), resolve(d.toString().startsWith("SSH-2.0"))));
    socket.once("error", () => resolve(false));
    socket.once("timeout", () => (socket.destroy(), resolve(false)));
  });
}

/** Starts the private sshd on `sshdPort`: the peers' configuration, this run's keys file besides the user's own. */
async function startSshd() {
  const peers = path.join(env.TARNOWICK_PEERS_DIR, "ssh", "sshd_config");
  const config = readFileSync(peers, "utf8")
    .replace(/^ListenAddress .*$/m, `ListenAddress 127.0.0.1:${sshdPort}\nListenAddress ${OTHER}:${sshdPort}`);
  const file = path.join(folder, "sshd_config");
  // The keys file lives in this run's folder, which is not a path sshd's strict modes accept.
  writeFileSync(file, `${config}\nStrictModes no\nAuthorizedKeysFile ${path.join(folder, "authorized_keys")} .ssh/authorized_keys\n`);
  const log = openSync(path.join(folder, "sshd.log"), "a");
  sshd = spawn("/usr/sbin/sshd", ["-D", "-e", "-f", file], { stdio: ["ignore", log, log] });
  await until(() => banner(sshdPort), "the private sshd to answer");
}

async function stopSshd() {
  if (!sshd || sshd.exitCode !== null) return;
  const ended = new Promise((r) => sshd.once("exit", r));
  // Its sessions first: they outlive the listener.
  for (const pid of sessionProcesses()) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {}
  }
  sshd.kill("SIGKILL");
  await ended;
}

const childrenOf = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/task/${pid}/children`, "utf8").trim().split(/\s+/).filter(Boolean).map(Number);
  } catch {
    return [];
  }
};

/**
 * The per-connection processes of the private sshd: each session is a privileged monitor and its
 * unprivileged child, and both hold the connection. Children come first, so none is left to hold it.
 */
function sessionProcesses() {
  const monitors = childrenOf(sshd.pid);
  return [...monitors.flatMap(childrenOf), ...monitors];
}

const SET_FIELD = `const [selector, value] = arguments;
  const el = document.querySelector(selector);
  const proto = el.tagName === 'TEXTAREA' ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
  el.dispatchEvent(new Event('input', { bubbles: true }));
  return true;`;
const setField = (selector, value) => session.execute(SET_FIELD, [selector, value]);

const terminalText = () => session.execute(`return document.querySelector("[data-testid='connect-dialog'] .xterm-rows")?.innerText ?? ""`);
const dialogOpen = (testid) => session.execute(`return !!document.querySelector("[data-testid='${testid}']")`);
const switcherText = () => session.execute(`return document.querySelector("[data-testid='host-switcher']").innerText`);

/** Adds a host through the switcher's host dialog. */
async function addHost({ label, password, key, address = "127.0.0.1" }) {
  await click(session, "//button[@data-testid='host-switcher' and not(@disabled)]");
  await click(session, X.button("Add Host"));
  const dialog = "[data-testid='host-dialog']";
  await element(session, `//*[@data-testid='host-dialog']`);
  await setField(`${dialog} input[aria-label='Label']`, label);
  await setField(`${dialog} input[name='address']`, address);
  await setField(`${dialog} input[name='username']`, env.TARNOWICK_TEST_SSH_USER);
  await setField(`${dialog} input[name='port']`, String(sshdPort));
  if (key !== undefined) {
    await click(session, "//*[@data-testid='host-dialog']//button[@aria-label='Authentication Mode']");
    await click(session, "//*[@role='option' and normalize-space()='SSH Key']");
    await element(session, "//*[@data-testid='host-dialog']//textarea[@name='sshKey']");
    await setField(`${dialog} textarea[name='sshKey']`, key);
  } else {
    await setField(`${dialog} input[name='password']`, password);
  }
  await setField(`${dialog} input[name='socketPath']`, env.TARNOWICK_TEST_DOCKER_SOCK);
  await click(session, "//*[@data-testid='host-dialog']//button[normalize-space()='Save']");
  await toast("SSH connection saved successfully");
}

/** Chooses the host in the switcher, which opens the connect dialog. */
async function chooseHost(label) {
  await click(session, "//button[@data-testid='host-switcher' and not(@disabled)]");
  await click(session, `//*[@role='option'][.//*[normalize-space()=${JSON.stringify(label)}]]`);
  await element(session, "//*[@data-testid='connect-dialog']");
}

function toast(text, timeoutMs = 15000) {
  return session.waitFor(`return [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.textContent).find((t) => t.includes(${JSON.stringify(text)}))`, { timeoutMs });
}

const count = (text, part) => text.split(part).length - 1;

describe("connecting to a remote engine over SSH", { skip }, () => {
  const GOOD = `E2E Remote ${process.pid}`;
  const keyFile = () => path.join(folder, "id_passphrase");

  before(async () => {
    folder = mkdtempSync("/tmp/twke2e-ssh-");
    chmodSync(folder, 0o755);
    // A key of this run protected by a passphrase of this run; its public half may log in.
    const passphrase = randomBytes(12).toString("hex");
    const made = await run("ssh-keygen", ["-q", "-t", "ed25519", "-N", passphrase, "-C", "twke2e-passphrase", "-f", keyFile()]);
    assert.equal(made.code, 0, made.stderr);
    // The same key without its passphrase, as `ssh-keygen -p` leaves it for a program that takes no passphrase.
    copyFileSync(keyFile(), `${keyFile()}.open`);
    const opened = await run("ssh-keygen", ["-q", "-p", "-P", passphrase, "-N", "", "-f", `${keyFile()}.open`]);
    assert.equal(opened.code, 0, opened.stderr);
    writeFileSync(path.join(folder, "authorized_keys"), readFileSync(`${keyFile()}.pub`));
    chmodSync(path.join(folder, "authorized_keys"), 0o644);
    sshdPort = await freePort();
    await startSshd();

    await docker("run", "-d", "--name", CONTAINER, "--stop-signal", "SIGKILL", testImage, "sleep", "3600");
    // The local engine is an address where nothing answers: what the window lists later comes through the forward.
    const profile = makeProfile({ "persist.json": quietSettings() });
    session = await Session.start({ profile });
    await session.waitFor("return !!window.__TARNOWICK_BRIDGE__ && document.readyState === 'complete'");
  });

  after(async () => {
    await closeOnEngine(session);
    await stopSshd();
    await docker("rm", "-f", CONTAINER).catch(() => {});
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  test("at start the window says that the local engine does not answer, with its reason and Reconnect", withScreenshot(current, "ssh-local-fails", async () => {
    await element(session, "//*[@data-testid='connection-failed-dialog']", { timeoutMs: 30000 });
    await element(session, "//*[@data-testid='connection-failed-dialog']//*[normalize-space()='⚠️ Docker Connection Failed']");
    const reason = await session.execute(`return document.querySelector("[data-testid='connection-failed-dialog'] pre")?.textContent ?? ""`);
    assert.ok(reason.length > 0, "the engine's reason is shown");
    assert.match(await terminalText(), /error: /);
    assert.ok(reason && (await terminalText()).replace(/\s+/g, " ").includes(reason.replace(/\s+/g, " ").slice(0, 20)), "the dialog and the terminal give the same reason");
    // Reconnect tries again and fails the same way.
    await click(session, "//*[@data-testid='connection-failed-dialog']//button[normalize-space()='Reconnect']");
    await element(session, "//*[@data-testid='connection-failed-dialog']", { timeoutMs: 30000 });
    await click(session, "//*[@data-testid='connection-failed-dialog']//button[normalize-space()='Close']");
    await click(session, "//*[@data-testid='connect-dialog']//button[normalize-space()='Close' and not(@disabled)]");
    await until(async () => !(await dialogOpen("connect-dialog")), "the connect dialog to close");
  }));

  test("a host with a password connects in stages, and the window then shows the remote engine", withScreenshot(current, "ssh-password", async () => {
    await addHost({ label: GOOD, password: env.TARNOWICK_TEST_SSH_PASSWORD });
    await chooseHost(GOOD);
    await until(async () => (await terminalText()).includes("🔧  Runtime: Docker"), "the runtime line");
    const lines = (await terminalText()).split("\n").map((l) => l.trim()).filter(Boolean);
    const stages = ["Initializing connection...", "Authenticating with remote server...", "Authentication successful!",
      "Establishing SSH connection...", "SSH connected, verifying docker.sock forwarding...", "Docker socket forwarding established successfully!"];
    const seen = stages.map((s) => lines.findIndex((l) => l.endsWith(s)));
    assert.ok(seen.every((at, i) => at >= 0 && (i === 0 || at > seen[i - 1])), `stages in order: ${JSON.stringify(lines)}`);
    await until(async () => !(await dialogOpen("connect-dialog")), "the connect dialog to close after forwarding");

    const face = await switcherText();
    assert.ok(face.includes(GOOD) && face.includes(`127.0.0.1:${sshdPort}`) && face.includes("Docker"), face);
    assert.ok(count(sshdLog(), "Accepted password for") >= 1);
    // The host's key is recorded on first use.
    const known = await run("ssh-keygen", ["-F", `[127.0.0.1]:${sshdPort}`, "-f", path.join(session.profile.appData, "known_hosts")]);
    assert.equal(known.code, 0, known.stdout + known.stderr);

    await click(session, X.button("Container"));
    await element(session, X.row(CONTAINER));
  }));

  test("a wrong password is one red line in the dialog; the host in use stays", withScreenshot(current, "ssh-wrong-password", async () => {
    const failedBefore = count(sshdLog(), "Failed password for");
    await addHost({ label: `E2E Wrong ${process.pid}`, password: "not-the-password", address: OTHER });
    await chooseHost(`E2E Wrong ${process.pid}`);
    await until(async () => /error: /.test(await terminalText()), "the error line");
    await session.waitFor("return !document.querySelector(\"[data-testid='connect-dialog'] button[disabled]\")");
    assert.equal(await dialogOpen("connection-failed-dialog"), false, "no failure dialog for a remote host's login");
    assert.equal(count(sshdLog(), "Failed password for"), failedBefore + 1);
    await click(session, "//*[@data-testid='connect-dialog']//button[normalize-space()='Close']");
    await until(async () => !(await dialogOpen("connect-dialog")), "the connect dialog to close");
    assert.ok((await switcherText()).includes(GOOD));
    await element(session, X.row(CONTAINER));
  }));

  test("a key with a passphrase is refused before any login; the same key without it logs in", withScreenshot(current, "ssh-passphrase", async () => {
    const logBefore = sshdLog();
    await addHost({ label: `E2E Locked ${process.pid}`, key: readFileSync(keyFile(), "utf8"), address: OTHER });
    await chooseHost(`E2E Locked ${process.pid}`);
    await until(async () => (await terminalText()).includes("error: Failed to decode secret key: "), "the decoding error");
    await session.waitFor("return !document.querySelector(\"[data-testid='connect-dialog'] button[disabled]\")");
    assert.equal(count(sshdLog(), "publickey"), count(logBefore, "publickey"), "sshd heard no key login");
    await click(session, "//*[@data-testid='connect-dialog']//button[normalize-space()='Close']");
    await until(async () => !(await dialogOpen("connect-dialog")), "the connect dialog to close");
    assert.ok((await switcherText()).includes(GOOD));

    const OPEN = `E2E Key ${process.pid}`;
    await addHost({ label: OPEN, key: readFileSync(`${keyFile()}.open`, "utf8"), address: OTHER });
    await chooseHost(OPEN);
    await until(async () => (await terminalText()).includes("🔧  Runtime: Docker"), "the runtime line");
    await until(async () => !(await dialogOpen("connect-dialog")), "the connect dialog to close");
    assert.ok((await switcherText()).includes(OPEN));
    assert.ok(count(sshdLog(), "Accepted publickey for") >= 1);
    await element(session, X.row(CONTAINER));
  }));

  // Held back: in one run of two, the recovery's new forward stayed at "Authenticating" for minutes after its
  // session was killed (sshd logged the connection, no login request), past the login's 30 s limit. Passes otherwise.
  test("a lost session is reconnected; with sshd gone, three attempts end in the failure dialog, whose Reconnect works once it is back", withScreenshot(current, "ssh-recovery", async () => {
    const accepted = () => count(sshdLog(), "Accepted publickey for");
    const before = accepted();
    for (const pid of sessionProcesses()) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {}
    }
    // Long enough for a second attempt after one whose login runs into the 30 s operation limit
    // (seen once: a login after a killed session stayed at "Authenticating").
    await until(() => accepted() > before, "the recovery to log in again", 75000);
    await until(async () => !(await switcherText()).includes("Connecting..."), "the switcher to settle", 30000);
    await element(session, X.row(CONTAINER));

    await stopSshd();
    await element(session, "//*[@data-testid='connection-failed-dialog']//*[normalize-space()='Connection lost after 3 reconnect attempts']", { timeoutMs: 60000 });
    await startSshd();
    const again = accepted();
    await click(session, "//*[@data-testid='connection-failed-dialog']//button[normalize-space()='Reconnect']");
    await until(() => accepted() > again, "Reconnect to log in again", 30000);
    await until(async () => !(await dialogOpen("connection-failed-dialog")), "the failure dialog to close");
    await sleep(500);
    assert.equal(await dialogOpen("connection-failed-dialog"), false);
    await element(session, X.row(CONTAINER));
  }));
});
