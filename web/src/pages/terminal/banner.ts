// What a new container terminal shows before the shell's first output.
const LETTERS = [
  "████ ███  ███  █  █  ███  █   █ █  ███ █  █",
  " █  █   █ █  █ ██ █ █   █ █   █ █ █    █ █ ",
  " █  █████ ███  █ ██ █   █ █ █ █ █ █    ██  ",
  " █  █   █ █  █ █  █ █   █ ██ ██ █ █    █ █ ",
  " █  █   █ █  █ █  █  ███  █   █ █  ███ █  █",
];

export function terminalBanner(): string {
  return ["", ...LETTERS, "", "Welcome to Tarnowick Terminal", "", ""].join("\r\n");
}
