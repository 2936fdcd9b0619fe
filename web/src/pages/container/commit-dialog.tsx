// The commit dialog for one container, opened from the container's row menu.
export interface CommitDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  /** The container's name as the row shows it. */
  name: string;
  /** The container's state as the engine reports it ("running", "paused", ...). */
  state: string;
}

export function CommitDialog(_props: CommitDialogProps) {
  return null;
}
