import { Channel, invoke, platform } from "./bridge";
import { ensureUnregisterCallback } from "./bridge/page-interface";
import { windowBundle } from "./app/window-bundle";
import { initI18n } from "./i18n";

declare global {
  interface Window {
    __TARNOWICK_BRIDGE__?: { invoke: typeof invoke; Channel: typeof Channel };
  }
}

ensureUnregisterCallback();
initI18n();
document.documentElement.dataset.platform = platform();

// End-to-end tests build real channels through this bridge instead of a copy of it.
window.__TARNOWICK_BRIDGE__ = { invoke, Channel };

const bundle =
  windowBundle(window.location.search) === "spotlight"
    ? import("./app/spotlight-app")
    : import("./app/main-app");

bundle.then(
  ({ mount }) => mount(document.getElementById("root") as HTMLElement),
  (error: unknown) => console.error("Failed to load the window bundle", error),
);
