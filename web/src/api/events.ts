// Events the core sends to the page.
import { listen, type UnlistenFn } from "../bridge";

export interface LogRecord {
  level: number;
  message: string;
}

export const onTrayNavigate = (fn: (route: string) => void): Promise<UnlistenFn> =>
  listen<string>("tray:navigate", (e) => fn(e.payload));

export const onSpotlightNavigate = (fn: (route: string) => void): Promise<UnlistenFn> =>
  listen<string>("spotlight:navigate", (e) => fn(e.payload));

export const onLogRecord = (fn: (record: LogRecord) => void): Promise<UnlistenFn> =>
  listen<LogRecord>("log://log", (e) => fn(e.payload));

/** The own engine's monitor restarted it (the payload is the attempt, 1 to 3) or gave up (the attempts made). */
export const onWslDaemonRestarted = (fn: (attempt: number) => void): Promise<UnlistenFn> =>
  listen<number>("wsl-daemon-restarted", (e) => fn(e.payload));
export const onWslDaemonFailed = (fn: (attempts: number) => void): Promise<UnlistenFn> =>
  listen<number>("wsl-daemon-failed", (e) => fn(e.payload));

/** Focus changes of the window whose page listens. */
export const onWindowFocus = (fn: () => void): Promise<UnlistenFn> => listen("window://focus", () => fn());
export const onWindowBlur = (fn: () => void): Promise<UnlistenFn> => listen("window://blur", () => fn());
