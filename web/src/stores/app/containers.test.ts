import { describe, expect, it } from "vitest";
import type { ContainerSummary } from "../../commands/container";
import { keepUnchanged } from "./containers";

const c = (Id: string, State: string): ContainerSummary => ({ Id, Names: [Id], State, Labels: { a: "b" } });

describe("a list read again keeps the records that did not change", () => {
  const held = [c("1", "running"), c("2", "running"), c("3", "exited")];

  it("is the held list itself when nothing changed", () => {
    expect(keepUnchanged(held, structuredClone(held))).toBe(held);
  });

  it("replaces only what changed, in the engine's new order", () => {
    const next = [c("4", "created"), c("2", "exited"), ...structuredClone([held[0], held[2]])];
    const out = keepUnchanged(held, next);
    expect(out.map((x) => x.Id)).toEqual(["4", "2", "1", "3"]);
    expect(out[0]).toBe(next[0]);
    expect(out[1]).toBe(next[1]);
    expect(out[2]).toBe(held[0]);
    expect(out[3]).toBe(held[2]);
  });

  it("drops what is gone", () => {
    const out = keepUnchanged(held, structuredClone(held.slice(1)));
    expect(out).toEqual(held.slice(1));
    expect(out[0]).toBe(held[1]);
  });
});
