import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";
import { prerenderFrame } from "./vite-prerender-frame";
import { selectViewportStyle } from "./vite-select-viewport-style";

// The shell serves dist/ from its embedded asset table at the origin's root, so every
// path is absolute and every file name carries its content hash.
export default defineConfig({
  plugins: [react(), tailwindcss(), prerenderFrame(), selectViewportStyle()],
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsDir: "assets",
    modulePreload: { polyfill: true },
  },
  // The tests build their database from the core's migration files (see src/test/fake-core.ts).
  server: { fs: { allow: [".", "../src/app/migrations"] } },
  test: {
    // A file's first render pulls in the whole page graph; on a loaded 2-core machine that alone
    // can pass the default 5 s.
    testTimeout: 60000,
    setupFiles: ["src/test/wait-defaults.ts"],
    // Components render into jsdom; the rest runs in plain Node unless its first line asks for
    // jsdom (`// @vitest-environment jsdom`, where it talks to the core through the window).
    // Setting up jsdom for a file took longer than most logic files' tests, and jsdom's timers
    // and globals slow those tests down besides: the suite takes 0.82 of its processor time this
    // way (bench/README.md, "Build").
    projects: [
      { extends: true, test: { name: "components", include: ["src/**/*.test.tsx"], environment: "jsdom" } },
      { extends: true, test: { name: "logic", include: ["src/**/*.test.ts"], environment: "node" } },
    ],
  },
});
