import { describe, expect, it, vi } from "vitest";
import { runBatchAction, type BatchAction } from "./batch-action";

const fulfilled = (value: unknown): PromiseSettledResult<unknown> => ({ status: "fulfilled", value });
const rejected = (reason: unknown): PromiseSettledResult<unknown> => ({ status: "rejected", reason });

function action(onExecute: BatchAction<string>["onExecute"]) {
  const onComplete = vi.fn();
  const a: BatchAction<string> = {
    id: "delete",
    label: "Delete",
    confirmTitle: "Delete?",
    confirmDescription: (n) => `${n} items`,
    onExecute,
    getSuccessMessage: (n) => `${n} deleted`,
    getPartialFailureMessage: (ok, bad) => `${ok} deleted, ${bad} failed`,
    getErrorMessage: (e) => `boom: ${String(e)}`,
    onComplete,
  };
  return { a, onComplete };
}

describe("runBatchAction", () => {
  it.each([
    ["all succeed", [fulfilled(1), fulfilled(2), fulfilled(3)], { success: ["3 deleted"], error: [] }],
    ["one of three fails", [fulfilled(1), rejected("x"), fulfilled(3)], { success: [], error: ["2 deleted, 1 failed"] }],
    ["all fail", [rejected(1), rejected(2)], { success: [], error: ["0 deleted, 2 failed"] }],
  ])("%s: one toast, then completes", async (_name, results, toasts) => {
    const { a, onComplete } = action(async () => results);
    const seen = { success: [] as string[], error: [] as string[] };
    const done = await runBatchAction(a, ["a", "b", "c"], { actionOptions: {} }, { success: (m) => seen.success.push(m), error: (m) => seen.error.push(m) });
    expect(done).toBe(true);
    expect(seen).toEqual(toasts);
    expect(onComplete).toHaveBeenCalledOnce();
  });

  it("a throwing action reports its error and keeps the dialog and selection", async () => {
    const { a, onComplete } = action(async () => {
      throw "offline";
    });
    const errors: string[] = [];
    const done = await runBatchAction(a, ["a"], { actionOptions: {} }, { success: () => {}, error: (m) => errors.push(m) });
    expect(done).toBe(false);
    expect(errors).toEqual(["boom: offline"]);
    expect(onComplete).not.toHaveBeenCalled();
  });
});
