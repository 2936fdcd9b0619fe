// The container list page with many containers, measured inside the real window:
// - navigation to the page until its first rows are painted (first visit loads the page's code),
// - a refresh of the list from the engine until the new rows are painted,
// - a search keystroke until the filtered rows are painted,
// - frame intervals while the table scrolls one step per frame, and a jump to the end.
import http from "node:http";
import { closeOnEngine, engineSocket, startOnEngine, testImage } from "../../tests/e2e/engine-window.mjs";

const COUNT = Number(process.argv[2] ?? 1000);
const LABEL = `tarnowick.bench.container-list=${process.pid}`;

function api(method, path, body) {
  return new Promise((resolve, reject) => {
    const req = http.request({ socketPath: engineSocket, method, path, headers: { "content-type": "application/json" } }, (res) => {
      let data = "";
      res.on("data", (d) => (data += d));
      res.on("end", () => (res.statusCode < 300 ? resolve(data) : reject(new Error(`${method} ${path}: ${res.statusCode} ${data}`))));
    });
    req.on("error", reject);
    req.end(body === undefined ? undefined : JSON.stringify(body));
  });
}

async function pool(items, width, work) {
  let next = 0;
  await Promise.all(Array.from({ length: width }, async () => {
    while (next < items.length) await work(items[next++]);
  }));
}

const [key, value] = LABEL.split("=");
const names = Array.from({ length: COUNT }, (_, i) => `bench-${String(i).padStart(4, "0")}`);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];
const ms = (x) => `${x.toFixed(1)} ms`;

// Runs in the page: performs `action` (a script body), then resolves on the first frame
// after `ready` (a script body returning a boolean) holds, with the time it took.
const timed = (session, action, ready) =>
  session.executeAsync(
    `const done = arguments[0];
     const ready = () => { ${ready} };
     const t0 = performance.now();
     (() => { ${action} })();
     const poll = () => (ready() ? requestAnimationFrame(() => done(performance.now() - t0)) : requestAnimationFrame(poll));
     requestAnimationFrame(poll);`,
  );

