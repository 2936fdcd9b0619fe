import { invoke } from "./call";

export interface TrayMenuData {
  containers: { id: string; name: string }[];
  runningCount: number;
  totalCount: number;
  cpuUsage: string;
  memoryUsage: string;
  hosts: { id: string; name: string }[];
  activeHostId: string;
  activeHostName: string;
  language: string;
  connected: boolean;
  trayStyle: string;
}

export const trayCommands = {
  updateTrayMenu: (data: TrayMenuData) => invoke<void>("update_tray_menu", { data }),
};
