import { describe, expect, it } from "vitest";
import { deleteHosts, latencyText } from "./host-rules";

describe("hosts page rules", () => {
  it.each([
    [undefined, undefined],
    [-1, "-"],
    [0.5, "0.50ms"],
    [12.4, "12ms"],
    [1, "1ms"],
  ])("latency %s shows %s", (ms, text) => expect(latencyText(ms)).toBe(text));

  it("a failed delete of the selection is reported after the others were tried", async () => {
    const tried: string[] = [];
    const remove = async (id: string) => {
      tried.push(id);
      if (id === "b") throw new Error("locked");
    };
    await expect(deleteHosts(["a", "b", "c"], remove)).rejects.toThrow("locked");
    expect(tried).toEqual(["a", "b", "c"]);
  });
});
