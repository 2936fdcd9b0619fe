// A shell inside a container: open it on a channel of output bytes, type into it, resize
// it, close it. Input, resize and close are answered by the core without a result the page
// needs; a failure only reaches the developer console.
import type { Channel } from "../bridge";
import { invoke } from "./call";

/** The one message a terminal channel carries: a chunk of output as byte values. */
export interface TerminalData {
  data: number[];
}

const logFailure = (what: string) => (error: unknown) => console.error(`${what} failed:`, error);

export const terminalCommands = {
  /** Resolves once the shell is attached; an empty user means the container's own. */
  openTerminal: (containerId: string, shell: string, user: string | null | undefined, channel: Channel<TerminalData>) =>
    invoke("open_terminal", { containerId, shell, user: user ? user : null, channel }),
  inputTerminal: (id: string, bytes: Uint8Array) => {
    invoke("handle_terminal_event", { event: { event: "input", data: { id, data: Array.from(bytes) } } }).catch(
      logFailure("inputTerminal"),
    );
  },
  resizeTerminal: (containerId: string, width: number, height: number) => {
    invoke("resize_terminal", { containerId, width, height }).catch(logFailure("resizeTerminal"));
  },
  /** Settles once the core has taken the session out, so a new one of the same key is safe to open. */
  closeTerminal: (id: string) =>
    invoke("handle_terminal_event", { event: { event: "close", data: { id } } }).catch(logFailure("closeTerminal")),
};
