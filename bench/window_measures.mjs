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
