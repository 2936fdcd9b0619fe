// The shell's operating-system information.
import { invoke, platform as pagePlatform } from "../bridge";

/** The platform name the shell placed on the page ("linux", "windows", ...). */
export function platform(): string {
  return pagePlatform();
}

/** Whether this page runs on Windows; a browser identification counts when the shell gave no name. */
export function isWindows(): boolean {
  const name = pagePlatform();
  if (name) return name === "windows";
  return navigator.userAgent.includes("Win");
}

export const isMacos = () => pagePlatform() === "macos";

export const osVersion = () => invoke<string>("plugin:os|version");
