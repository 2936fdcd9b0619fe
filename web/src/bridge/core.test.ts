// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { Resource, SERIALIZE_TO_IPC_FN, invoke } from "./core";
import { ensureUnregisterCallback } from "./page-interface";
import { installFakePageInterface } from "../test/fake-page-interface";

let shell: ReturnType<typeof installFakePageInterface>;
beforeEach(() => {
  shell = installFakePageInterface({
    echo: (args) => args,
    "plugin:resources|close": () => null,
    list_container: () => {
      throw { type: "DockerError", message: "engine not reachable" };
    },
    refused: () => {
      throw "plugin:fs|read not allowed";
    },
  });
});

describe("invoke", () => {
  it.each([
    ["no arguments", undefined, {}],
    ["plain JSON", { a: 1, b: ["x", null] }, { a: 1, b: ["x", null] }],
    ["an object with the hook", { v: { [SERIALIZE_TO_IPC_FN]: () => ({ wire: 7 }) } }, { v: { wire: 7 } }],
  ])("sends %s as JSON", async (_name, args, sent) => {
    await expect(invoke("echo", args)).resolves.toEqual(sent);
    expect(shell.calls[0].args).toEqual(sent);
  });

  it.each([
    ["Uint8Array", new Uint8Array([1, 2, 3])],
    ["ArrayBuffer", new Uint8Array([4, 5]).buffer],
  ])("hands a raw %s body to the shell untouched, with its options", async (_name, body) => {
    const options = { headers: { path: "/tmp/x" } };
    await invoke("echo", body, options);
    expect(shell.calls[0].args).toBe(body);
    expect(shell.calls[0].options).toBe(options);
  });

  it.each([
    ["an app error record", "list_container", { type: "DockerError", message: "engine not reachable" }],
    ["a refusal text", "refused", "plugin:fs|read not allowed"],
  ])("rejects with %s unchanged", async (_name, cmd, error) => {
    await expect(invoke(cmd)).rejects.toEqual(error);
  });

  it("rejects, not throws, when the shell's page interface is missing", async () => {
    delete window.__TARNOWICK_INTERNALS__;
    await expect(invoke("echo")).rejects.toThrow("page interface is missing");
  });
});

describe("Resource", () => {
  it("close sends plugin:resources|close with its rid", async () => {
    const resource = new Resource(42);
    await resource.close();
    expect(resource.rid).toBe(42);
    expect(shell.calls).toEqual([
      { cmd: "plugin:resources|close", args: { rid: 42 }, options: undefined },
    ]);
  });
});

describe("ensureUnregisterCallback", () => {
  it("installs a no-op only where the shell has none", () => {
    const own = shell.shell.unregisterCallback;
    ensureUnregisterCallback();
    expect(shell.shell.unregisterCallback).toBe(own);

    delete (shell.shell as Partial<typeof shell.shell>).unregisterCallback;
    ensureUnregisterCallback();
    expect(() => shell.shell.unregisterCallback(1)).not.toThrow();
  });
});
