// A small WebDriver client for end-to-end tests: starts WebKitWebDriver, opens
// a session on the real application and runs scripts in its page.
import { execFile, spawn } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, "../..");
export const appBinary = path.resolve(repoRoot, process.env.TARNOWICK_APP ?? "build/tarnowick");
export const artifacts = path.join(here, "artifacts");

export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on("error", reject);
  });
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The application identifier of the build: it names the folders below.
export const identifier = process.env.TARNOWICK_IDENTIFIER ?? "app.tarnowick.desktop";

// A private user profile: home, data, configuration, cache and runtime
// folders of its own, so each run starts fresh and several instances can run
// side by side without finding each other. `files` are written into the
// application data folder first ({"persist.json": "..."}).
export function makeProfile(files = {}) {
  const root = mkdtempSync(path.join(os.tmpdir(), "tarnowick-e2e-"));
  const dirs = {
    HOME: path.join(root, "home"),
    XDG_DATA_HOME: path.join(root, "data"),
    XDG_CONFIG_HOME: path.join(root, "config"),
    XDG_CACHE_HOME: path.join(root, "cache"),
    XDG_RUNTIME_DIR: path.join(root, "run"),
  };
  for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true });
  chmodSync(dirs.XDG_RUNTIME_DIR, 0o700);
  const appData = path.join(dirs.XDG_DATA_HOME, identifier);
  mkdirSync(appData, { recursive: true });
  for (const [name, text] of Object.entries(files)) writeFileSync(path.join(appData, name), text);
  return {
    root,
    appData,
    logFile: path.join(appData, "logs", "Tarnowick.log"),
    env: { ...process.env, ...dirs },
    // The web view's helper processes may still be writing caches as they end.
    remove: () => {
      try {
        rmSync(root, { recursive: true, force: true, maxRetries: 8, retryDelay: 50 });
      } catch {}
    },
  };
}

// The process ids of the application running with this profile (found by its
// executable and its runtime folder), e.g. after a restart the driver lost.
export function appProcesses(profile) {
  const mark = `XDG_RUNTIME_DIR=${profile.env.XDG_RUNTIME_DIR}`;
  // An instance whose file an installed update replaced still counts: it may restart.
  const images = [appBinary, `${appBinary} (deleted)`];
  const pids = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (!images.includes(readlinkSync(`/proc/${entry}/exe`))) continue;
      if (readFileSync(`/proc/${entry}/environ`, "latin1").split("\0").includes(mark)) pids.push(Number(entry));
    } catch {}
  }
  return pids;
}

// The process ids of `parent`'s children whose name (/proc/PID/comm, cut to 15
// characters by the kernel) starts with `name`, e.g. a window's web processes.
export function childProcesses(parent, name) {
  const pids = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const ppid = readFileSync(`/proc/${entry}/stat`, "utf8").replace(/^.*\) /, "").split(" ")[1];
      if (ppid === String(parent) && readFileSync(`/proc/${entry}/comm`, "utf8").startsWith(name)) pids.push(Number(entry));
    } catch {}
  }
  return pids;
}

// Runs a program to its end; resolves with {code, stdout, stderr}.
export function run(program, args = [], options = {}) {
  return new Promise((resolve) => {
    execFile(program, args, { timeout: 20000, ...options }, (error, stdout, stderr) =>
      resolve({ code: error ? (error.code ?? 1) : 0, stdout, stderr }));
  });
}

export const xdotool = (...args) => run("xdotool", args);

// Settings that keep the page away from any engine, so that its start-up
// calls (log level, palette shortcut) are all it sends to the core and no
// tray snapshot of its own interleaves with a test's.
export const quietSettings = (extra = {}) =>
  JSON.stringify({ persist: { localConnectionType: "tcp", tcpAddress: "tcp://127.0.0.1:9", ...extra } });

// Runs a program in a private mount namespace whose /run/docker.sock is `socket`:
// the application's built-in local engine (the system default socket) is then the
// test peer's dockerd, without touching the machine's own /run.
const withEngineSocket = `set -e
keep="$1"; socket="$2"; shift 2
mount --bind /run "$keep"
mount -t tmpfs -o mode=0755 tmpfs /run
for entry in "$keep"/* "$keep"/.[!.]*; do
  if [ -e "$entry" ] || [ -L "$entry" ]; then ln -s "$entry" "/run/\${entry##*/}"; fi
done
ln -sfn "$socket" /run/docker.sock
exec "$@"`;

