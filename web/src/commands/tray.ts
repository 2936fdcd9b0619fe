import { invoke } from "./call";
import type * as core from "./generated/types";

export type TrayMenuData = core.TrayMenuData;

export const trayCommands = {
  updateTrayMenu: (data: TrayMenuData) => invoke("update_tray_menu", { data }),
};
