// The shell's desktop notifications.
import { invoke } from "../bridge";

export const isPermissionGranted = () => invoke<boolean>("plugin:notification|is_permission_granted");
export const requestPermission = () => invoke<"granted" | "denied" | "default">("plugin:notification|request_permission");
export function notify(title: string, body?: string): Promise<void> {
  return invoke<void>("plugin:notification|notify", { options: { title, body } });
}
