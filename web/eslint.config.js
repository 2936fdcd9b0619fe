// The front end's layers, lowest first: a folder imports only from its own layer and the
// layers below it, and no import circle closes. Test code (test files, src/test, a page's
// test-support) sits above every layer and may reach anything.
import tseslint from "typescript-eslint";
import importX, { createNodeResolver } from "eslint-plugin-import-x";
import reactHooks from "eslint-plugin-react-hooks";

export const LAYERS = [
  // Pure helpers, the translations and the themes: they import nothing of ours.
  ["lib", "i18n", "themes"],
  // The page's one way to the core (it also hands out the translation instance).
  ["bridge"],
  // The shell's facilities, the analytics client on them, and the core's commands.
  ["api"],
  ["analytics"],
  ["commands"],
  // The application database's services.
  ["db"],
  // The page's state: the application store's slices, the settings, the start-up.
  ["stores"],
  // Shared components: they take what they show as props.
  ["components"],
  // The pages and the features the frame mounts beside them (palette, application log).
  ["pages", "features"],
  // The frame: routes, layout, windows.
  ["app"],
];

const TEST_CODE = ["src/**/*.test.{ts,tsx}", "src/test/**", "src/**/test-support.tsx"];

const order = LAYERS.map((layer) => layer.join(", ")).join(" → ");
const zones = LAYERS.flatMap((layer, i) => {
  const above = LAYERS.slice(i + 1).flat();
  if (!above.length) return [];
  return layer.map((folder) => ({
    target: `./src/${folder}`,
    from: [...above.map((f) => `./src/${f}`), "./src/main.ts"],
    message: `${folder}/ sits below the folders it may not import (${order}).`,
  }));
});

export default tseslint.config(
  { ignores: ["dist/**", "node_modules/**"] },
  {
    files: ["src/**/*.{ts,tsx}"],
    languageOptions: {
      parser: tseslint.parser,
      parserOptions: { ecmaFeatures: { jsx: true } },
    },
    plugins: { "import-x": importX, "react-hooks": reactHooks },
    settings: {
      "import-x/resolver-next": [createNodeResolver({ extensions: [".ts", ".tsx", ".js"] })],
      // The modules an import leads to are read too, to find the circles.
      "import-x/extensions": [".ts", ".tsx", ".js"],
      "import-x/parsers": { "@typescript-eslint/parser": [".ts", ".tsx"] },
    },
    linterOptions: { reportUnusedDisableDirectives: "error" },
    rules: {
      "import-x/no-cycle": ["error", { ignoreExternal: true }],
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "no-control-regex": "error",
    },
  },
  {
    files: ["src/**/*.{ts,tsx}"],
    ignores: TEST_CODE,
    rules: {
      "import-x/no-restricted-paths": ["error", { basePath: import.meta.dirname, zones }],
    },
  },
  {
    // A shared component shows what it is given: it may name a store's types, never read a store.
    files: ["src/components/**/*.{ts,tsx}"],
    ignores: TEST_CODE,
    plugins: { "@typescript-eslint": tseslint.plugin },
    rules: {
      "@typescript-eslint/no-restricted-imports": [
        "error",
        { patterns: [{ group: ["**/stores/**"], allowTypeImports: true, message: "A shared component takes what it shows as props." }] },
      ],
    },
  },
);
