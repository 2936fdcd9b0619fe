// Where a scrolled frame of the ConfigMaps page's table (PAGES=clusterRoleBindings: that page's) goes, against
// the plain `VirtualList` of as many rows in the same box: each of 600 steps to the end sets the scroll position
// and sends the scroll event itself, so the list's handler draws the rows at once (the script: the page's render
// and React's commit), then reads a row's place, which makes the engine style and lay out what changed. Also
// the elements a drawn row is made of in each. ROUNDS scrolls each (2 by default), in turns; figures per round.
// STYLE adds a style sheet to the page first (a layout to try without a build). Needs what `run` needs (the
// peers' env, the objects loaded).
import { frameSummary, median, ms, openOnImportedContext, pct } from "../window_measures.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 2);
const OBJECTS = 50000;
const kubeconfig = process.env.TARNOWICK_TEST_KUBECONFIG;
const context = process.env.TARNOWICK_TEST_KUBE_CONTEXT ?? "twk-stand";
const PAGES = [
  { name: "configMaps", route: "/k8s/config-map", ns: "bench-configmaps-50k" },
  { name: "clusterRoleBindings", route: "/k8s/cluster-role-binding", ns: "" },
].filter((p) => (process.env.PAGES ?? "configMaps").split(",").includes(p.name));

const tableBox = `document.querySelector("thead").closest(".overflow-auto")`;
const plainBox = `document.getElementById("plain-list").firstElementChild`;

// In the page: `box` scrolled to the end in 600 steps, one a frame, each split into its script and its style
// and layout; the frames' intervals as well.
const splitScroll = (session, box) =>
  session.executeAsync(
    `const done = arguments[0];
     const box = ${box};
     const script = [], layout = [], gaps = [];
     let i = 0, last;
     const frame = () => {
       const now = performance.now();
       if (last !== undefined) gaps.push(now - last);
       last = now;
       if (i > 600) return done({ script, layout, gaps });
       const t0 = performance.now();
       box.scrollTop = (i++ / 600) * (box.scrollHeight - box.clientHeight);
       box.dispatchEvent(new Event("scroll"));
       const t1 = performance.now();
       void box.firstElementChild.getBoundingClientRect().top;
       script.push(t1 - t0);
       layout.push(performance.now() - t1);
       requestAnimationFrame(frame);
     };
     requestAnimationFrame(frame);`,
  );

// In the page: the elements of one drawn row of each list, and the rows drawn.
const rowShape = (session) =>
  session.execute(
    `const table = document.querySelector("tbody[data-index]");
     const plain = document.getElementById("plain-list").querySelector(".absolute");
     return {
       tableRowElements: table.getElementsByTagName("*").length + 1,
       tableRowsDrawn: document.querySelectorAll("tbody[data-index]").length,
       plainRowElements: plain.getElementsByTagName("*").length + 1,
       plainRowsDrawn: plain.parentElement.children.length,
     };`,
  );

// The engine's clock counts whole milliseconds here: the mean tells what the median rounds away.
const figures = (xs) => ({ mean: ms(xs.reduce((a, b) => a + b, 0) / xs.length), median: ms(median(xs)), p95: ms(pct(xs, 0.95)) });

for (const page of PAGES) {
  const { session } = await openOnImportedContext({ context, kubeconfig });
  try {
    if (page.ns) await session.execute(`window.__TARNOWICK_AUTOMATION__.app.getState().setCurrentK8sNamespace(${JSON.stringify(page.ns)}); return true`);
    await session.invoke("navigate_main_window", { route: page.route });
    await session.waitFor(`const t = document.querySelector("thead")?.closest("table"); return !!t && parseFloat(t.style.height || "0") >= ${OBJECTS} * 40`, {
      timeoutMs: 120000,
    });
    if (process.env.STYLE)
      await session.execute(`const s = document.createElement("style"); s.textContent = ${JSON.stringify(process.env.STYLE)}; document.head.append(s); return true`);
    const rounds = [];
    for (let round = 0; round < ROUNDS; round++) {
      await session.execute(`${tableBox}.scrollTop = 0; return true`);
      const table = await splitScroll(session, tableBox);
      await session.execute(
        `const r = ${tableBox}.getBoundingClientRect();
         window.__TARNOWICK_AUTOMATION__.mountPlainList(${OBJECTS}, { left: r.left, top: r.top, width: r.width, height: r.height });
         return true;`,
      );
      const plain = await splitScroll(session, plainBox);
      const shape = await rowShape(session);
      await session.execute(`window.__TARNOWICK_AUTOMATION__.unmountPlainList(); return true`);
      rounds.push({
        table: { script: figures(table.script), layout: figures(table.layout), frames: frameSummary(table.gaps) },
        plain: { script: figures(plain.script), layout: figures(plain.layout), frames: frameSummary(plain.gaps) },
        ...shape,
      });
    }
    console.log(page.name, JSON.stringify(rounds));
  } finally {
    await session.close();
  }
}
