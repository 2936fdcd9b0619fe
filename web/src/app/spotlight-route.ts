// A route the command palette sends to the main window, with the page actions its
// query asks for before the main window navigates there.

export type SpotlightAction =
  | { kind: "selectContainer"; id: string }
  | { kind: "pendingImage"; imageId: string; action: string }
  | { kind: "removeCompose"; projectName: string; containerCount: number }
  | { kind: "pendingNetwork"; networkId: string; action: string }
  | { kind: "pendingVolume"; volumeName: string; action: string };

export function spotlightActions(route: string): SpotlightAction[] {
  const at = route.indexOf("?");
  const query = new URLSearchParams(at >= 0 ? route.slice(at + 1) : "");
  const actions: SpotlightAction[] = [];
  const id = query.get("id");
  if (id) actions.push({ kind: "selectContainer", id });
  const imageAction = query.get("imageAction");
  const imageId = query.get("imageId");
  if (imageAction !== null && imageId !== null) actions.push({ kind: "pendingImage", imageId, action: imageAction });
  if (query.get("composeAction") === "remove") {
    const count = Number(query.get("containerCount"));
    actions.push({
      kind: "removeCompose",
      projectName: query.get("projectName") ?? "",
      containerCount: query.has("containerCount") && Number.isFinite(count) ? count : 0,
    });
  }
  const networkAction = query.get("networkAction");
  const networkId = query.get("networkId");
  if (networkAction !== null && networkId !== null) actions.push({ kind: "pendingNetwork", networkId, action: networkAction });
  const volumeAction = query.get("volumeAction");
  const volumeName = query.get("volumeName");
  if (volumeAction !== null && volumeName !== null) actions.push({ kind: "pendingVolume", volumeName, action: volumeAction });
  return actions;
}
