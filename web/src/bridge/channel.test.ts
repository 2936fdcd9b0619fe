// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { Channel, SERIALIZE_TO_IPC_FN, invoke } from "./core";
import { installFakePageInterface } from "../test/fake-page-interface";

type Delivery = { index: number; message: string } | { index: number; end: true };
const msg = (index: number): Delivery => ({ index, message: `m${index}` });
const end = (index: number): Delivery => ({ index, end: true });

let shell: ReturnType<typeof installFakePageInterface>;
beforeEach(() => {
  shell = installFakePageInterface({ run: () => null });
});

describe("Channel receiving", () => {
  it.each([
    {
      name: "1, 0, end(2)",
      deliveries: [msg(1), msg(0), end(2)],
      seen: ["m0", "m1"],
      closedAfter: 3,
    },
    {
      name: "0, end(2), 1",
      deliveries: [msg(0), end(2), msg(1)],
      seen: ["m0", "m1"],
      closedAfter: 3,
    },
    { name: "end(0) on an empty channel", deliveries: [end(0)], seen: [], closedAfter: 1 },
    {
      name: "2, 1, end(3), 0: drains the pending map in order",
      deliveries: [msg(2), msg(1), end(3), msg(0)],
      seen: ["m0", "m1", "m2"],
      closedAfter: 4,
    },
    {
      name: "a repeat below the next index is never handed over",
      deliveries: [msg(0), msg(1), { index: 0, message: "again" }, end(2)],
      seen: ["m0", "m1"],
      closedAfter: 4,
    },
    {
      name: "no end mark: stays registered",
      deliveries: [msg(1), msg(0)],
      seen: ["m0", "m1"],
      closedAfter: undefined,
    },
    {
      name: "a gap before the end mark: stays registered",
      deliveries: [msg(0), msg(2), end(3)],
      seen: ["m0"],
      closedAfter: undefined,
    },
  ])("$name", ({ deliveries, seen, closedAfter }) => {
    const received: string[] = [];
    const channel = new Channel<string>((m) => received.push(m));

    deliveries.forEach((delivery, i) => {
      shell.deliver(channel.id, delivery);
      const shouldBeClosed = closedAfter !== undefined && i + 1 >= closedAfter;
      expect(shell.isRegistered(channel.id), `after delivery ${i + 1}`).toBe(!shouldBeClosed);
    });

    expect(received).toEqual(seen);
    expect(shell.unregistered).toEqual(closedAfter === undefined ? [] : [channel.id]);
  });

  it("drops messages while it has no handler and hands later ones to the handler set afterwards", () => {
    const channel = new Channel<string>();
    shell.deliver(channel.id, msg(0));
    const received: string[] = [];
    channel.onmessage = (m) => received.push(m);
    shell.deliver(channel.id, msg(1));
    expect(received).toEqual(["m1"]);
  });
});

describe("Channel serialised form", () => {
  it.each([
    ["JSON.stringify of an args object", (c: Channel) => JSON.parse(JSON.stringify({ on: c })).on],
    ["the serialisation hook", (c: Channel) => c[SERIALIZE_TO_IPC_FN]()],
    ["toJSON", (c: Channel) => c.toJSON()],
  ])("via %s is __CHANNEL__:<id> and nothing after", (_how, serialise) => {
    const channel = new Channel();
    const text = serialise(channel);
    expect(text).toMatch(/^__CHANNEL__:\d+$/);
    expect(text).toBe(`__CHANNEL__:${channel.id}`);
  });

  it("reaches the shell inside command arguments as its text, nested objects included", async () => {
    const channel = new Channel();
    await invoke("run", { onEvent: channel, options: { progress: [channel] } });
    expect(shell.calls[0].args).toEqual({
      onEvent: `__CHANNEL__:${channel.id}`,
      options: { progress: [`__CHANNEL__:${channel.id}`] },
    });
  });
});
