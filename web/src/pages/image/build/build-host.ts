// The host a build runs on, as its record stores it: the built-in local host is stored as null.
import { LOCALHOST_ID } from "../../../stores/app";
import { useSettingsStore } from "../../../stores/settings-store";

export function activeBuildHost(): string | null {
  const id = useSettingsStore.getState().lastSelectedHostId;
  return !id || id === LOCALHOST_ID ? null : id;
}
