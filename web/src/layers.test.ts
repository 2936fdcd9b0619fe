// The layer rules of eslint.config.js, shown on sources that break them (and on some that
// keep them): each text is linted as if it were the file it names.
import { ESLint } from "eslint";
import { beforeAll, describe, expect, it } from "vitest";

const eslint = new ESLint({ cwd: new URL("..", import.meta.url).pathname });

async function rulesBroken(filePath: string, text: string): Promise<string[]> {
  const [result] = await eslint.lintText(text, { filePath });
  return [...new Set(result.messages.map((m) => m.ruleId ?? m.message))].sort();
}

// The first lint reads the parser and the whole import graph: outside any one test's time.
beforeAll(() => rulesBroken("src/lib/format.ts", 'import "../stores/app";'), 120000);

describe("layers", () => {
  it.each([
    ["a store importing a page", "src/stores/upward.ts", 'import { servedPage } from "../pages/page-registry";\nexport const page = servedPage;', ["import-x/no-restricted-paths"]],
    ["a command wrapper importing the database", "src/commands/upward.ts", 'import { getDB } from "../db/database";\nexport const db = getDB;', ["import-x/no-restricted-paths"]],
    ["a shared component importing the frame", "src/components/upward.tsx", 'import { PAGE_ROUTES } from "../app/routes";\nexport const routes = PAGE_ROUTES;', ["import-x/no-restricted-paths"]],
    ["a shared component reading a store", "src/components/stored.ts", 'import { useAppStore } from "../stores/app";\nexport const store = useAppStore;', ["@typescript-eslint/no-restricted-imports"]],
    ["a shared component naming a store's type", "src/components/typed.ts", 'import type { TerminalSettings } from "../stores/settings-store";\nexport type Settings = TerminalSettings;', []],
    ["a page importing a store", "src/pages/downward.ts", 'import { useAppStore } from "../stores/app";\nexport const store = useAppStore;', []],
    ["a type of a higher layer", "src/stores/types-only.ts", 'import type { PageRoutes } from "../pages/page-registry";\nexport type Routes = PageRoutes;', ["import-x/no-restricted-paths"]],
    ["a test reaching the frame", "src/stores/frame.test.ts", 'import { routeTable } from "../app/route-table";\nexport const table = routeTable;', []],
  ])("%s: %s", async (_name, file, text, broken) => {
    expect(await rulesBroken(file, text)).toEqual(broken);
  });

  it("a helper that imports the store closes a circle through it, and climbs", async () => {
    // The store's statistics format their figures with lib/format.
    const text = 'import { useAppStore } from "../stores/app";\nexport const store = useAppStore;';
    expect(await rulesBroken("src/lib/format.ts", text)).toEqual(["import-x/no-cycle", "import-x/no-restricted-paths"]);
  });
});
