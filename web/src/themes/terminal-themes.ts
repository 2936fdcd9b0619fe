// The six colour themes of the terminal views; the first is also the fallback.
export interface TerminalPalette {
  foreground: string;
  background: string;
  cursor: string;
  cursorAccent: string;
  selectionForeground: string;
  selectionBackground: string;
  black: string;
  red: string;
  green: string;
  yellow: string;
  blue: string;
  magenta: string;
  cyan: string;
  white: string;
  brightBlack: string;
  brightRed: string;
  brightGreen: string;
  brightYellow: string;
  brightBlue: string;
  brightMagenta: string;
  brightCyan: string;
  brightWhite: string;
}

export interface TerminalTheme {
  id: string;
  name: string;
  theme: TerminalPalette;
}

const ORDER: (keyof TerminalPalette)[] = [
  "foreground", "background", "cursor", "cursorAccent", "selectionForeground", "selectionBackground",
  "black", "red", "green", "yellow", "blue", "magenta", "cyan", "white",
  "brightBlack", "brightRed", "brightGreen", "brightYellow", "brightBlue", "brightMagenta", "brightCyan", "brightWhite",
];

function palette(colors: string): TerminalPalette {
  const values = colors.trim().split(/\s+/);
  return Object.fromEntries(ORDER.map((key, i) => [key, values[i]])) as unknown as TerminalPalette;
}

export const TERMINAL_THEMES: TerminalTheme[] = [
  {
    id: "tarnowick-dark",
    name: "Tarnowick Dark",
    theme: palette(`#FFFFFF #141729 #FFFFFF #141729 #1f563c #01CC74
      #000000 #FF5555 #01CC74 #F1FA8C #6272A4 #FF79C6 #8BE9FD #FFFFFF
      #6272A4 #FF6E6E #69FF94 #FFFFA5 #D6ACFF #FF92DF #A4FFFF #FFFFFF`),
  },
  {
    id: "light",
    name: "Light",
    theme: palette(`#383A42 #FAFAFA #383A42 #FAFAFA #FAFAFA #3E4451
      #383A42 #E45649 #50A14F #C18401 #0184BC #A626A4 #0997B3 #FAFAFA
      #4F525E #E06C75 #98C379 #E5C07B #61AFEF #C678DD #56B6C2 #FFFFFF`),
  },
  {
    id: "dracula",
    name: "Dracula",
    theme: palette(`#F8F8F2 #282A36 #F8F8F2 #282A36 #FFFFFF #44475A
      #21222C #FF5555 #50FA7B #F1FA8C #BD93F9 #FF79C6 #8BE9FD #F8F8F2
      #6272A4 #FF6E6E #69FF94 #FFFFA5 #D6ACFF #FF92DF #A4FFFF #FFFFFF`),
  },
  {
    id: "monokai",
    name: "Monokai",
    theme: palette(`#F8F8F2 #272822 #F8F8F2 #272822 #000000 #49483E
      #272822 #F92672 #A6E22E #F4BF75 #66D9EF #AE81FF #A1EFE4 #F8F8F2
      #75715E #F92672 #A6E22E #F4BF75 #66D9EF #AE81FF #A1EFE4 #F9F8F5`),
  },
  {
    id: "one-dark",
    name: "One Dark",
    theme: palette(`#ABB2BF #282C34 #528BFF #282C34 #ABB2BF #3E4451
      #282C34 #E06C75 #98C379 #E5C07B #61AFEF #C678DD #56B6C2 #ABB2BF
      #5C6370 #E06C75 #98C379 #E5C07B #61AFEF #C678DD #56B6C2 #FFFFFF`),
  },
  {
    id: "nord",
    name: "Nord",
    theme: palette(`#D8DEE9 #2E3440 #D8DEE9 #2E3440 #D8DEE9 #434C5E
      #3B4252 #BF616A #A3BE8C #EBCB8B #81A1C1 #B48EAD #88C0D0 #E5E9F0
      #4C566A #BF616A #A3BE8C #EBCB8B #81A1C1 #B48EAD #8FBCBB #ECEFF4`),
  },
];

/** The palette of a theme id; an unknown id gives the first theme's palette. */
export function terminalPalette(id: string | undefined): TerminalPalette {
  return (TERMINAL_THEMES.find((t) => t.id === id) ?? TERMINAL_THEMES[0]).theme;
}
