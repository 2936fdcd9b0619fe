// The shell's process control.
import { invoke } from "../bridge";

export const relaunch = () => invoke<void>("plugin:process|restart");
export const exit = (code = 0) => invoke<void>("plugin:process|exit", { code });
