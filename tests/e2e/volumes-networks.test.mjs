// The Volumes, volume browser and Networks pages in the real window against the private
// dockerd: what they show is what the engine holds, and what they change `docker` sees.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { appProcesses, withScreenshot } from "./webdriver.mjs";
import { click, closeOnEngine, docker, element, engineSocket, restartOnEngine, startOnEngine, testImage, typeInto, until, X } from "./engine-window.mjs";

const skip = engineSocket ? false : "TARNOWICK_TEST_DOCKER_SOCK is not set: start the peers and source their env";
const LABEL = `tarnowick.e2e.volnet=${process.pid}`;
const vol = (what) => `twke2e-${what}-${process.pid}`;
const HELPER = "label=tarnowick.volume-browser=true";

let session;
const current = () => session;

function toast(text) {
  return session.waitFor(`return [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.textContent).find((t) => t.includes(${JSON.stringify(text)}))`);
}
const volumeRow = (name) => `//tbody/tr[.//span[contains(@class,'font-mono') and normalize-space()='${name}']]`;
const networkRow = (name) => `//tbody/tr[./td[3][normalize-space()='${name}']]`;
const helpers = async () => (await docker("ps", "-aq", "--filter", HELPER)).split("\n").filter(Boolean);
const inspectJson = async (...args) => JSON.parse(await docker(...args));
// The list follows the engine's events, and the engine lists networks in no fixed order: a
// refresh can move the rows between finding a row's button and the click landing on it. A row
// is clicked once the list has stopped changing.
async function steadyNetworks() {
  await session.waitFor(`const list = window.__TARNOWICK_AUTOMATION__.app.getState().networks;
    if (window.__e2eNetworks !== list) {
      window.__e2eNetworks = list;
      window.__e2eNetworksAt = performance.now();
      return false;
    }
    return performance.now() - window.__e2eNetworksAt > 1000;`);
}
async function fill(id, text) {
  await typeInto(session, `//input[@id='${id}']`, text);
}