/** `command` run in such a namespace; the machine's /run is bound at `keep` (a folder of the caller's) in it. */
export function withEngineAt(socket, keep, command) {
  mkdirSync(keep, { recursive: true });
  return ["unshare", "--mount", "--propagation", "private", "sh", "-c", withEngineSocket, "sh", keep, socket, ...command];
}

function driverCommand(port, profile, engineSocket, target) {
  const driver = ["WebKitWebDriver", `--port=${port}`, "--host=127.0.0.1"];
  if (target) return [...driver, `--target=${target}`];
  if (!engineSocket) return driver;
  return withEngineAt(engineSocket, path.join(profile.root, "host-run"), driver);
}

export class Session {
  // `engineSocket`: the engine the application finds at the system default socket path.
  // `target`: "host:port" of an application already running with WEBKIT_INSPECTOR_SERVER
  // set to it (and --automation), which the driver attaches to instead of starting one.
  static async start({ timeoutMs = 30000, profile = makeProfile(), engineSocket, target } = {}) {
    const port = await freePort();
    // The driver starts the application, which inherits this environment.
    const [program, ...args] = driverCommand(port, profile, engineSocket, target);
    const driver = spawn(program, args, {
      stdio: ["ignore", "pipe", "pipe"],
      env: profile.env,
    });
    let driverLog = "";
    driver.stdout.on("data", (d) => (driverLog += d));
    driver.stderr.on("data", (d) => (driverLog += d));
    const base = `http://127.0.0.1:${port}`;
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      try {
        const r = await fetch(`${base}/status`);
        if (r.ok) break;
      } catch {}
      if (Date.now() > deadline) {
        driver.kill("SIGKILL");
        throw new Error(`WebKitWebDriver did not start: ${driverLog}`);
      }
      await sleep(100);
    }
    const s = new Session(base, driver, () => driverLog);
    s.profile = profile;
    const created = await s.request("POST", "/session", {
      capabilities: {
        alwaysMatch: {
          "webkitgtk:browserOptions": { binary: appBinary, args: ["--automation"] },
        },
      },
    });
    s.id = created.sessionId;
    return s;
  }

  constructor(base, driver, log) {
    this.base = base;
    this.driver = driver;
    this.log = log;
  }

  // `timeoutMs`: how long to wait for the driver's answer (by default, as long as it takes).
  async request(method, route, body, { timeoutMs } = {}) {
    const started = Date.now();
    // A driver command that keeps the test waiting is a fault of its own: the log names it,
    // since the waits that retry on errors would hide it.
    const slow = (how) => {
      if (Date.now() - started > 10000) console.error(`webdriver: ${method} ${route} ${how} after ${Date.now() - started} ms`);
    };
    let r;
    try {
      r = await fetch(this.base + route, {
        method,
        headers: { "content-type": "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: timeoutMs ? AbortSignal.timeout(timeoutMs) : undefined,
      });
    } catch (error) {
      slow(`failed (${error.cause?.code ?? error.name})`);
      throw error;
    }
    const data = await r.json().catch(() => ({}));
    slow(`answered ${r.status}`);
    if (!r.ok) throw new Error(`${method} ${route}: ${r.status} ${JSON.stringify(data.value ?? data)}`);
    return data && typeof data === "object" && "value" in data ? data.value : data;
  }

  // Waits for the page to load and for its own start-up calls to the core
  // (log level, palette shortcut) to have landed.
  async settle() {
    await this.waitFor("return !!window.__TARNOWICK_BRIDGE__ && document.readyState === 'complete'");
    // The monitor's states from here on, for a failure to name (see withScreenshot).
    await this.waitFor(`const app = window.__TARNOWICK_AUTOMATION__?.app;
      if (!app) return false;
      if (window.__e2eMonitor) return true;
      const t0 = performance.now();
      const note = (s) => window.__e2eMonitor.push(Math.round(performance.now() - t0) + "ms " + s.connectionStatus.status);
      window.__e2eMonitor = [];
      note(app.getState());
      app.subscribe((s, before) => s.connectionStatus !== before.connectionStatus && note(s));
      return true;`, { timeoutMs: 30000 });
    await sleep(1500);
    // At start the window connects the last host in its connect dialog; where that engine does not
    // answer it says so in the connection-failed dialog. Tests of the page behind them close them
    // as a user would, once the attempt is over. The dialog opens once the hosts are read; its
    // terminal is drawn, and a moment later (once it is fitted) the attempt starts and writes its
    // first line. Closed before that, the dialog would leave the window unconnected. An attempt
    // that connects starts the events monitor as it ends, and the dialog closes itself a second
    // later; until the monitor's stream is open, what changes on the engine reaches no list. So
    // the start is over when the open dialog's attempt has begun and failed, or once the
    // monitor's stream is open or has failed; or, with no connect dialog, when another dialog
    // (the connection failure, the welcome) shows.
    await this.waitFor(`const s = window.__TARNOWICK_AUTOMATION__?.app?.getState();
      if (!s) return false;
      const monitor = s.connectionStatus.status;
      const started = monitor === "connected" || monitor === "error" || monitor === "reconnecting";
      const dialog = document.querySelector("[data-testid='connect-dialog']");
      if (dialog) {
        const rows = [...dialog.querySelectorAll(".xterm-rows > div")];
        const begun = rows.some((row) => row.textContent.trim() !== "");
        const over = begun && s.hostConnectionStatus === "idle" && !dialog.querySelector("button[disabled]");
        if (!over) {
          window.__e2eOverAt = undefined;
          return false;
        }
        // The attempt's last line says how it ended: an error, a closed forward or a state the
        // dialog does not know end it without a monitor (the built-in engine's failure opens
        // the connection-failed dialog too). The terminal draws that line a frame later: an
        // attempt that shows no ending is taken as failed once it has had a while to.
        window.__e2eOverAt ??= performance.now();
        const forwarded = rows.some((row) => row.textContent.includes("\u{1F389}"));
        const failed =
          document.querySelectorAll("[role='dialog']").length > 1 ||
          rows.some((row) => row.textContent.startsWith("error: ") || row.textContent.includes("\u{1F512}") || row.textContent.includes("\u2139"));
        return started || failed || (!forwarded && performance.now() - window.__e2eOverAt > 3000);
      }
      return started || !!document.querySelector("[role='dialog']");`,
      { timeoutMs: 30000 });
    for (let i = 0; i < 4; i++) {
      if (!(await this.execute("return document.querySelectorAll(\"[role='dialog']\").length"))) break;
      await this.keys("\uE00C");
      await sleep(300);
    }
  }

  // Resolves with the first event `name` the main window's page hears after
  // `trigger()` has run (through the page's own listen).
  async nextEvent(name, trigger, { timeoutMs = 10000 } = {}) {
    await this.execute(
      `const name = arguments[0];
       window.__e2eEvents = window.__e2eEvents || {};
       window.__e2eEvents[name] = [];
       const internals = window.__TARNOWICK_INTERNALS__;
       const handler = internals.transformCallback((e) => window.__e2eEvents[name].push(e.payload));
       return internals.invoke("plugin:event|listen", { event: name, handler });`,
      [name],
    );
    await trigger();
    return this.waitFor(`const seen = window.__e2eEvents[${JSON.stringify(name)}];
      return seen.length ? { payload: seen[0] } : null;`, { timeoutMs }).then((r) => r.payload);
  }

  // Runs an async function body in the page; `done(value)` is its last argument.
  executeAsync(script, args = []) {
    return this.request("POST", `/session/${this.id}/execute/async`, { script, args });
  }

  execute(script, args = []) {
    return this.request("POST", `/session/${this.id}/execute/sync`, { script, args });
  }

  // Calls a command through the page's own bridge; resolves with {ok, value}.
  invoke(command, args = {}) {
    return this.executeAsync(
      `const [cmd, args, done] = arguments;
       window.__TARNOWICK_BRIDGE__.invoke(cmd, args).then(
         (value) => done({ ok: true, value }), (value) => done({ ok: false, value }));`,
      [command, args],
    );
  }

  // Makes the page of window `label` ("main" or "spotlight") the one that scripts,
  // element look-ups and key presses go to.
  async useWindow(label, { timeoutMs = 15000 } = {}) {
    this.handles ??= {};
    const deadline = Date.now() + timeoutMs;
    // The hidden palette loads its page only after the main window's first frame: a view
    // that shows no page of the application yet is neither window, and is asked again. A view
    // caught mid-load cannot answer the script at all ("Could not parse script result"); it
    // too is asked again.
    while (!this.handles[label]) {
      for (const handle of await this.request("GET", `/session/${this.id}/window/handles`)) {
        await this.request("POST", `/session/${this.id}/window`, { handle });
        const which = await this.execute(`if (location.protocol !== "tarnowick:") return null;
          return new URLSearchParams(location.search).has("spotlight") ? "spotlight" : "main";`).catch(() => null);
        if (which) this.handles[which] = handle;
      }
      if (this.handles[label]) break;
      if (Date.now() > deadline) throw new Error(`no window ${label}`);
      await sleep(200);
    }
    await this.request("POST", `/session/${this.id}/window`, { handle: this.handles[label] });
  }

  // The first element a CSS selector, an XPath (a string that starts with "/" or "(", which
  // no CSS selector does) or {xpath} finds; waited for.
  async element(locator, { timeoutMs = 15000 } = {}) {
    const query = typeof locator !== "string"
      ? { using: "xpath", value: locator.xpath }
      : /^[/(]/.test(locator) ? { using: "xpath", value: locator } : { using: "css selector", value: locator };
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const found = await this.request("POST", `/session/${this.id}/element`, query).catch(() => null);
      if (found) return Object.values(found)[0];
      if (Date.now() > deadline) throw new Error(`no element ${query.value}`);
      await sleep(100);
    }
  }

  // A real pointer click in the middle of the element; found again when the page
  // redrew it between the look-up and the click.
  async click(locator) {
    for (let attempt = 0; ; attempt++) {
      try {
        return await this.request("POST", `/session/${this.id}/element/${await this.element(locator)}/click`, {});
      } catch (error) {
        if (attempt >= 20 || !/stale element reference/.test(error.message)) throw error;
        await sleep(100);
      }
    }
  }

  // Clicks through the page's own script: for a click that hides its window, where the
  // driver would wait for the hidden window to draw again.
  async activate(locator) {
    const element = await this.element(locator);
    await this.execute("arguments[0].click()", [{ "element-6066-11e4-a52e-4f735466cecf": element }]);
  }

  // Types into the element as a person would, key by key.
  async type(locator, text) {
    await this.request("POST", `/session/${this.id}/element/${await this.element(locator)}/value`, { text });
  }

  // Presses keys in the page of the current window (WebDriver key codes, such as
  // "\uE00C" for Escape), whichever window has the desktop's focus.
  async keys(text) {
    const actions = [...text].flatMap((value) => [{ type: "keyDown", value }, { type: "keyUp", value }]);
    await this.request("POST", `/session/${this.id}/actions`, { actions: [{ type: "key", id: "keyboard", actions }] });
  }

  // Opens `route` in the main window as the palette does, once the page shows it (its path, and its
  // query when it names one). The page hears of the route through an event: one sent before the
  // page listens (a window still starting on a loaded machine) is lost, so it is sent again.
  async navigate(route, { timeoutMs = 60000 } = {}) {
    const shown = route.includes("?") ? "location.pathname + location.search" : "location.pathname";
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const answer = await this.invoke("navigate_main_window", { route });
      try {
        await this.waitFor(`return ${shown} === ${JSON.stringify(route)}`, { timeoutMs: 5000 });
        return answer;
      } catch (error) {
        if (Date.now() > deadline) throw new Error(`${route} did not open: ${error.message}`);
      }
    }
  }

  async waitFor(script, { timeoutMs = 15000 } = {}) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const v = await this.execute(script).catch(() => null);
      if (v) return v;
      if (Date.now() > deadline) throw new Error(`timed out waiting for: ${script}`);
      await sleep(100);
    }
  }

  async screenshot(name) {
    mkdirSync(artifacts, { recursive: true });
    // The driver answers once the view has presented its next frame, and an idle page
    // presents none: a change too small to see keeps frames coming until it has answered.
    await this.execute(`let odd = false;
      window.__e2eRepaint = setInterval(() => { odd = !odd; document.body.style.opacity = odd ? "0.999" : ""; }, 20);
      return true;`).catch(() => {});
    let png;
    try {
      png = await this.request("GET", `/session/${this.id}/screenshot`, undefined, { timeoutMs: 30000 });
    } finally {
      await this.execute(`clearInterval(window.__e2eRepaint); document.body.style.opacity = ""; return true;`).catch(() => {});
    }
    const file = path.join(artifacts, `${name.replace(/[^\w.-]+/g, "_")}.png`);
    writeFileSync(file, Buffer.from(png, "base64"));
    return file;
  }

  // `keepProfile`: the profile stays for a start after this one.
  async close({ keepProfile = false } = {}) {
    try {
      if (this.id) await this.request("DELETE", `/session/${this.id}`);
    } catch {}
    this.driver.kill("SIGTERM");
    await new Promise((r) => {
      if (this.driver.exitCode !== null) return r();
      const t = setTimeout(() => (this.driver.kill("SIGKILL"), r()), 5000);
      this.driver.on("exit", () => (clearTimeout(t), r()));
    });
    // An instance the driver no longer knows (it restarted itself) ends too.
    for (const pid of appProcesses(this.profile)) {
      try {
        process.kill(pid, "SIGTERM");
      } catch {}
    }
    for (let i = 0; i < 50 && appProcesses(this.profile).length; i++) await sleep(100);
    if (!keepProfile && !process.env.TARNOWICK_E2E_KEEP) this.profile?.remove();
  }
}

