// What the build log terminal writes for the engine's build output, and the queue that
// stores a live build's output into its record in batches rather than one write per line.
import type { BuildProgress } from "../../../commands/image";

export type BuildLogItem = Partial<BuildProgress>;

const CRLF = "\r\n";
const BOX_WIDTH = 38;
const TITLE = "Docker Build Log Terminal";

/** The banner the terminal starts with: a double-line box around the title. */
export function bannerText(): string {
  const inner = BOX_WIDTH - 2;
  const lines = [`╔${"═".repeat(inner)}╗`, `║     ${TITLE}${" ".repeat(inner - 5 - TITLE.length)}║`, `╚${"═".repeat(inner)}╝`];
  return `\n${lines.map((l) => `  ${l}${CRLF}`).join("")}${CRLF}`;
}

/** The terminal text of one output item; items that carry none of the four fields write nothing. */
export function logItemText(item: BuildLogItem): string {
  if (item.stream) return item.stream.replace(/\r?\n/g, CRLF);
  if (item.status) return `${item.status}${item.progress ? ` ${item.progress}` : ""}${CRLF}`;
  if (item.progress) return `${item.progress}${CRLF}`;
  if (item.error) return `\u001b[91m${item.error}${item.error.endsWith("\n") ? "" : CRLF}\u001b[0m`;
  return "";
}

/** The two items a failed build's log ends with. */
export const failureItems = (message: string): BuildLogItem[] => [{ stream: "\n---------- BUILD FAILED ----------\n" }, { error: message }];

export const BATCH_SIZE = 10;
export const BATCH_WAIT_MS = 1000;

/**
 * Items waiting to be stored: written as soon as ten wait, or a second after the first of a
 * batch arrived, whichever comes first, and whatever is left on `flush`.
 */
export class LogBatcher {
  private queued: BuildLogItem[] = [];
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor(private readonly write: (items: BuildLogItem[]) => void) {}

  add(items: BuildLogItem[]): void {
    if (!items.length) return;
    this.queued.push(...items);
    if (this.queued.length >= BATCH_SIZE) this.flush();
    else this.timer ??= setTimeout(() => this.flush(), BATCH_WAIT_MS);
  }

  flush(): void {
    clearTimeout(this.timer);
    this.timer = undefined;
    if (!this.queued.length) return;
    const items = this.queued;
    this.queued = [];
    this.write(items);
  }
}
