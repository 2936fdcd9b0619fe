// The container creation dialog. Opened and closed through the application store
// (`containerCreateDialogOpen`, `openContainerCreateDialog`, `closeContainerCreateDialog`);
// a clone hands its inspect record through `containerCloneSource` first.
export function CreateContainerDialog() {
  return null;
}
