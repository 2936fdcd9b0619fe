// The hooks every page test of the main window sets: the DOM the pages need, the page
// modules loaded once (their first import is slow), console errors silenced and stored
// settings cleared before each test, the page and the mocks removed after it.
import { cleanup } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, vi } from "vitest";
import { installDomShims } from "./dom";

export function installPageHooks(load: () => Promise<unknown>) {
  installDomShims();
  beforeAll(load, 120000);
  beforeEach(() => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    localStorage.clear();
  });
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
  });
}