async function main() {
  console.error(`creating ${COUNT} containers`);
  await pool(names, 16, (name) =>
    api("POST", `/containers/create?name=${name}`, { Image: testImage, Cmd: ["sleep", "3600"], Labels: { [key]: value, "com.example.tier": "bench" } }),
  );
  let session;
  try {
    session = await startOnEngine({ showAllContainers: true });
    await session.request("POST", `/session/${session.id}/timeouts`, { script: 300000 });
    await session.waitFor(`return [...document.querySelectorAll("[data-sidebar-panel] button")].some((b) => b.textContent.trim() === "Container")`);
    const rowsReady = `return document.querySelectorAll("tbody tr td .font-mono").length > 0`;
    const navigate = (label) => `[...document.querySelectorAll("[data-sidebar-panel] button")].find((b) => b.textContent.trim() === "${label}").click()`;
    // The first visit loads the page's code and waits for the store's start-up list.
    await session.execute(navigate("Container"));
    await session.waitFor(`return !!document.querySelector('tbody[data-index="${COUNT - 1}"]') || document.querySelectorAll("tbody tr td .font-mono").length > 0 && document.querySelector("thead").closest(".overflow-auto").scrollHeight > ${COUNT * 40}`, { timeoutMs: 120000 });
    const visits = [];
    for (let i = 0; i < 7; i++) {
      await timed(session, navigate("Dashboard"), `return !document.querySelector("thead")`);
      visits.push(await timed(session, navigate("Container"), rowsReady));
    }
    const drawn = await session.execute(`return document.querySelectorAll("tbody tr").length`);

    // A refresh: one list_container of every container, replaced in the store, rows redrawn.
    const refreshes = [];
    for (let i = 0; i < 5; i++) {
      refreshes.push(
        await timed(
          session,
          `window.__benchStamp = document.querySelector("tbody"); [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Refresh").click()`,
          `const b = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Refresh"); return !b.disabled`,
        ),
      );
    }

    // A keystroke in the search field: the filter runs over every container.
    const searches = [];
    for (let i = 0; i < 5; i++) {
      const q = `bench-0${i}5`;
      searches.push(
        await timed(
          session,
          `const input = document.querySelector("input[placeholder^='Search by name']");
           const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
           set.call(input, ${JSON.stringify(q)}); input.dispatchEvent(new Event("input", { bubbles: true }));`,
          `const rows = [...document.querySelectorAll("tbody tr")].filter((r) => r.children.length > 5); return rows.length > 0 && rows.every((r) => r.textContent.includes(${JSON.stringify(q)}))`,
        ),
      );
      await timed(
        session,
        `const input = document.querySelector("input[placeholder^='Search by name']");
         const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
         set.call(input, ""); input.dispatchEvent(new Event("input", { bubbles: true }));`,
        `return [...document.querySelectorAll("tbody tr")].filter((r) => r.children.length > 5).length > 20`,
      );
    }

    // Scrolling: one step of 120 px per frame over the whole table, frame intervals recorded.
    const scroll = await session.executeAsync(
      `const done = arguments[0];
       const frame = document.querySelector("thead").closest(".overflow-auto");
       frame.scrollTop = 0;
       const gaps = [];
       let last = performance.now();
       const t0 = last;
       const step = () => {
         const now = performance.now();
         gaps.push(now - last);
         last = now;
         if (frame.scrollTop + frame.clientHeight >= frame.scrollHeight - 1) return done({ gaps, total: now - t0, height: frame.scrollHeight });
         frame.scrollTop += 120;
         requestAnimationFrame(step);
       };
       requestAnimationFrame(step);`,
    );
    const jump = await timed(
      session,
      `const frame = document.querySelector("thead").closest(".overflow-auto"); frame.scrollTop = 0;`,
      `return true`,
    ).then(() =>
      timed(
        session,
        `const frame = document.querySelector("thead").closest(".overflow-auto"); frame.scrollTop = frame.scrollHeight;`,
        `return !!document.querySelector('tbody[data-index="${COUNT - 1}"]')`,
      ),
    );
    // The reference: a plain list of as many 40px rows of text in the same window, scrolled alike.
    const plain = await session.executeAsync(
      `const done = arguments[0];
       const frame = document.querySelector("thead").closest(".overflow-auto");
       const box = frame.getBoundingClientRect();
       const host = document.createElement("div");
       host.style.cssText = "position:fixed;overflow:auto;background:white;z-index:9999;left:" + box.left + "px;top:" + box.top + "px;width:" + box.width + "px;height:" + box.height + "px";
       host.innerHTML = Array.from({ length: ${COUNT} }, (_, i) => '<div style="height:40px;border-bottom:1px solid #eee;font:14px sans-serif;padding:10px 8px;white-space:nowrap">bench-' + i + ' tarnowick-test:latest Created 2 minutes ago</div>').join("");
       document.body.append(host);
       const gaps = [];
       let last = performance.now();
       const step = () => {
         const now = performance.now();
         gaps.push(now - last);
         last = now;
         if (host.scrollTop + host.clientHeight >= host.scrollHeight - 1) { host.remove(); return done(gaps); }
         host.scrollTop += 120;
         requestAnimationFrame(step);
       };
       requestAnimationFrame(step);`,
    );
    const plainGaps = plain.slice(1);
    const gaps = scroll.gaps.slice(1);
    const report = {
      containers: COUNT,
      rowsDrawn: drawn,
      visitToRowsMedian: ms(median(visits)),
      visitToRowsMax: ms(Math.max(...visits)),
      refreshMedian: ms(median(refreshes)),
      searchKeystrokeMedian: ms(median(searches)),
      scrollFrames: gaps.length,
      scrollFrameMedian: ms(median(gaps)),
      scrollFrameP95: ms(pct(gaps, 0.95)),
      scrollFrameMax: ms(Math.max(...gaps)),
      scrollFramesOver50ms: gaps.filter((g) => g > 50).length,
      plainListFrameMedian: ms(median(plainGaps)),
      plainListFrameP95: ms(pct(plainGaps, 0.95)),
      scrollMedianRatioToPlain: (median(gaps) / median(plainGaps)).toFixed(2),
      jumpToEnd: ms(jump),
    };
    console.log(JSON.stringify(report, null, 2));
  } finally {
    await closeOnEngine(session);
    console.error("removing the containers");
    await pool(names, 16, (name) => api("DELETE", `/containers/${name}?force=true`).catch(() => {}));
  }
}

await main();
