// What the window benchmarks measure alike: the real window opened on the stand-in API
// server's imported context, the frames of a scripted scroll, the core's memory.
import { readFileSync, writeFileSync } from "node:fs";
import { click, typeInto, X } from "../tests/e2e/engine-window.mjs";
import { childProcesses, makeProfile, Session } from "../tests/e2e/webdriver.mjs";

import { median, ms, pct, scrollFrames } from "./window_frames.mjs";

export { median, ms, pct };
export const frameSummary = (gaps) => ({ frames: gaps.length, median: ms(median(gaps)), p95: ms(pct(gaps, 0.95)), max: ms(Math.max(...gaps)) });

/** A process's (the core's, the web process's) resident set and its peak, in MiB. */
export function coreMemory(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  const kib = (key) => Number(status.match(new RegExp(`${key}:\\s+(\\d+)`))[1]);
  return { rssMiB: Math.round(kib("VmRSS") / 1024), peakMiB: Math.round(kib("VmHWM") / 1024) };
}

/** The processor time (user and system, every thread) a process has used so far, in seconds. */
export function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, "utf8").replace(/^.*\) /, "").split(" ");
  // utime and stime, the 14th and 15th fields, in clock ticks of 1/100 s.
  return (Number(fields[11]) + Number(fields[12])) / 100;
}

/** The window's web process (the core's one child of that name). */
export function webProcess(core) {
  const pids = childProcesses(core, "WebKitWebProces");
  if (pids.length !== 1) throw new Error(`expected one web process of ${core}, found ${pids.length}`);
  return pids[0];
}

/** From now on, a process's peak resident set starts again from what is resident (Linux: 5 to clear_refs). */
export const resetPeak = (pid) => writeFileSync(`/proc/${pid}/clear_refs`, "5");

/** A fresh window (English, no KUBECONFIG) with the stand-in's context imported; { session, profile }. */
export async function openOnImportedContext({ context, kubeconfig, scriptTimeoutMs = 600000 }) {
  const profile = makeProfile({ "persist.json": JSON.stringify({ persist: { language: "en" } }) });
  delete profile.env.KUBECONFIG;
  const session = await Session.start({ profile });
  try {
    await session.settle();
    await session.request("POST", `/session/${session.id}/timeouts`, { script: scriptTimeoutMs });
    await session.invoke("navigate_main_window", { route: "/k8s/cluster" });
    await click(session, X.button("Connect Existing"));
    await typeInto(session, "//input[@id='import-context']", context);
    await typeInto(session, "//input[@id='import-path']", kubeconfig);
    await click(session, X.inDialog("//button[normalize-space()='Connect']"));
    await session.waitFor(`return document.body.innerText.includes('Imported context')`, { timeoutMs: 30000 });
  } catch (e) {
    await session.close();
    throw e;
  }
  return { session, profile };
}

/** In the page: `box` scrolled to each of `steps` (fractions of the range it scrolls over), one a frame. */
export const scrolledToEnd = (session, box, steps) => scrollFrames(session, box, steps, "box.scrollHeight - box.clientHeight");

/** The proportional set size of a core's web processes and its anonymous part (heap, stacks: not the libraries' pages), in MiB. */
export function webSet(core) {
  let pss = 0;
  let anon = 0;
  for (const pid of childProcesses(core, "WebKitWebProces")) {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)[1]);
    anon += Number(/^Pss_Anon:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
  }
  return { pssMiB: Number((pss / 1024).toFixed(1)), anonMiB: Number((anon / 1024).toFixed(1)) };
}

/**
 * The script engine's collections in `log`, the window's standard error with JSC_logGC=1 in its
 * environment (the driver's log holds it): each one's kind, the heap's size before and after and what
 * it marked live (MiB).
 */
export function engineCollections(log) {
  const mib = (kib) => Number((Number(kib) / 1024).toFixed(1));
  const out = [];
  for (const gc of log.split("GC END!").slice(0, -1)) {
    const start = /START \S+ (\d+)kb => (Eden|Full)Collection/.exec(gc);
    const end = /=> (\d+)kb, p=/.exec(gc);
    if (!start || !end) continue;
    const live = [...gc.slice(0, end.index).matchAll(/ v=(\d+)kb/g)].at(-1);
    out.push({ kind: start[2], beforeMiB: mib(start[1]), liveMiB: live ? mib(live[1]) : null, afterMiB: mib(end[1]) });
  }
  return out;
}