// Shows the command palette with `show()` (its shortcut, the tray entry) and keeps it
// shown. The palette hides itself when it loses the focus; with no window manager
// on the test display, X may hand the focus back to the pointer's window just after
// showing it, so this gives the palette the focus as a window manager would, until
// it has been shown and focused for a moment.
export async function showPalette(session, show, { timeoutMs = 30000 } = {}) {
  const visible = async () =>
    (await session.invoke("plugin:automation|windows")).value.find((w) => w.label === "spotlight").visible;
  // The palette of this session's instance: another instance may run beside it.
  const [pid] = appProcesses(session.profile);
  const found = await xdotool("search", "--all", "--pid", String(pid), "--name", "^Command Palette$");
  const palette = found.stdout.trim().split("\n")[0];
  if (!palette) throw new Error("no palette window of this instance");
  const deadline = Date.now() + timeoutMs;
  for (let steady = 0; steady < 2; ) {
    if (Date.now() > deadline) throw new Error("timed out: the palette to show with the focus");
    if (!(await visible())) {
      steady = 0;
      await show();
    } else if ((await xdotool("getwindowfocus")).stdout.trim() !== palette) {
      steady = 0;
      await xdotool("windowfocus", palette);
    } else {
      steady++;
    }
    await sleep(150);
  }
}

