// The page-heap benchmark runs on the front end's test set-up (jsdom, the fake core) with the
// collector exposed: `bench/pods_page/heap`.
import { fileURLToPath } from "node:url";
import base from "../../web/vite.config.ts";

const web = fileURLToPath(new URL("../../web/", import.meta.url));

export default {
  ...base,
  root: web,
  // JSX for React's production build; the front end's plugins are for the browser build.
  plugins: [],
  oxc: { jsx: { runtime: "automatic", development: false } },
  esbuild: { jsx: "automatic", jsxDev: false },
  // The benchmark lives outside the front end's folder: its packages are the front end's.
  resolve: { alias: [{ find: /^(react|react-dom)(\/.*)?$/, replacement: `${web}node_modules/$1$2` }] },
  test: {
    ...base.test,
    // One project of its own, in jsdom, rather than the front end's two.
    projects: undefined,
    environment: "jsdom",
    include: ["../bench/pods_page/heap.bench.ts"],
    pool: "forks",
    execArgv: ["--expose-gc"],
    testTimeout: 1200000,
    // React's production build, as the window runs it: the development build keeps a stack trace
    // for every element it draws.
    env: { NODE_ENV: "production" },
  },
};
