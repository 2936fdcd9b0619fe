// The shell session shown in the page's terminal: at most one at a time, opened and closed
// in turn, so the close of a session always reaches the core before the next open of the
// same container (the core keys sessions by container and would otherwise close the new one).
import { Channel } from "../../bridge";
import { getErrorMessage } from "../../commands/errors";
import { terminalCommands, type TerminalData } from "../../commands/terminal";

/** What the session needs of the terminal widget. */
export interface SessionTerminal {
  readonly cols: number;
  readonly rows: number;
  write(text: string): void;
}

export type TerminalCommands = Pick<typeof terminalCommands, "openTerminal" | "inputTerminal" | "resizeTerminal" | "closeTerminal">;

interface Session {
  containerId: string;
  attached: boolean;
  live: boolean;
  /** Typed while the shell was still starting: the core has nowhere to put it until the open returns. */
  early: Uint8Array[];
}

const FAILED_OPEN = "\u001b[38;2;242;94;97m";
const RESET = "\u001b[0m";

export class TerminalSessions {
  #current: Session | null = null;
  #turn: Promise<void> = Promise.resolve();
  #encoder = new TextEncoder();

  constructor(
    private readonly term: SessionTerminal,
    private readonly commands: TerminalCommands = terminalCommands,
  ) {}

  /** Ends the session shown, then opens a shell in `containerId`; an empty user is the container's own. */
  open(containerId: string, shell: string, user: string): Promise<void> {
    return this.#inTurn(async () => {
      await this.#close();
      await this.#open(containerId, shell, user);
    });
  }

  /** Ends the session shown, if any. */
  close(): Promise<void> {
    return this.#inTurn(() => this.#close());
  }

  /** Typed or pasted text, sent as UTF-8 to the session's container (held until it is attached); dropped without one. */
  input(text: string): void {
    const session = this.#current;
    if (!session) return;
    const bytes = this.#encoder.encode(text);
    if (session.attached) this.commands.inputTerminal(session.containerId, bytes);
    else session.early.push(bytes);
  }

  /** The widget's new size, for a session that is attached (before that the core has nothing to resize). */
  resized(cols: number, rows: number): void {
    const session = this.#current;
    if (session?.attached && session.live) this.commands.resizeTerminal(session.containerId, cols, rows);
  }

  #inTurn(step: () => Promise<void>): Promise<void> {
    const next = this.#turn.then(step, step);
    this.#turn = next.catch(() => {});
    return next;
  }

  async #open(containerId: string, shell: string, user: string): Promise<void> {
    const session: Session = { containerId, attached: false, live: true, early: [] };
    this.#current = session;
    // One decoder for the whole session: a character whose bytes arrive in two messages stays whole.
    const decoder = new TextDecoder("utf-8");
    const channel = new Channel<TerminalData>((message) => {
      if (!session.live || !Array.isArray(message?.data)) return;
      const text = decoder.decode(Uint8Array.from(message.data), { stream: true });
      if (text) this.term.write(text);
    });
    try {
      await this.commands.openTerminal(containerId, shell, user || null, channel);
    } catch (error) {
      if (session.live) this.term.write(`${FAILED_OPEN}Failed to open terminal:\r\n${getErrorMessage(error)}\r\n${RESET}`);
      return;
    }
    session.attached = true;
    if (!session.live) return;
    for (const bytes of session.early.splice(0)) this.commands.inputTerminal(containerId, bytes);
    // The shell starts at the engine's size; it learns the widget's once it exists.
    this.commands.resizeTerminal(containerId, this.term.cols, this.term.rows);
  }

  async #close(): Promise<void> {
    const session = this.#current;
    if (!session) return;
    session.live = false;
    this.#current = null;
    await this.commands.closeTerminal(session.containerId);
  }
}
