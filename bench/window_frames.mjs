// What the window benchmarks share: the figures of a run of frame intervals, a scroll timed frame
// by frame inside the page, and the plain list of text a table's scrolling is measured against
// (put over the table, in the same window, scrolled alike).
export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
export const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];
export const ms = (x) => Number(x.toFixed(1));
export const summary = (gaps) => ({ frames: gaps.length, median: ms(median(gaps)), p95: ms(pct(gaps, 0.95)), max: ms(Math.max(...gaps)), over50: gaps.filter((g) => g > 50).length });

// 400 frames, 3 rows of a list of `rows` rows each: positions as fractions of its height.
export const threeRowsAFrame = (rows) => Array.from({ length: 400 }, (_, i) => (i * 3) / rows);

// In the page: scrolls `box` (an expression) to each of `steps`, one a frame, each a fraction of
// `span` (an expression of `box`: its whole height, or the range it scrolls over); the intervals
// between the frames, and whether the last step reached the end.
export const scrollFrames = (session, box, steps, span = "box.scrollHeight") =>
  session.executeAsync(
    `const done = arguments[0];
     const box = ${box};
     const steps = ${JSON.stringify(steps)};
     const gaps = [];
     let i = 0;
     let last;
     const frame = () => {
       const now = performance.now();
       if (last !== undefined) gaps.push(now - last);
       last = now;
       if (i === steps.length) return done({ gaps, end: box.scrollTop + box.clientHeight >= box.scrollHeight - 1 });
       box.scrollTop = steps[i++] * (${span});
       requestAnimationFrame(frame);
     };
     requestAnimationFrame(frame);`,
  );

// The same, steps as fractions of the box's height: the intervals between the frames.
export const scrolled = async (session, box, steps) => (await scrollFrames(session, box, steps)).gaps;

// A plain list of `rows` rows of text `height` px high over the element `over` (an expression), each
// row's text the expression `text` of its index `i`, scrolled 3 rows a frame; its frame intervals.
// A list left by an earlier call is replaced.
export async function scrollPlainList(session, over, { rows, height = 40, text }) {
  await session.execute(
    `const box = ${over}.getBoundingClientRect();
     document.getElementById("bench-plain")?.remove();
     const host = document.createElement("div");
     host.id = "bench-plain";
     host.style.cssText = "position:fixed;overflow:auto;background:white;z-index:99999;left:" + box.left + "px;top:" + box.top + "px;width:" + box.width + "px;height:" + box.height + "px";
     host.innerHTML = Array.from({ length: ${rows} }, (_, i) => '<div style="height:${height}px;font:14px sans-serif;padding:8px;white-space:nowrap">' + (${text}) + '</div>').join("");
     document.body.append(host);
     return true;`,
  );
  return scrolled(session, `document.getElementById("bench-plain")`, threeRowsAFrame(rows));
}
