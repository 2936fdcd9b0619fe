// The life of the volume browser's helper container for one page visit: check the image,
// pull it when missing, create the helper, and remove it when the page is left or the
// volume changes — also a helper whose create answers after that.
import { useEffect, useRef, useState } from "react";
import { getErrorMessage } from "../../commands/errors";
import { volumeBrowserApi, type VolumeBrowserPullProgress } from "../../commands/volume-browser";
import { BROWSER_BASE } from "./volume-rules";

export type BrowserState = "checking" | "pulling" | "creating" | "ready" | "error";

export interface PullShown {
  status: string;
  progress?: string;
  percentage?: number;
}

export function pullShown(p: VolumeBrowserPullProgress): PullShown {
  const out: PullShown = { status: p.status || "Downloading..." };
  if (p.progress) out.progress = p.progress;
  const current = p.progress_detail?.current;
  const total = p.progress_detail?.total;
  if (current && total) out.percentage = Math.round((current / total) * 100);
  return out;
}

const removeQuietly = (id: string) => void volumeBrowserApi.removeVolumeBrowser(id).catch((e) => console.error("remove volume browser error", e));

export function useVolumeBrowser(volumeName: string) {
  const [state, setState] = useState<BrowserState>("checking");
  const [containerId, setContainerId] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [pullProgress, setPullProgress] = useState<PullShown | null>(null);
  const cancelled = useRef(false);

  useEffect(() => {
    let closed = false;
    let created: string | null = null;
    cancelled.current = false;
    const live = () => !closed && !cancelled.current;
    setState("checking");
    setError(null);
    setPullProgress(null);
    setContainerId(null);
    void (async () => {
      try {
        const image = await volumeBrowserApi.checkVolumeBrowserImage();
        if (!live()) return;
        if (!image.exists) {
          setState("pulling");
          setPullProgress({ status: "Starting download..." });
          await volumeBrowserApi.pullVolumeBrowserImage((p) => live() && setPullProgress(pullShown(p)));
        }
        if (!live()) return;
        setState("creating");
        setPullProgress(null);
        const id = await volumeBrowserApi.createVolumeBrowser(volumeName);
        if (!live()) {
          removeQuietly(id);
          return;
        }
        created = id;
        setContainerId(id);
        setState("ready");
      } catch (e) {
        if (!live()) return;
        setError(getErrorMessage(e));
        setState("error");
      }
    })();
    return () => {
      closed = true;
      if (created) removeQuietly(created);
    };
  }, [volumeName]);

  return {
    state,
    containerId,
    error,
    pullProgress,
    isLoading: state === "checking" || state === "pulling" || state === "creating",
    basePath: BROWSER_BASE,
    cancel: () => {
      cancelled.current = true;
    },
  };
}
