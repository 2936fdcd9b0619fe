import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { contractProblems, type CoreCommands } from "../test/command-contract";
import { commandArgKeys } from "./generated/names";

const src = fileURLToPath(new URL("..", import.meta.url));
const pendingList = readFileSync(new URL("./pending-commands.txt", import.meta.url), "utf8");

// Every page source that may send a command: the bridge only carries them, tests fake them.
function pageSources() {
  return readdirSync(src, { recursive: true, encoding: "utf8" })
    .filter((p) => /\.tsx?$/.test(p) && !/\.test\.tsx?$/.test(p) && !/^(bridge|test|commands\/generated)\//.test(p))
    .map((p) => ({ path: join(src, p), text: readFileSync(join(src, p), "utf8") }))
    .filter((s) => /\binvoke(Pending)?\s*[<(]/.test(s.text));
}

describe("the command contract", () => {
  it("every command the page code sends is the core's, with the core's keys, or on the pending list", () => {
    const problems = contractProblems({ sources: pageSources(), core: commandArgKeys, pending: pendingList });
    expect(problems.map((p) => p.replace(src, ""))).toEqual([]);
  });
});

describe("the contract check", () => {
  const core: CoreCommands = {
    protect_credential: { value: "required" },
    stop_container: { name: "required", timeout: "optional" },
    list_image: {},
  };
  const at = "/fixture/wrapper.ts";
  const check = (body: string, pending = "") =>
    contractProblems({
      sources: [{ path: at, text: `declare function invoke(name: string, args?: object): Promise<unknown>;\n` +
        `declare function invokePending(name: string, args?: object): Promise<unknown>;\n${body}` }],
      core,
      pending,
    });

  it("passes calls that match the core", () => {
    expect(
      check(`
        interface TimeoutOptions { timeout?: number }
        export const stop = (name: string, options?: TimeoutOptions) => invoke("stop_container", { name, ...options });
        export const protect = (value: string) => invoke("protect_credential", { value });
        export const images = () => invoke("list_image");
        export const later = () => invokePending("socket_forward", { anything: 1 });
        export const window = () => invoke("plugin:window|close");`, "socket_forward\n"),
    ).toEqual([]);
  });

  it.each([
    [
      "a wrong key: the credential sent under the name the core does not read",
      `export const protect = (clear: string) => invoke("protect_credential", { credential: clear });`,
      "",
      [
        `${at}:3: "protect_credential" has no key "credential" (it reads value)`,
        `${at}:3: "protect_credential" needs the key "value", which is not sent`,
      ],
    ],
    [
      "a key that comes in through a spread options object",
      `interface Options { timeout?: number; signal?: string }
       export const stop = (name: string, o: Options) => invoke("stop_container", { name, ...o });`,
      "",
      [`${at}:4: "stop_container" has no key "signal" (it reads name, timeout)`],
    ],
    [
      "a required key that may be undefined, which JSON leaves out",
      `export const protect = (value?: string) => invoke("protect_credential", { value });`,
      "",
      [`${at}:3: "protect_credential" needs the key "value", which may be left out here`],
    ],
    [
      "arguments whose keys are not known",
      `export const protect = (args: Record<string, unknown>) => invoke("protect_credential", args);`,
      "",
      [`${at}:3: the arguments of "protect_credential" are not an object of known keys, so they cannot be checked`],
    ],
    [
      "a command neither of the core nor pending",
      `export const forward = () => invokePending("socket_forward", {});`,
      "",
      [`${at}:3: "socket_forward" is not a command of the core; fix the name or put it on the pending list`],
    ],
    [
      "a command name that cannot be read",
      `export const send = (name: string) => invoke(name);`,
      "",
      [`${at}:3: the command name is not a literal, so it cannot be checked`],
    ],
    [
      "a pending command that has landed in the core",
      `export const images = () => invokePending("list_image");`,
      "list_image\n",
      [
        `${at}:3: "list_image" is a command of the core: send it with invoke`,
        `pending list: "list_image" is a command of the core now: take it off the list`,
      ],
    ],
    [
      "a pending name no page code sends",
      `export const images = () => invoke("list_image");`,
      "socket_forward\n",
      [`pending list: no page code sends "socket_forward": take it off the list`],
    ],
    [
      "an unsorted pending list",
      `export const a = () => invokePending("b_cmd"); export const b = () => invokePending("a_cmd");`,
      "b_cmd\na_cmd\n",
      [`pending list: "a_cmd" comes after "b_cmd": keep the list sorted, each name once`],
    ],
  ])("fails on %s", (_case, body, pending, problems) => {
    expect(check(body, pending)).toEqual(problems);
  });
});
