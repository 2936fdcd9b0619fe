import type { LocaleGroup } from "./types";

// The own engine: what the window says when its monitor restarted it or gave up, and its page.
const group: LocaleGroup = {
  ns: "translation",
  keptAsIs: ["wslPage.pid"],
  tables: {
    en: {
      wslDaemon: {
        restarted: "Docker daemon restarted (attempt {{count}})",
        failed: "Docker daemon failed to restart after multiple attempts",
      },
      wslPage: {
        title: "WSL2 Docker Engine",
        description: "Configure WSL2 and Docker Engine for Tarnowick",
        resourceMonitor: "Resource Monitor",
        loading: "Loading...",
        memory: "Memory",
        disk: "Disk",
        processes: "Processes",
        name: "Name",
        pid: "PID",
      },
    },
    zh: {
      wslDaemon: { restarted: "Docker 守护进程已重启（第 {{count}} 次尝试）", failed: "Docker 守护进程多次尝试后仍无法重启" },
      wslPage: {
        title: "WSL2 Docker 引擎",
        description: "为 Tarnowick 配置 WSL2 和 Docker 引擎",
        resourceMonitor: "资源监视器",
        loading: "加载中...",
        memory: "内存",
        disk: "磁盘",
        processes: "进程",
        name: "名称",
        pid: "PID",
      },
    },
    ja: {
      wslDaemon: {
        restarted: "Docker デーモンを再起動しました（試行 {{count}}）",
        failed: "Docker デーモンは複数回の試行後も再起動できませんでした",
      },
      wslPage: {
        title: "WSL2 Docker エンジン",
        description: "Tarnowick 用に WSL2 と Docker エンジンを構成します",
        resourceMonitor: "リソースモニター",
        loading: "読み込み中...",
        memory: "メモリ",
        disk: "ディスク",
        processes: "プロセス",
        name: "名前",
        pid: "PID",
      },
    },
    es: {
      wslDaemon: {
        restarted: "Daemon de Docker reiniciado (intento {{count}})",
        failed: "El daemon de Docker no se pudo reiniciar tras varios intentos",
      },
      wslPage: {
        title: "Motor Docker de WSL2",
        description: "Configura WSL2 y el motor Docker para Tarnowick",
        resourceMonitor: "Monitor de recursos",
        loading: "Cargando...",
        memory: "Memoria",
        disk: "Disco",
        processes: "Procesos",
        name: "Nombre",
        pid: "PID",
      },
    },
  },
};

export default group;