describe("volumes, the volume browser and networks", { skip }, () => {
  before(async () => {
    session = await startOnEngine();
  });

  after(async () => {
    await closeOnEngine(session);
    const ids = (await docker("ps", "-aq", "--filter", `label=${LABEL}`)).split("\n").filter(Boolean);
    if (ids.length) await docker("rm", "-f", ...ids);
    for (const id of await helpers()) await docker("rm", "-f", id).catch(() => {});
    for (const what of ["outside", "made", "a", "b", "c", "busy", "browse"]) await docker("volume", "rm", "-f", vol(what)).catch(() => {});
    await docker("network", "rm", vol("net")).catch(() => {});
  });

  test("a volume made outside appears without Refresh; one made in the dialog carries its labels and options", withScreenshot(current, "volumes-create", async () => {
    await click(session, X.button("Volume"));
    await element(session, "//h1[normalize-space()='Volume']");
    await docker("volume", "create", vol("outside"));
    await element(session, volumeRow(vol("outside")));

    await click(session, X.button("Create Volume"));
    await fill("volume-name", `  ${vol("made")}  `);
    await click(session, X.button("Add Label"));
    await fill("volume-label-key-0", "team");
    await fill("volume-label-value-0", "e2e");
    await click(session, X.button("Add Option"));
    await fill("volume-option-key-0", "type");
    await fill("volume-option-value-0", "tmpfs");
    await click(session, X.button("Add Option"));
    await fill("volume-option-key-1", "device");
    await fill("volume-option-value-1", "tmpfs");
    await click(session, X.inDialog("//button[normalize-space()='Create']"));
    await toast("Volume created successfully");
    const [made] = await inspectJson("volume", "inspect", vol("made"));
    assert.deepEqual(made.Labels, { team: "e2e" });
    assert.deepEqual(made.Options, { device: "tmpfs", type: "tmpfs" });
    await element(session, volumeRow(vol("made")));
  }));

  test("an in-use volume shows its reference count, refuses removal with the engine's text, and a batch reports it", withScreenshot(current, "volumes-in-use", async () => {
    for (const what of ["a", "b", "busy"]) await docker("volume", "create", vol(what));
    await docker("run", "-d", "--label", LABEL, "--stop-signal", "SIGKILL", "-v", `${vol("busy")}:/v`, testImage, "sleep", "3600");
    await click(session, X.button("Refresh"));
    await element(session, `${volumeRow(vol("busy"))}//*[@data-slot='badge' and normalize-space()='1']`);

    await click(session, `${volumeRow(vol("a"))}//button[@aria-label='open volume actions menu']`);
    await click(session, X.menuItem("Delete"));
    await click(session, "//button[@role='checkbox' and following-sibling::label[normalize-space()='Force remove (even if in use)']]");
    await click(session, X.inDialog("//button[normalize-space()='Remove']", "alertdialog"));
    await toast("Volume removed successfully");

    await docker("volume", "create", vol("a"));
    await docker("volume", "create", vol("c"));
    await click(session, X.button("Refresh"));
    await click(session, X.labelled("Batch Mode"));
    for (const what of ["a", "c", "busy"]) await click(session, `${volumeRow(vol(what))}//button[@aria-label='Select row']`);
    await element(session, X.text("Selected 3 volumes"));
    await click(session, "//button[normalize-space()='Delete']");
    await click(session, X.inDialog("//button[normalize-space()='Delete']", "alertdialog"));
    await toast("2 succeeded, 1 failed.");
    const left = (await docker("volume", "ls", "-q")).split("\n");
    assert.ok(left.includes(vol("busy")) && !left.includes(vol("a")) && !left.includes(vol("c")));
  }));

  test("Browse Files shows the volume at /data and Back leaves no helper", withScreenshot(current, "volume-browser", async () => {
    await docker("volume", "create", vol("browse"));
    await docker("run", "--rm", "-v", `${vol("browse")}:/v`, testImage, "sh", "-c", "echo hi > /v/hello.txt");
    await click(session, X.labelled("Batch Mode"));
    await click(session, X.button("Refresh"));
    await click(session, `${volumeRow(vol("browse"))}//button[@aria-label='open volume actions menu']`);
    await click(session, X.menuItem("Browse Files"));
    await element(session, X.text(`Volume: ${vol("browse")}`), { timeoutMs: 30000 });
    await element(session, "//*[@aria-label='This is a temporary mount point, not a directory inside the volume']");
    await element(session, X.text("hello.txt"));
    assert.equal((await helpers()).length, 1);
    await click(session, X.labelled("Back"));
    await element(session, "//h1[normalize-space()='Volume']");
    await until(async () => (await helpers()).length === 0, "the helper to be removed");
  }));

  test("a helper left by an application that ended is gone after the next start", withScreenshot(current, "volume-browser-sweep", async () => {
    await click(session, `${volumeRow(vol("browse"))}//button[@aria-label='open volume actions menu']`);
    await click(session, X.menuItem("Browse Files"));
    await element(session, X.text("hello.txt"), { timeoutMs: 30000 });
    const [left] = await helpers();
    assert.ok(left);
    // Killed, the application removes nothing: the helper stays until the next start sweeps it.
    for (const pid of appProcesses(session.profile)) process.kill(pid, "SIGKILL");
    await until(async () => appProcesses(session.profile).length === 0, "the application to end");
    assert.deepEqual(await helpers(), [left]);
    session = await restartOnEngine(session);
    await until(async () => (await helpers()).length === 0, "the start-up sweep to remove the helper");
  }));

  test("a network made with its address plan is what docker sees; a container joins at a fixed address and leaves by force", withScreenshot(current, "networks", async () => {
    const [bridge] = await inspectJson("network", "inspect", "bridge");
    const net = bridge.IPAM.Config[0].Subnet.split(".").slice(0, 2).join(".");
    await click(session, X.button("Network"));
    await element(session, "//h1[normalize-space()='Network']");
    await click(session, X.button("Create Network"));
    await fill("network-name", vol("net"));
    await click(session, "//button[@id='network-internal']");
    await click(session, "//button[@id='network-attachable']");
    await fill("network-subnet", `${net}.252.0/24`);
    await fill("network-gateway", `${net}.252.1`);
    await fill("network-range", `${net}.252.128/25`);
    await click(session, X.inDialog("//button[normalize-space()='Create']"));
    await toast("Network created successfully");
    const [made] = await inspectJson("network", "inspect", vol("net"));
    assert.equal(made.Internal, true);
    assert.equal(made.Attachable, true);
    assert.deepEqual(made.IPAM.Config, [{ Subnet: `${net}.252.0/24`, IPRange: `${net}.252.128/25`, Gateway: `${net}.252.1` }]);

    await click(session, X.button("Create Network"));
    await fill("network-name", vol("net"));
    await click(session, X.inDialog("//button[normalize-space()='Create']"));
    await toast("already exists");
    // A refused creation keeps the dialog open with its fields: it is closed as a user would.
    await click(session, X.inDialog("//button[normalize-space()='Cancel']"));
    await session.waitFor("return !document.querySelector('[role=dialog]')");

    const c = (await docker("run", "-d", "--name", vol("joiner"), "--label", LABEL, "--stop-signal", "SIGKILL", testImage, "sleep", "3600")).trim();
    await session.execute("return window.__TARNOWICK_AUTOMATION__?.app?.getState().fetchContainers()");
    await steadyNetworks();
    await click(session, `${networkRow(vol("net"))}//button[@aria-label='open network actions menu']`);
    await click(session, X.menuItem("Connect Container"));
    await click(session, X.inDialog("//button[@role='combobox']"));
    await click(session, `//*[@role='option' and normalize-space()='${vol("joiner")}']`);
    await fill("attach-ipv4", `${net}.252.200`);
    await click(session, X.inDialog("//button[normalize-space()='Connect']"));
    await toast("Container connected to network successfully");
    const [joined] = await inspectJson("inspect", c);
    assert.equal(joined.NetworkSettings.Networks[vol("net")].IPAddress, `${net}.252.200`);

    await steadyNetworks();
    await click(session, `${networkRow(vol("net"))}//button[@aria-label='open network actions menu']`);
    await click(session, X.menuItem("Disconnect Container"));
    await click(session, X.inDialog("//button[@role='combobox']"));
    await click(session, `//*[@role='option' and normalize-space()='${vol("joiner")}']`);
    await click(session, X.inDialog("//button[@id='detach-force']"));
    await click(session, X.inDialog("//button[normalize-space()='Disconnect']"));
    await toast("Container disconnected from network successfully");
    const [left] = await inspectJson("inspect", c);
    assert.equal(left.NetworkSettings.Networks[vol("net")], undefined);
  }));
});
