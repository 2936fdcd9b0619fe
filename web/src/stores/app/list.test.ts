import { afterEach, describe, expect, it, vi } from "vitest";
import type { ImageSummary } from "../../commands/image";
import type { AppState } from "./index";
import { fetchInto, type ListRead } from "./list";

afterEach(() => vi.restoreAllMocks());

/** A store holding one list, as a slice sees it through set and get. */
function storeWith(images: unknown[]) {
  let state = { images } as unknown as AppState;
  return {
    set: (patch: Partial<AppState>) => void (state = { ...state, ...patch }),
    get: () => state,
    images: () => state.images as unknown[],
  };
}

describe("reading a list into the store", () => {
  const held = [{ Id: "held" }];
  const fresh = [{ Id: "fresh" }];
  const refused = { type: "DockerError", message: "down" };

  it.each<[string, () => Promise<unknown>, ListRead<any>, unknown[], unknown[] | undefined]>([
    ["a list replaces the field", async () => fresh, {}, fresh, fresh],
    ["an empty list empties it", async () => [], {}, [], []],
    ["an answer that is no list keeps it", async () => null, {}, held, undefined],
    ["...or empties it when asked", async () => null, { noList: "empty" }, [], []],
    ["a logged failure keeps it", () => Promise.reject(refused), { failure: "list error" }, held, undefined],
    ["a patch makes the change", async () => fresh, { patch: (list: ImageSummary[]) => ({ images: [...list, ...list] }) }, [...fresh, ...fresh], fresh],
  ])("%s", async (_name, read, options, after, resolved) => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const store = storeWith(held);
    expect(await fetchInto(store, "images", read as never, options)).toEqual(resolved);
    expect(store.images()).toEqual(after);
    expect(error).toHaveBeenCalledTimes(options.failure ? 1 : 0);
  });

  it("passes a failure on when no label is given, the field untouched", async () => {
    const store = storeWith(held);
    await expect(fetchInto(store, "images", () => Promise.reject(refused))).rejects.toEqual(refused);
    expect(store.images()).toBe(held);
  });
});
