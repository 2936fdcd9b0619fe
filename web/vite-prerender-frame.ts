// Renders the main window's empty frame into the entry document at build time (one
// template per language), so the window paints its frame as soon as the document and
// its style sheet are in, long before the page's scripts have loaded and run.
import react from "@vitejs/plugin-react";
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { build, type Plugin } from "vite";

const MARKER = "{} /* boot-frames */";

// The frame's modules read the window while they load; a document of their own stands in.
async function installDocument(): Promise<void> {
  const jsdom = "jsdom"; // no type declarations are installed for it
  const { JSDOM } = (await import(jsdom)) as { JSDOM: new (html: string, options: object) => { window: Window } };
  const dom = new JSDOM("<!doctype html><html><body></body></html>", { url: "http://localhost/", pretendToBeVisual: true });
  const win = dom.window as unknown as Record<string, unknown>;
  win.matchMedia = () => ({ matches: false, addEventListener() {}, removeEventListener() {} });
  for (const key of ["window", "document", "navigator", "localStorage", "HTMLElement", "Element", "Node", "getComputedStyle", "matchMedia", "requestAnimationFrame", "cancelAnimationFrame"]) {
    Object.defineProperty(globalThis, key, { value: key === "window" ? win : win[key], configurable: true, writable: true });
  }
}

export function prerenderFrame(): Plugin {
  let root = "";
  let outDir = "";
  let ssr = false;
  return {
    name: "tarnowick-prerender-frame",
    apply: "build",
    configResolved(config) {
      root = config.root;
      outDir = resolve(config.root, config.build.outDir);
      ssr = Boolean(config.build.ssr);
    },
    async closeBundle() {
      if (ssr) return;
      // Inside the package, so the rendered module finds the packages it imports.
      const work = join(root, "node_modules", ".cache", "frame-prerender");
      rmSync(work, { recursive: true, force: true });
      mkdirSync(work, { recursive: true });
      try {
        await build({
          configFile: false,
          root,
          logLevel: "warn",
          plugins: [react()],
          build: { ssr: "src/app/frame-prerender.tsx", outDir: work, emptyOutDir: true, minify: false, copyPublicDir: false },
        });
        await installDocument();
        const { renderFrames } = (await import(pathToFileURL(join(work, "frame-prerender.js")).href)) as {
          renderFrames(): Record<string, string>;
        };
        // A text per language in the inline script: only the one shown is parsed as markup.
        const frames = JSON.stringify(renderFrames()).replace(/</g, "\\u003c");
        const entry = join(outDir, "index.html");
        const document = readFileSync(entry, "utf8");
        if (!document.includes(MARKER)) throw new Error(`${entry} has no ${MARKER} to put the frame at`);
        writeFileSync(entry, document.replace(MARKER, () => frames));
      } finally {
        rmSync(work, { recursive: true, force: true });
      }
    },
  };
}
