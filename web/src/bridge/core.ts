import { pageInterface, type InvokeArgs } from "./page-interface";

/** Key under which an object offers its own serialised form for command arguments. */
export const SERIALIZE_TO_IPC_FN = "__toIpc";

function withIpcForms(_key: string, value: unknown): unknown {
  if (value !== null && typeof value === "object") {
    const hook = (value as Record<string, unknown>)[SERIALIZE_TO_IPC_FN];
    if (typeof hook === "function") return hook.call(value);
  }
  return value;
}

// Raw bytes go to the shell untouched; JSON arguments become plain JSON values, so
// channels and other self-serialising objects travel as their serialised form.
function toIpcArgs(args: InvokeArgs): InvokeArgs {
  if (args instanceof Uint8Array || args instanceof ArrayBuffer) return args;
  return JSON.parse(JSON.stringify(args, withIpcForms)) as InvokeArgs;
}

export function invoke<T = unknown>(
  cmd: string,
  args: InvokeArgs = {},
  options?: object,
): Promise<T> {
  try {
    return pageInterface().invoke(cmd, toIpcArgs(args), options) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

export function transformCallback<T = any>(fn: (payload: T) => void, once = false): number {
  return pageInterface().transformCallback(fn, once);
}

/** What the shell calls a channel's registered function with. */
export type ChannelDelivery<T> = { index: number; message: T } | { index: number; end: true };

/** A stream of messages from the core, handed to `onmessage` in the order they were sent. */
export class Channel<T = unknown> {
  readonly id: number;
  #onmessage: (message: T) => void = () => {};
  #nextIndex = 0;
  #pending = new Map<number, T>();
  #endIndex: number | undefined;

  constructor(onmessage?: (message: T) => void) {
    if (onmessage) this.#onmessage = onmessage;
    this.id = transformCallback<ChannelDelivery<T>>((delivery) => this.#receive(delivery));
  }

  get onmessage(): (message: T) => void {
    return this.#onmessage;
  }

  set onmessage(handler: (message: T) => void) {
    this.#onmessage = handler;
  }

  #receive(delivery: ChannelDelivery<T>): void {
    const { index } = delivery;
    if ("end" in delivery) {
      if (index === this.#nextIndex) this.#close();
      else this.#endIndex = index;
      return;
    }
    if (index !== this.#nextIndex) {
      // Arrived before its predecessors (or is a repeat): kept, handed over only in turn.
      this.#pending.set(index, delivery.message);
      return;
    }
    this.#onmessage(delivery.message);
    this.#nextIndex += 1;
    while (this.#pending.has(this.#nextIndex)) {
      const message = this.#pending.get(this.#nextIndex) as T;
      this.#pending.delete(this.#nextIndex);
      this.#onmessage(message);
      this.#nextIndex += 1;
    }
    if (this.#nextIndex === this.#endIndex) this.#close();
  }

  #close(): void {
    pageInterface().unregisterCallback(this.id);
  }

  [SERIALIZE_TO_IPC_FN](): string {
    return `__CHANNEL__:${this.id}`;
  }

  toJSON(): string {
    return this[SERIALIZE_TO_IPC_FN]();
  }
}

/** An object a shell facility keeps for the page under `rid`, until `close`. */
export class Resource {
  readonly #rid: number;

  constructor(rid: number) {
    this.#rid = rid;
  }

  get rid(): number {
    return this.#rid;
  }

  close(): Promise<void> {
    return invoke<void>("plugin:resources|close", { rid: this.#rid });
  }
}
