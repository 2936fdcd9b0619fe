// Waits in the page tests poll for what the page does next; their 1 s default is
// shorter than a lazily loaded page takes to import on a loaded two-core machine.
// A longer limit costs nothing where the condition is met at once.
import { configure } from "@testing-library/react";
import { vi } from "vitest";

const WAIT_MS = 10000;

configure({ asyncUtilTimeout: WAIT_MS });

const waitFor = vi.waitFor;
vi.waitFor = ((callback, options) =>
  waitFor(callback, typeof options === "number" ? options : { timeout: WAIT_MS, ...options })) as typeof vi.waitFor;
