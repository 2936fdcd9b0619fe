// The terminal emulator in output or interactive use; loaded on first use.
import { useEffect, useRef } from "react";
import type { Terminal } from "@xterm/xterm";
import { copyText } from "../lib/clipboard";
import type { TerminalSettings } from "../stores/settings-store";
import { terminalPalette, type TerminalPalette } from "../themes/terminal-themes";

export const HIDE_CURSOR = "\u001b[?25l";
const SCROLLBACK = 999999;
const FIRST_FIT_MS = 100;
const RESIZE_SETTLE_MS = 150;

/** A line in 24-bit colour, reset after it. */
export function colourLine(text: string, [r, g, b]: [number, number, number]): string {
  return `\u001b[38;2;${r};${g};${b}m${text}\u001b[0m`;
}
export const GREEN: [number, number, number] = [0, 255, 0];
export const RED: [number, number, number] = [242, 94, 97];

let loading: Promise<[typeof import("@xterm/xterm"), typeof import("@xterm/addon-fit")]> | null = null;
const loadTerminal = () => (loading ??= Promise.all([import("@xterm/xterm"), import("@xterm/addon-fit")]));

export function TerminalView({
  settings,
  themeId,
  palette,
  onReady,
  hideCursor = true,
  className,
}: {
  /** Font size and cursor; a change applies to the terminal shown. */
  settings: TerminalSettings;
  /** The colours; a change applies to the terminal shown, which keeps its contents. */
  themeId?: string;
  palette?: TerminalPalette;
  /** Called once the terminal is drawn and fitted to its area. */
  onReady?(terminal: Terminal): void;
  /** Output-only terminals hide the cursor; an interactive shell leaves it to the program. */
  hideCursor?: boolean;
  className?: string;
}) {
  const host = useRef<HTMLDivElement>(null);
  const terminal = useRef<Terminal | null>(null);
  const fit = useRef<{ fit(): void } | null>(null);
  const theme = palette ?? terminalPalette(themeId ?? "tarnowick-dark");
  const onReadyRef = useRef(onReady);
  onReadyRef.current = onReady;
  const settingsRef = useRef(settings);
  settingsRef.current = settings;
  const themeRef = useRef(theme);
  themeRef.current = theme;
  const hideCursorRef = useRef(hideCursor);

  useEffect(() => {
    const term = terminal.current;
    if (term) term.options.theme = theme;
  }, [theme]);

  useEffect(() => {
    let disposed = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    void loadTerminal().then(([{ Terminal }, { FitAddon }]) => {
      if (disposed || !host.current) return;
      const s = settingsRef.current;
      const term = new Terminal({
        fontSize: s.fontSize,
        cursorBlink: s.cursorBlink,
        cursorStyle: s.cursorStyle,
        theme: themeRef.current,
        scrollback: SCROLLBACK,
      });
      const addon = new FitAddon();
      term.loadAddon(addon);
      term.open(host.current);
      term.onSelectionChange(() => {
        const text = term.getSelection();
        if (text) copyText(text).catch(() => {});
      });
      terminal.current = term;
      fit.current = addon;
      timer = setTimeout(() => {
        addon.fit();
        if (hideCursorRef.current) term.write(HIDE_CURSOR);
        onReadyRef.current?.(term);
      }, FIRST_FIT_MS);
    });
    return () => {
      disposed = true;
      clearTimeout(timer);
      terminal.current?.dispose();
      terminal.current = null;
    };
  }, []);

  useEffect(() => {
    const term = terminal.current;
    if (!term) return;
    term.options.fontSize = settings.fontSize;
    term.options.cursorBlink = settings.cursorBlink;
    term.options.cursorStyle = settings.cursorStyle;
    fit.current?.fit();
  }, [settings]);

  // Fitted again whenever its area changes size: the window, the sidebar opening or closing.
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const onResize = () => {
      clearTimeout(timer);
      timer = setTimeout(() => fit.current?.fit(), RESIZE_SETTLE_MS);
    };
    if (typeof ResizeObserver !== "undefined" && host.current) {
      const observer = new ResizeObserver(onResize);
      observer.observe(host.current);
      return () => {
        clearTimeout(timer);
        observer.disconnect();
      };
    }
    window.addEventListener("resize", onResize);
    return () => {
      clearTimeout(timer);
      window.removeEventListener("resize", onResize);
    };
  }, []);

  return <div ref={host} className={className ?? "size-full overflow-hidden"} style={{ backgroundColor: theme.background }} />;
}
