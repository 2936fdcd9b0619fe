import type { LocaleGroup } from "./types";

// Settings texts not in the base tables: the WSL engine section of the connection settings.
const group: LocaleGroup = {
  ns: "translation",
  tables: {
    en: { wsl: { manageEngine: "WSL2 Docker Engine", goToWslPage: "Manage WSL2 Engine" } },
    zh: { wsl: { manageEngine: "WSL2 Docker 引擎", goToWslPage: "管理 WSL2 引擎" } },
    ja: { wsl: { manageEngine: "WSL2 Docker エンジン", goToWslPage: "WSL2 エンジンを管理" } },
    es: { wsl: { manageEngine: "Motor Docker de WSL2", goToWslPage: "Administrar el motor WSL2" } },
  },
};

export default group;
