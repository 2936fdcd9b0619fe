// Opens addresses and files with the desktop's own programs, never inside the window.
import { invoke } from "../bridge";

export const openUrl = (url: string) => invoke<void>("plugin:opener|open_url", { url });
export const openPath = (path: string) => invoke<void>("plugin:opener|open_path", { path });
