// The scan dialog's result view with a large report, measured inside the real window. A
// scanner put in the profile's scanner folder writes a report of FINDINGS findings (the shape
// the scanner writes) for the test image; the Images page's Scan shows it. First, ROUNDS times
// in turns: from the scanner's exit to the "Result" message in the page (stamped by the page
// when the message reaches its callback), against `jq -c '[.Results[]?.Vulnerabilities[]?]'`
// over the same report. Then, with every frame's interval recorded by the page while it happens:
// - each severity filter chosen in turn, and All again, until the new rows are painted;
// - the table scrolled 3 rows a frame for 400 frames, then jumped to 40 places across it.
// The references, in the same window: the filters again on a report of 10 findings (what the
// dialog's own select costs without a large table), and a plain list of 2,000 rows of text
// put over the table, scrolled the same 3 rows a frame (what a frame costs this display).
import { execFileSync } from "node:child_process";
import { chmodSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { click, closeOnEngine, startOnEngine, testImage, X } from "../../tests/e2e/engine-window.mjs";
import { median, ms, scrolled, scrollPlainList, summary, threeRowsAFrame } from "../window_frames.mjs";

const FINDINGS = Number(process.env.FINDINGS ?? 100000);
const ROUNDS = Number(process.env.ROUNDS ?? 3);
const SEVERITIES = ["CRITICAL", "HIGH", "MEDIUM", "LOW", "UNKNOWN"];

function writeReport(file, count) {
  const description = "d".repeat(420);
  const findings = Array.from({ length: count }, (_, i) => {
    const n = String(i).padStart(6, "0");
    return `{"VulnerabilityID":"CVE-2099-${n}","PkgID":"pkg-${i % 97}@1.0.0","PkgName":"pkg-${i % 97}","InstalledVersion":"1.0.0","FixedVersion":"1.0.1","Status":"fixed","SeveritySource":"nvd","PrimaryURL":"https://avd.example/cve-2099-${n}","Title":"generated finding ${i}","Description":"${description}","Severity":"${SEVERITIES[i % 5]}","CweIDs":["CWE-787"],"References":["https://nvd.example/${i}"]}`;
  });
  writeFileSync(file, `{"SchemaVersion":2,"ArtifactName":"${testImage}","ArtifactType":"container_image","Results":[{"Target":"${testImage} (busybox 1.35.0)","Class":"os-pkgs","Type":"busybox","Vulnerabilities":[${findings.join(",")}]}]}\n`);
}

// In the page: records frame intervals while `action` runs, until the first frame after `ready` holds.
const framed = (session, action, ready) =>
  session.executeAsync(
    `const done = arguments[0];
     const ready = () => { ${ready} };
     const gaps = [];
     let last = performance.now();
     const t0 = last;
     const frame = () => {
       const now = performance.now();
       gaps.push(now - last);
       last = now;
       if (ready()) return requestAnimationFrame(() => { gaps.push(performance.now() - last); done({ took: performance.now() - t0, gaps }); });
       requestAnimationFrame(frame);
     };
     requestAnimationFrame(() => { last = performance.now(); (async () => { ${action} })(); requestAnimationFrame(frame); });`,
  );

// Stamps each "Result" message as it reaches the page's callback.
const STAMP_RESULTS = `const internals = window.__TARNOWICK_INTERNALS__;
  if (!window.__benchResults) {
    window.__benchResults = [];
    const original = internals.transformCallback.bind(internals);
    internals.transformCallback = (fn, once) => original((p) => {
      if (p?.message?.type === "Result") window.__benchResults.push(Date.now());
      return fn(p);
    }, once);
  }
  return true;`;

async function scan(session, count) {
  const menu = `//tbody/tr[.//*[normalize-space()=${JSON.stringify(testImage)}]]//button[@aria-label='open image actions menu']`;
  await click(session, menu, { timeoutMs: 30000 });
  const started = Date.now();
  await click(session, X.menuItem("Scan"));
  await session.waitFor(`return document.querySelector('[data-testid=scan-count]')?.textContent.startsWith("${count} ")`, { timeoutMs: 120000 });
  return Date.now() - started;
}

async function closeDialog(session) {
  await session.keys("\uE00C");
  await session.waitFor("return !document.querySelector('[role=dialog]')");
}

const count = (session) => session.execute("return document.querySelector('[data-testid=scan-count]').textContent");

// The page's select, one option after another (twice over), each until its rows are painted.
async function filters(session, findings) {
  const taken = [];
  const options = [["Critical", "CRITICAL"], ["High", "HIGH"], ["Medium", "MEDIUM"], ["Low", "LOW"], ["Unknown", "UNKNOWN"], ["All", null]];
  for (const [option, severity] of [...options, ...options]) {
    await click(session, "//*[@data-testid='scan-result']//button[@aria-label='Filter by severity']");
    const item = `document.evaluate(${JSON.stringify(`//*[@role='option' and normalize-space()='${option}']`)}, document, null, 9, null).singleNodeValue`;
    await session.waitFor(`return !!${item}`);
    const rowsReady = severity
      ? `const rows = [...document.querySelectorAll("[data-testid=scan-result] [role=row] [role=cell]:nth-child(2)")]; return rows.length > 0 && rows.every((c) => c.textContent === "${severity}")`
      : `return document.querySelector("[data-testid=scan-count]").textContent.startsWith("${findings} ")`;
    const result = await framed(session, `${item}.click();`, rowsReady);
    taken.push({ option, took: ms(result.took), longestFrame: ms(Math.max(...result.gaps)), count: await count(session) });
  }
  const longest = taken.map((t) => t.longestFrame);
  return { longestFrameMedian: median(longest), longestFrameMax: Math.max(...longest), tookMedian: median(taken.map((t) => t.took)), each: taken };
}

let session;
try {
  session = await startOnEngine({ notificationsEnabled: false });
  await session.request("POST", `/session/${session.id}/timeouts`, { script: 300000 });
  const folder = path.join(session.profile.appData, "trivy");
  mkdirSync(folder, { recursive: true });
  const report = path.join(folder, "bench-report.json");
  const exited = path.join(folder, "bench-exited");
  const scanner = path.join(folder, "trivy");
  writeFileSync(scanner, `#!/bin/sh\necho '2026-12-18T00:00:00Z\tINFO\tDetected OS\tfamily="alpine"' >&2\ncat "$(dirname "$0")/bench-report.json"\ndate +%s%3N > "$(dirname "$0")/bench-exited"\n`);
  chmodSync(scanner, 0o755);
  writeReport(report, FINDINGS);
  await session.execute(`history.pushState(null, "", "/image"); dispatchEvent(new PopStateEvent("popstate")); return true;`);
  await session.execute(STAMP_RESULTS);

  const ours = [];
  const anchor = [];
  const clickToRows = [];
  for (let round = 0; round < ROUNDS; round++) {
    const page = async () => {
      if (round > 0) await closeDialog(session);
      rmSync(exited, { force: true });
      clickToRows.push(await scan(session, FINDINGS));
      const arrived = await session.execute("return window.__benchResults.at(-1)");
      ours.push(arrived - Number(readFileSync(exited, "utf8")));
    };
    const jq = () => {
      const t0 = process.hrtime.bigint();
      execFileSync("jq", ["-c", "[.Results[]?.Vulnerabilities[]?]", report], { stdio: ["ignore", "ignore", "inherit"], maxBuffer: 1 << 30 });
      anchor.push(Number(process.hrtime.bigint() - t0) / 1e6);
    };
    if (round % 2) {
      jq();
      await page();
    } else {
      await page();
      jq();
    }
  }
  console.error(`result shown: ${await count(session)}`);
  const large = await filters(session, FINDINGS);
  const table = `document.querySelector("[data-testid=scan-result] [role=table] .overflow-y-auto")`;
  const scrolling = await scrolled(session, table, threeRowsAFrame(FINDINGS));
  const jumping = await scrolled(session, table, Array.from({ length: 40 }, (_, i) => ((i * 37) % 40) / 40));

  await closeDialog(session);
  writeReport(report, 10);
  await scan(session, 10);
  const small = await filters(session, 10);

  // A plain list of 2,000 rows of text over the table, scrolled 3 rows a frame.
  const plain = await scrollPlainList(session, table, {
    rows: 2000,
    height: 36,
    text: `'CVE-2099-' + i + ' HIGH pkg-' + (i % 97) + ' 1.0.0 1.0.1 generated finding ' + i`,
  });
  console.log(JSON.stringify({
    findings: FINDINGS,
    exitToResultInPageMs: ours.map(Math.round),
    jqMs: anchor.map(Math.round),
    exitToResultRatio: Number((median(ours) / median(anchor)).toFixed(2)),
    scanClickToRowsMs: clickToRows,
    filtersLarge: large,
    filtersTenFindings: small,
    longestFilterFrameRatio: Number((large.longestFrameMedian / small.longestFrameMedian).toFixed(2)),
    scroll3RowsAFrame: summary(scrolling),
    jumpsAcross: summary(jumping),
    plainList3RowsAFrame: summary(plain),
  }, null, 2));
} finally {
  await closeOnEngine(session);
}
