import { Channel, invoke } from "./bridge/core";
import { platform } from "./bridge/platform";
import { ensureUnregisterCallback } from "./bridge/page-interface";
import { windowBundle } from "./app/window-bundle";
// Linked from the entry document, so the frame it paints first is styled already.
import "./themes/index.css";

declare global {
  interface Window {
    __TARNOWICK_BRIDGE__?: { invoke: typeof invoke; Channel: typeof Channel };
  }
}

ensureUnregisterCallback();
document.documentElement.dataset.platform = platform();

// End-to-end tests build real channels through this bridge instead of a copy of it.
window.__TARNOWICK_BRIDGE__ = { invoke, Channel };

// The entry document has painted its frame already when it holds one: the main window's
// bundle (most of the page's script) loads after that paint, not in its way.
const painted = () =>
  document.getElementById("root")?.childElementCount
    ? new Promise<void>((done) => requestAnimationFrame(() => setTimeout(done)))
    : Promise.resolve();

const bundle =
  windowBundle(window.location.search) === "spotlight"
    ? import("./app/spotlight-app")
    : painted().then(() => import("./app/main-app"));

bundle.then(
  ({ mount }) => mount(document.getElementById("root") as HTMLElement),
  (error: unknown) => console.error("Failed to load the window bundle", error),
);
