import { expect, it } from "vitest";
import { windowBundle } from "./window-bundle";

it.each([
  ["?spotlight=true", "spotlight"],
  ["?spotlight=false", "spotlight"],
  ["?spotlight=", "spotlight"],
  ["?spotlight", "spotlight"],
  ["?lang=en&spotlight", "spotlight"],
  ["", "main"],
  ["?", "main"],
  ["?spotlights=1", "main"],
  ["?view=spotlight", "main"],
])("query %j loads the %s bundle", (search, bundle) => {
  expect(windowBundle(search)).toBe(bundle);
});
