// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Channel } from "../../bridge";
import type { TerminalData } from "../../commands/terminal";
import { installFakePageInterface } from "../../test/fake-page-interface";
import { TerminalSessions, type ShellTarget, type TerminalCommands } from "./terminal-session";

beforeEach(() => {
  installFakePageInterface({});
});

function deferred() {
  let resolve!: () => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** A terminal of 80 x 24 that keeps what it is given, and commands that record their calls in order. */
function setup() {
  const written: string[] = [];
  const term = { cols: 80, rows: 24, write: (text: string) => void written.push(text) };
  const log: string[] = [];
  const channels: Channel<TerminalData>[] = [];
  const opens: ReturnType<typeof deferred>[] = [];
  const closes: ReturnType<typeof deferred>[] = [];
  const commands: TerminalCommands = {
    openTerminal: vi.fn((id: string, shell: string, user: string | null | undefined, channel: Channel<TerminalData>) => {
      log.push(`open ${id} ${shell} ${user}`);
      channels.push(channel);
      const d = deferred();
      opens.push(d);
      return d.promise as Promise<never>;
    }) as unknown as TerminalCommands["openTerminal"],
    inputTerminal: (id, bytes) => void log.push(`input ${id} ${Array.from(bytes).join(",")}`),
    resizeTerminal: (id, w, h) => void log.push(`resize ${id} ${w}x${h}`),
    closeTerminal: (id) => {
      log.push(`close ${id}`);
      const d = deferred();
      closes.push(d);
      return d.promise as Promise<never>;
    },
  };
  const sessions = new TerminalSessions(term, commands);
  const send = (data: number[], at = channels.length - 1) => channels[at].onmessage({ data });
  return { sessions, term, written, log, opens, closes, send };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("TerminalSessions", () => {
  it("reports the size once the session is attached and on later fits, not before", async () => {
    const { sessions, log, opens } = setup();
    const opened = sessions.open("c1", "/bin/sh", "");
    await settle();
    sessions.resized(100, 30);
    expect(log).toEqual(["open c1 /bin/sh null"]);
    opens[0].resolve();
    await opened;
    sessions.resized(120, 40);
    expect(log).toEqual(["open c1 /bin/sh null", "resize c1 80x24", "resize c1 120x40"]);
  });

  it("waits for the close of the old session before opening the new one", async () => {
    const { sessions, log, opens, closes } = setup();
    const first = sessions.open("c1", "/bin/sh", "");
    await settle();
    opens[0].resolve();
    await first;
    const second = sessions.open("c1", "/bin/bash", "nobody");
    await settle();
    expect(log.slice(2)).toEqual(["close c1"]);
    closes[0].resolve();
    await settle();
    expect(log.slice(2)).toEqual(["close c1", "open c1 /bin/bash nobody"]);
    opens[1].resolve();
    await second;
    expect(log.at(-1)).toBe("resize c1 80x24");
  });

  it("decodes the output as one UTF-8 stream", async () => {
    const { sessions, written, opens, send } = setup();
    void sessions.open("c1", "/bin/sh", "");
    await settle();
    opens[0].resolve();
    // "é" split between two messages, a 4-byte character split in three, then a lone continuation byte.
    for (const chunk of [[0x34, 0x32, 0xc3], [0xa9], [0xf0, 0x9f], [0x98], [0x80, 0x0d, 0x0a], [0x80]]) send(chunk);
    expect(written.join("")).toBe("42é😀\r\n\ufffd");
  });

  it("types UTF-8 into the open session and drops input without one", async () => {
    const { sessions, log, opens } = setup();
    sessions.input("x");
    expect(log).toEqual([]);
    const opened = sessions.open("c1", "/bin/sh", "");
    await settle();
    opens[0].resolve();
    await opened;
    sessions.input("é\r");
    expect(log.at(-1)).toBe("input c1 195,169,13");
  });

  it("keeps what is typed while the shell starts and sends it, in order, once attached", async () => {
    const { sessions, log, opens } = setup();
    const opened = sessions.open("c1", "/bin/sh", "");
    await settle();
    sessions.input("ec");
    sessions.input("ho");
    expect(log).toEqual(["open c1 /bin/sh null"]);
    opens[0].resolve();
    await opened;
    sessions.input("\r");
    expect(log.slice(1)).toEqual(["input c1 101,99", "input c1 104,111", "resize c1 80x24", "input c1 13"]);
  });

  it("shows a failed open in red and sends no size", async () => {
    const { sessions, log, written, opens } = setup();
    const opened = sessions.open("c1", "/bin/sh", "");
    await settle();
    opens[0].reject({ type: "DockerApiError", message: "Docker responded with status code 409: container is not running" });
    await opened;
    sessions.resized(90, 20);
    expect(written.join("")).toBe(
      "\u001b[38;2;242;94;97mFailed to open terminal:\r\nDocker responded with status code 409: container is not running\r\n\u001b[0m",
    );
    expect(log).toEqual(["open c1 /bin/sh null"]);
  });

  it("shows nothing more of a session once it is closed", async () => {
    const { sessions, written, opens, closes, send } = setup();
    void sessions.open("c1", "/bin/sh", "");
    await settle();
    opens[0].resolve();
    const closed = sessions.close();
    await settle();
    closes[0].resolve();
    await closed;
    send([0x61]);
    expect(written).toEqual([]);
  });

  it("names a shell by the handle its open answers, and writes its own failure text", async () => {
    const { sessions, written } = setup();
    const log: string[] = [];
    let answer: (id: string) => void = () => {};
    const target: ShellTarget = {
      open: () => new Promise<string>((resolve) => (answer = resolve)),
      input: (id, bytes) => void log.push(`input ${id} ${Array.from(bytes).join(",")}`),
      resize: (id, cols, rows) => void log.push(`resize ${id} ${cols}x${rows}`),
      close: (id) => Promise.resolve(void log.push(`close ${id}`)),
      failure: (message) => `no: ${message}`,
    };
    const opened = sessions.openShell(target);
    await settle();
    sessions.input("ü");
    answer("3f1c");
    await opened;
    await sessions.close();
    expect(log).toEqual(["input 3f1c 195,188", "resize 3f1c 80x24", "close 3f1c"]);

    await sessions.openShell({ ...target, open: () => Promise.reject({ type: "Other", message: "gone" }) });
    await sessions.close();
    expect(written.join("")).toBe("\u001b[38;2;242;94;97mno: gone\u001b[0m");
    expect(log).toHaveLength(3);
  });
});
