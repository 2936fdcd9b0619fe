// Searching looks through every container: a query typed while only running containers
// are listed turns "Show All" on, and clearing it (or leaving) turns it off again.
import { useEffect, useRef } from "react";
import { useAppStore } from "../../../stores/app";
import { useSettingsStore } from "../../../stores/settings-store";

function setShowAll(on: boolean) {
  useSettingsStore.getState().setShowAllContainers(on);
  void useAppStore.getState().refreshContainerLists();
}

export function useSearchShowsAll(query: string): void {
  const turnedOn = useRef(false);
  const searching = query.trim() !== "";

  useEffect(() => {
    if (searching && !turnedOn.current && !useSettingsStore.getState().showAllContainers) {
      turnedOn.current = true;
      setShowAll(true);
    } else if (!searching && turnedOn.current) {
      turnedOn.current = false;
      setShowAll(false);
    }
  }, [searching]);

  useEffect(
    () => () => {
      if (!turnedOn.current) return;
      turnedOn.current = false;
      setShowAll(false);
    },
    [],
  );
}
