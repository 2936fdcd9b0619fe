// The shell's file facility; it accepts only paths the user chose in a dialog, except the
// existence check, which answers for any path.
import { invoke } from "../bridge";

export function writeTextFile(path: string, data: string): Promise<void> {
  return invoke<void>("plugin:fs|write_text_file", { path, data });
}

export function readTextFile(path: string): Promise<string> {
  return invoke<string>("plugin:fs|read_text_file", { path });
}

/** Whether a file or folder is at the path. */
export function exists(path: string): Promise<boolean> {
  return invoke<boolean>("plugin:fs|exists", { path });
}
