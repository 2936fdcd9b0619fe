// The silent self-update in the real window: a manifest signed with a real minisign key,
// served from loopback, offers a newer package; the notice appears only once the package is
// downloaded and verified, and Restart Now installs it over the running executable (a copy,
// so the build stays as it was). A manifest offering nothing newer shows nothing.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdtempSync, readFileSync, readlinkSync, rmSync, writeFileSync } from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

const built = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..", process.env.TARNOWICK_APP ?? "build/tarnowick");
const work = mkdtempSync(path.join(os.tmpdir(), "tarnowick-update-"));
const installed = path.join(work, "app", "tarnowick");
execFileSync("mkdir", ["-p", path.dirname(installed)]);
copyFileSync(built, installed);
// The driver starts whatever TARNOWICK_APP names: the copy an install may replace.
process.env.TARNOWICK_APP = installed;
const { appProcesses, makeProfile, quietSettings, Session, sleep, withScreenshot } = await import("./webdriver.mjs");

// A key pair without a password, and a signer of files with it.
execFileSync("minisign", ["-G", "-W", "-p", path.join(work, "key.pub"), "-s", path.join(work, "key.sec")], { stdio: "ignore" });
const sign = (file) => {
  execFileSync("minisign", ["-S", "-s", path.join(work, "key.sec"), "-m", file], { stdio: "ignore" });
  return readFileSync(`${file}.minisig`);
};
const publicKey = readFileSync(path.join(work, "key.pub")).toString("base64");

// The new package: the same program with a mark after it, so a restart still runs.
const mark = Buffer.from("\ntarnowick-update-e2e-mark\n");
const packageFile = path.join(work, "package");
writeFileSync(packageFile, Buffer.concat([readFileSync(built), mark]));
const packageSignature = sign(packageFile).toString("base64");

const files = new Map();
const server = http.createServer((req, res) => {
  const body = files.get(req.url);
  res.writeHead(body ? 200 : 404);
  res.end(body ?? "");
});
let base;
function offer(version) {
  const manifest = JSON.stringify({
    version,
    notes: "Faster lists",
    pub_date: "2026-12-01T00:00:00Z",
    platforms: { "linux-x86_64": { url: `${base}/download/tarnowick`, signature: packageSignature } },
  });
  const manifestFile = path.join(work, "latest.json");
  writeFileSync(manifestFile, manifest);
  files.set("/latest.json", manifest);
  files.set("/latest.json.minisig", sign(manifestFile));
}

before(async () => {
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  base = `http://127.0.0.1:${server.address().port}`;
  files.set("/download/tarnowick", readFileSync(packageFile));
});
after(() => {
  server.close();
  rmSync(work, { recursive: true, force: true });
});

async function startWithUpdates() {
  const profile = makeProfile({ "persist.json": quietSettings() });
  profile.env.TARNOWICK_TEST_UPDATER_ENDPOINT = `${base}/latest.json`;
  profile.env.TARNOWICK_TEST_UPDATER_PUBKEY = publicKey;
  const session = await Session.start({ profile });
  await session.settle();
  return session;
}

const notice = "//*[@role='status'][.//*[contains(text(), 'is ready to install!')]]";

let session;
after(async () => session?.close());
const current = () => session;

test("no newer version: no notice", withScreenshot(current, "update-none", async () => {
  offer("5.0.0");
  session = await startWithUpdates();
  await sleep(3000);
  const shown = await session.execute(`return !!document.evaluate(arguments[0], document, null, 9, null).singleNodeValue;`, [notice]);
  assert.equal(shown, false);
  await session.close();
  session = undefined;
}));

test("a newer signed version is downloaded, announced, and installed by Restart Now", withScreenshot(current, "update-install", async () => {
  offer("99.0.0");
  session = await startWithUpdates();
  await session.element("//*[contains(text(), 'Version 99.0.0 is ready to install!')]", { timeoutMs: 30000 });
  assert.ok(!readFileSync(installed).subarray(-mark.length).equals(mark), "installed before Restart Now");

  await session.click("//button[normalize-space()='View Changes']");
  await session.element(notice);

  await session.click("//button[normalize-space()='Restart Now']");
  const deadline = Date.now() + 20000;
  while (!readFileSync(installed).subarray(-mark.length).equals(mark)) {
    assert.ok(Date.now() < deadline, "Restart Now did not install the downloaded package");
    await sleep(200);
  }
  // The instance starts the installed file anew (the one it ran from is replaced, so its
  // image reads "(deleted)" until then).
  const runsInstalled = () =>
    appProcesses(session.profile).some((pid) => {
      try {
        return readlinkSync(`/proc/${pid}/exe`) === installed;
      } catch {
        return false; // ended meanwhile
      }
    });
  while (!runsInstalled()) {
    assert.ok(Date.now() < deadline, "Restart Now did not start the installed package");
    await sleep(200);
  }
  // The restarted instance, which the driver no longer knows, ends when asked.
  const { profile } = session;
  await session.close();
  session = undefined;
  assert.deepEqual(appProcesses(profile), [], "the restarted instance is still running");
}));
