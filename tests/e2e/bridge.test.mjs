// The real application window, driven through WebDriver: the page bridge
// reaches the core and channels arrive complete and in order.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { Session, withScreenshot } from "./webdriver.mjs";

let session;
before(async () => {
  session = await Session.start();
  await session.waitFor("return !!window.__TARNOWICK_BRIDGE__ && document.readyState === 'complete'");
});
after(async () => session?.close());

const current = () => session;

test("the main window shows the embedded front end", withScreenshot(current, "main-window", async () => {
  const title = await session.execute("return document.title");
  assert.equal(title, "Tarnowick");
  const url = await session.execute("return location.href");
  assert.match(url, /^tarnowick:\/\/localhost\//);
  assert.equal(await session.execute("return document.documentElement.dataset.platform"), "linux");
  // The window's bundle has rendered into the root element.
  await session.waitFor("return document.querySelector('#root')?.childElementCount > 0");
}));

test("the page is a secure context with storage", withScreenshot(current, "secure-context", async () => {
  const r = await session.execute(`
    localStorage.setItem("e2e", "kept");
    return { secure: window.isSecureContext, uuid: crypto.randomUUID(),
             stored: localStorage.getItem("e2e"), clipboard: typeof navigator.clipboard?.writeText };`);
  assert.equal(r.secure, true);
  assert.match(r.uuid, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  assert.equal(r.stored, "kept");
  assert.equal(r.clipboard, "function");
}));

test("a facility command answers through the bridge", withScreenshot(current, "facility-command", async () => {
  assert.deepEqual(await session.invoke("plugin:app|version"), { ok: true, value: "5.1.0" });
}));

test("an unknown command is rejected with its name", withScreenshot(current, "unknown-command", async () => {
  for (const name of ["no_such_command", "List_container", ""]) {
    assert.deepEqual(await session.invoke(name), { ok: false, value: `Command ${name} not found` });
  }
}));

test("channel messages reach the handler once each, in order, then the channel closes",
  withScreenshot(current, "channel-order", async () => {
    const result = await session.executeAsync(
      `const done = arguments[0];
       const { Channel, invoke } = window.__TARNOWICK_BRIDGE__;
       const seen = [];
       const channel = new Channel((m) => seen.push(m instanceof ArrayBuffer
         ? "bytes:" + new TextDecoder().decode(m) : m));
       const messages = Array.from({ length: 200 }, (_, i) => ({ n: i, text: "m" + i }));
       invoke("plugin:automation|channel_echo", { channel, messages, bytes: ["raw\u00ff"] })
         .then((count) => setTimeout(() => done({ count, seen }), 200), (e) => done({ error: e }));`,
    );
    assert.equal(result.error, undefined, JSON.stringify(result.error));
    assert.equal(result.count, 201);
    assert.equal(result.seen.length, 201);
    result.seen.slice(0, 200).forEach((m, i) => assert.deepEqual(m, { n: i, text: "m" + i }));
    assert.equal(result.seen[200], "bytes:raw\u00ff");
  }));

test("the log feed reaches listeners as log://log", withScreenshot(current, "log-feed", async () => {
  // Any record passing the level is sent; listening itself goes through the bridge.
  const ok = await session.executeAsync(
    `const done = arguments[0];
     const internals = window.__TARNOWICK_INTERNALS__;
     const handler = internals.transformCallback((e) => done(e));
     internals.invoke("plugin:event|listen", { event: "log://log", handler })
       .then(() => internals.invoke("plugin:automation|log", { message: "hello from the page" }))
       .catch((e) => done({ error: e }));`,
  );
  assert.equal(ok.event, "log://log");
  assert.equal(ok.payload.level, 3);
  assert.match(ok.payload.message, /^\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[\x1b\[92mINFO\x1b\[0m\]\[tarnowick_lib::automation\] hello from the page$/);
}));

test("core commands answer through the real window", withScreenshot(current, "core-commands", async () => {
  assert.deepEqual(await session.invoke("calculate_relative_path", { path: "/a/b/c", base: "/a/x" }),
    { ok: true, value: "../b/c" });
  assert.deepEqual(await session.invoke("set_current_container_id", { id: "abc123" }), { ok: true, value: null });
  assert.deepEqual(await session.invoke("get_current_container_id"), { ok: true, value: "abc123" });
  const missing = await session.invoke("set_current_container_id", {});
  assert.equal(missing.ok, false);
  assert.equal(missing.value,
    "invalid args `id` for command `set_current_container_id`: command set_current_container_id missing required key id");
  const badChannel = await session.invoke("monitor_events", { channel: "__CHANNEL__:-1" });
  assert.deepEqual(badChannel,
    { ok: false, value: "invalid channel value `__CHANNEL__:-1`, expected a string in the `__CHANNEL__:ID` format" });
  const socket = process.env.TARNOWICK_TEST_DOCKER_SOCK;
  if (socket) {
    assert.deepEqual(await session.invoke("validate_socket_path", { path: socket }), { ok: true, value: true });
  }
  assert.deepEqual(await session.invoke("validate_socket_path", { path: "/nonexistent/docker.sock" }),
    { ok: true, value: false });
}));

test("the page collects its script heap through the web process's module", withScreenshot(current, "heap-collect", async () => {
  const offered = await session.execute(`
    const collect = window.__tarnowickCollect;
    window.__tarnowickCollect = null;
    return { type: typeof collect, kept: window.__tarnowickCollect === collect };`);
  assert.deepEqual(offered, { type: "function", kept: true });
  // Objects only a weak reference holds go with a collection asked for in a later task (a
  // weak target lives to the end of the task that made or read it).
  await session.execute(`
    window.__weakProbe = Array.from({ length: 100 }, () => new WeakRef({ payload: new Array(1000).fill(1) }));
    return true;`);
  await session.execute(`window.__tarnowickCollect(); return true`);
  const gone = await session.execute(`return window.__weakProbe.filter((ref) => ref.deref() === undefined).length`);
  assert.ok(gone > 0, `none of 100 weakly held objects was collected (${gone})`);
}));
