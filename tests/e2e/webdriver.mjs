// A small WebDriver client for end-to-end tests: starts WebKitWebDriver, opens
// a session on the real application and runs scripts in its page.
import { spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, "../..");
export const appBinary = path.resolve(repoRoot, process.env.TARNOWICK_APP ?? "build/tarnowick");
export const artifacts = path.join(here, "artifacts");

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

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export class Session {
  static async start({ timeoutMs = 30000 } = {}) {
    const port = await freePort();
    const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
      stdio: ["ignore", "pipe", "pipe"],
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

  async request(method, route, body) {
    const r = await fetch(this.base + route, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const data = await r.json().catch(() => ({}));
    if (!r.ok) throw new Error(`${method} ${route}: ${r.status} ${JSON.stringify(data.value ?? data)}`);
    return data.value ?? data;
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
    const png = await this.request("GET", `/session/${this.id}/screenshot`);
    const file = path.join(artifacts, `${name.replace(/[^\w.-]+/g, "_")}.png`);
    writeFileSync(file, Buffer.from(png, "base64"));
    return file;
  }

  async close() {
    try {
      if (this.id) await this.request("DELETE", `/session/${this.id}`);
    } catch {}
    this.driver.kill("SIGTERM");
    await new Promise((r) => {
      const t = setTimeout(() => (this.driver.kill("SIGKILL"), r()), 5000);
      this.driver.on("exit", () => (clearTimeout(t), r()));
    });
  }
}

// Wraps a test body: on failure leaves a screenshot in tests/e2e/artifacts.
export function withScreenshot(session, name, body) {
  return async (t) => {
    try {
      await body(t);
    } catch (err) {
      const file = await session().screenshot(name).catch(() => null);
      if (file) err.message += `\n(screenshot: ${file})`;
      throw err;
    }
  };
}
