/** The operating-system name the shell places on the page ("linux", "windows", ...). */
export function platform(): string {
  return window.__TARNOWICK_OS_PLATFORM__ ?? "";
}
