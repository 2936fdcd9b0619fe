// The container terminal page on the real window, on the private dockerd and on Podman's
// service: a shell that answers what is typed, whose `stty size` is the widget's size (also
// after the window is resized), and whose user the session settings change.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { makeProfile, run, Session, sleep, withScreenshot } from "./webdriver.mjs";

const image = process.env.TARNOWICK_TEST_IMAGE ?? "tarnowick-test:latest";
const engines = [
  { name: "dockerd", socket: process.env.TARNOWICK_TEST_DOCKER_SOCK },
  { name: "podman", socket: process.env.TARNOWICK_TEST_PODMAN_SOCK },
];

async function until(check, what, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(150);
  }
}

for (const engine of engines) {
  describe(`the terminal page on ${engine.name}`, { skip: engine.socket ? false : "needs the test peers (scripts/peers/start)" }, () => {
    const docker = async (...args) => {
      const r = await run("docker", ["-H", `unix://${engine.socket}`, ...args], { timeout: 60000 });
      if (r.code !== 0) throw new Error(`docker ${args.join(" ")}: ${r.stderr || r.stdout}`);
      return r.stdout.trim();
    };
    let session;
    let container;
    before(async () => {
      container = await docker("run", "-d", "--stop-signal", "SIGKILL", image, "sleep", "3600");
      const profile = makeProfile({ "persist.json": JSON.stringify({ persist: { lastSelectedContainerId: container, language: "en" } }) });
      session = await Session.start({ profile, engineSocket: engine.socket });
      await session.settle();
      await session.execute(`history.pushState(null, "", "/terminal"); dispatchEvent(new PopStateEvent("popstate")); return true;`);
    });
    after(async () => {
      await session?.close();
      if (container) await docker("rm", "-f", container).catch(() => {});
    });
    const current = () => session;

    const screen = () => session.execute(`return document.querySelector(".xterm-rows")?.innerText ?? ""`);
    const widgetSize = () => session.execute(`return document.querySelector("[data-terminal-size]")?.getAttribute("data-terminal-size")`);
    // The shell asks the terminal where its cursor is as it prints its prompt (busybox's ash
    // does). A line typed before the prompt shows can reach the shell ahead of the terminal's
    // answer, which then lands in the tty as input and is echoed into the command's output.
    const prompted = async () => /[#$]\s*$/.test(await screen());
    // Types a line into the terminal once the prompt shows and waits for `expect` to show on the screen.
    async function command(line, expect) {
      await until(prompted, "the shell's prompt");
      await session.type(".xterm-helper-textarea", `${line}\n`);
      return until(async () => (await screen()).match(expect), `${line} to print ${expect}`);
    }
    // The shell's own idea of its size, marked so that each answer is told from earlier ones.
    let asked = 0;
    async function sttySize() {
      const mark = `size${++asked}`;
      const [, rows, cols] = await command(`echo ${mark}-$(stty size)-end`, new RegExp(`${mark}-(\\d+) (\\d+)-end`));
      return `${rows} ${cols}`;
    }

    test("a shell answers and knows the widget's size", withScreenshot(current, `terminal-${engine.name}`, async () => {
      await until(async () => (await screen()).includes("Welcome to Tarnowick Terminal"), "the banner");
      await command("echo $((6*7))", /^42\s*$/m);
      const size = await until(widgetSize, "the widget's size");
      assert.equal(await sttySize(), size);
    }));

    test("after a window resize the shell has the widget's new size", withScreenshot(current, `terminal-resize-${engine.name}`, async () => {
      const before = await widgetSize();
      await session.request("POST", `/session/${session.id}/window/rect`, { width: 900, height: 600 });
      const after = await until(async () => ((await widgetSize()) !== before ? widgetSize() : null), "the widget to refit");
      assert.equal(await sttySize(), after);
    }));

    test("Apply & Reopen with the user nobody opens a shell as 65534", withScreenshot(current, `terminal-user-${engine.name}`, async () => {
      await session.click('[aria-label="Terminal Settings"]');
      await session.click({ xpath: '//button[@role="tab" and normalize-space()="Session"]' });
      await session.type("#terminal-user", "  nobody ");
      await session.click({ xpath: '//button[normalize-space()="Apply & Reopen"]' });
      // The old shell's prompt, root's "#", stays on the screen until the new one's follows it.
      await until(async () => /\$\s*$/.test(await screen()), "the new shell's prompt");
      await command("id -u", /^65534\s*$/m);
      const stored = await session.invoke("plugin:store|load", { path: "persist.json" });
      const persist = (await session.invoke("plugin:store|get", { rid: stored.value, key: "persist" })).value.value;
      assert.deepEqual(persist.containerTerminalConfigs[container], { shell: "/bin/sh", user: "nobody" });
    }));
  });
}
