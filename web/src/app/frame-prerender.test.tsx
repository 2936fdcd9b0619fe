// The frames the build writes into the entry document: one per language, each the
// layout's own markup with its sidebar entries in that language.
import { expect, it } from "vitest";
import { resources } from "../i18n";
import { renderFrames } from "./frame-prerender";

it("renders the empty frame in every language with its sidebar and window buttons", () => {
  const frames = renderFrames();
  expect(Object.keys(frames).sort()).toEqual(Object.keys(resources).sort());
  for (const [language, html] of Object.entries(frames)) {
    const doc = new DOMParser().parseFromString(html, "text/html");
    expect(doc.querySelector("[data-sidebar-panel]"), language).not.toBeNull();
    expect(doc.querySelector("[data-window-close]"), language).not.toBeNull();
    const { nav } = resources[language as keyof typeof resources].translation as { nav: Record<string, string> };
    for (const entry of [nav.dashboard, nav.container, nav.image]) expect(doc.body.textContent, language).toContain(entry);
  }
});
