// The interface the desktop shell installs on the page's window before any page
// script runs. Everything the page sends to the core goes through it.

// Any JSON-serialisable object, or raw bytes sent as the body of the command.
export type InvokeArgs = object | Uint8Array | ArrayBuffer;

export interface PageInterface {
  /** Sends a command; rejects with the command's error value unchanged. */
  invoke(cmd: string, args?: InvokeArgs, options?: object): Promise<unknown>;
  /** Registers `fn` under a numeric id the shell can call; `once` drops it after one call. */
  transformCallback(fn: (payload: any) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
}

declare global {
  interface Window {
    __TARNOWICK_INTERNALS__?: PageInterface;
    __TARNOWICK_OS_PLATFORM__?: string;
  }
}

export function pageInterface(): PageInterface {
  const shell = window.__TARNOWICK_INTERNALS__;
  if (!shell) throw new Error("The desktop shell's page interface is missing");
  return shell;
}

/** A shell without callback removal gets a no-op one, so closing a channel never fails. */
export function ensureUnregisterCallback(): void {
  const shell = window.__TARNOWICK_INTERNALS__;
  if (shell && typeof shell.unregisterCallback !== "function") {
    shell.unregisterCallback = () => {};
  }
}