// The last warnings and errors of the application's log, on one line.
function lastComplaints(file, count = 3) {
  let lines;
  try {
    lines = readFileSync(file, "utf8").split("\n");
  } catch {
    return "";
  }
  return lines
    .map((l) => l.replace(/\x1b\[[0-9;]*m/g, ""))
    // Every session with a driver warns that automation is on: that says nothing of the failure.
    .filter((l) => /\]\[(WARN|ERROR)\]\[/.test(l) && !l.includes("automation is enabled"))
    .slice(-count)
    .map((l) => l.slice(0, 160))
    .join(" | ");
}

// Wraps a test body: on failure leaves a screenshot in tests/e2e/artifacts.
export function withScreenshot(session, name, body) {
  return async (t) => {
    try {
      await body(t);
    } catch (err) {
      const file = await session().screenshot(name).catch(() => null);
      if (file) err.message += `\n(screenshot: ${file})`;
      // What the window showed, the monitor's last states and what the core last complained of,
      // on the error's first line too: CI keeps only that line of a failure.
      const text = await session().execute("return document.body.innerText").catch(() => null);
      const monitor = await session()
        .execute("return (window.__e2eMonitor ?? []).slice(-6).join(', ') || (window.__TARNOWICK_AUTOMATION__?.app?.getState()?.connectionStatus?.status ?? null)")
        .catch(() => null);
      const complaints = lastComplaints(session()?.profile?.logFile);
      const tags = [
        typeof text === "string" ? `[window: ${text.replace(/\s+/g, " ").slice(0, 300)}]` : "",
        monitor ? `[monitor: ${monitor}]` : "",
        complaints ? `[log: ${complaints}]` : "",
      ].filter(Boolean);
      if (tags.length) err.message = `${err.message.split("\n")[0]} ${tags.join(" ")}\n${err.message}`;
      throw err;
    }
  };
}
