import type { LocaleGroup } from "./types";

// The own engine's daemon monitor: what the window says when it restarted the engine or gave up.
const group: LocaleGroup = {
  ns: "translation",
  tables: {
    en: {
      wslDaemon: {
        restarted: "Docker daemon restarted (attempt {{count}})",
        failed: "Docker daemon failed to restart after multiple attempts",
      },
    },
    zh: { wslDaemon: { restarted: "Docker 守护进程已重启（第 {{count}} 次尝试）", failed: "Docker 守护进程多次尝试后仍无法重启" } },
    ja: {
      wslDaemon: {
        restarted: "Docker デーモンを再起動しました（試行 {{count}}）",
        failed: "Docker デーモンは複数回の試行後も再起動できませんでした",
      },
    },
    es: {
      wslDaemon: {
        restarted: "Daemon de Docker reiniciado (intento {{count}})",
        failed: "El daemon de Docker no se pudo reiniciar tras varios intentos",
      },
    },
  },
};

export default group;
