// Texts of the process page.
import type { LocaleGroup } from "./types";

const group: LocaleGroup = {
  ns: "translation",
  // The column titles of the process table, as ps writes them.
  keptAsIs: ["process.pid", "process.time", "process.command"],
  tables: {
    en: { process: { pid: "PID", user: "User", time: "TIME", command: "COMMAND", empty: "No processes found." } },
    zh: { process: { pid: "PID", user: "用户", time: "TIME", command: "COMMAND", empty: "未找到进程。" } },
    ja: { process: { pid: "PID", user: "ユーザー", time: "TIME", command: "COMMAND", empty: "プロセスが見つかりません。" } },
    es: { process: { pid: "PID", user: "Usuario", time: "TIME", command: "COMMAND", empty: "No se encontraron procesos." } },
  },
};

export default group;
