import type { InvokeArgs, PageInterface } from "../bridge/page-interface";

export interface InvokeCall {
  cmd: string;
  args?: InvokeArgs;
  options?: object;
}

type Answer = (args?: InvokeArgs) => unknown;

/**
 * Stands in for the shell's page interface: records every command, answers the ones
 * given in `answers` (a thrown value becomes the rejection), and lets a test call
 * registered callbacks the way the shell does.
 */
export function installFakePageInterface(answers: Record<string, Answer> = {}) {
  const callbacks = new Map<number, (payload: any) => void>();
  const calls: InvokeCall[] = [];
  const unregistered: number[] = [];
  let nextId = 1;

  const shell: PageInterface = {
    invoke(cmd, args, options) {
      calls.push({ cmd, args, options });
      const answer = answers[cmd];
      if (!answer) return Promise.reject(`command ${cmd} not found`);
      try {
        return Promise.resolve(answer(args));
      } catch (error) {
        return Promise.reject(error);
      }
    },
    transformCallback(fn, once = false) {
      const id = nextId++;
      callbacks.set(id, (payload) => {
        if (once) callbacks.delete(id);
        fn(payload);
      });
      return id;
    },
    unregisterCallback(id) {
      unregistered.push(id);
      callbacks.delete(id);
    },
  };
  window.__TARNOWICK_INTERNALS__ = shell;

  return {
    shell,
    calls,
    unregistered,
    isRegistered: (id: number) => callbacks.has(id),
    /** Calls the function registered under `id`, as the shell does on a delivery. */
    deliver(id: number, payload: unknown) {
      const fn = callbacks.get(id);
      if (!fn) throw new Error(`no callback registered under ${id}`);
      fn(payload);
    },
  };
}
