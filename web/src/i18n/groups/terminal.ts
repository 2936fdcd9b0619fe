// Texts of the container terminal page.
import type { LocaleGroup } from "./types";

const en = {
  settings: "Terminal Settings",
  configuration: "Terminal Configuration",
  appearanceTab: "Appearance",
  sessionTab: "Session",
  shell: "Shell",
  shellHint: "Command interpreter to use",
  user: "User",
  userHint: "Leave empty to use container's default user",
  cancel: "Cancel",
  applyAndReopen: "Apply & Reopen",
};

const zh: typeof en = {
  settings: "终端设置",
  configuration: "终端配置",
  appearanceTab: "外观",
  sessionTab: "会话",
  shell: "Shell",
  shellHint: "要使用的命令解释器",
  user: "用户",
  userHint: "留空以使用容器的默认用户",
  cancel: "取消",
  applyAndReopen: "应用并重新打开",
};

const ja: typeof en = {
  settings: "ターミナル設定",
  configuration: "ターミナル構成",
  appearanceTab: "外観",
  sessionTab: "セッション",
  shell: "シェル",
  shellHint: "使用するコマンドインタープリター",
  user: "ユーザー",
  userHint: "空欄にするとコンテナの既定ユーザーを使用します",
  cancel: "キャンセル",
  applyAndReopen: "適用して再接続",
};

const es: typeof en = {
  settings: "Configuración del terminal",
  configuration: "Configuración del terminal",
  appearanceTab: "Apariencia",
  sessionTab: "Sesión",
  shell: "Shell",
  shellHint: "Intérprete de comandos que se usará",
  user: "Usuario",
  userHint: "Déjalo vacío para usar el usuario predeterminado del contenedor",
  cancel: "Cancelar",
  applyAndReopen: "Aplicar y reabrir",
};

const group: LocaleGroup = {
  ns: "translation",
  keptAsIs: ["terminal.shell"],
  tables: { en: { terminal: en }, zh: { terminal: zh }, ja: { terminal: ja }, es: { terminal: es } },
};

export default group;
