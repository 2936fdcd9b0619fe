// The commit dialog for one container, opened from the container's row menu: makes an
// image of the container with `commit_container`.
import { useId, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { Button } from "../../components/ui/button";
import { Input, Label, Switch } from "../../components/ui/inputs";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../components/ui/dialog";
import { containerCommands, type CommitContainerOptions } from "../../commands/container";
import { getErrorMessage } from "../../commands/errors";
import { useAppStore } from "../../stores/app";

export interface CommitFields {
  repo: string;
  tag: string;
  comment: string;
  author: string;
  pause: boolean;
}

export const INITIAL_COMMIT_FIELDS: CommitFields = { repo: "", tag: "latest", comment: "", author: "", pause: true };

export const canCommit = (fields: CommitFields): boolean => fields.repo.trim() !== "";

/** Texts trimmed; an empty tag is "latest"; an empty comment or author is left out; pause always sent. */
export function commitOptions(fields: CommitFields): CommitContainerOptions {
  const options: CommitContainerOptions = { repo: fields.repo.trim(), tag: fields.tag.trim() || "latest" };
  const comment = fields.comment.trim();
  const author = fields.author.trim();
  if (comment) options.comment = comment;
  if (author) options.author = author;
  options.pause = fields.pause;
  return options;
}

export interface CommitDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  /** The container's name as the row shows it. */
  name: string;
  /** The container's state as the engine reports it ("running", "paused", ...). */
  state: string;
}

export function CommitDialog({ open, onOpenChange, name, state }: CommitDialogProps) {
  const { t } = useTranslation();
  const ids = { repo: useId(), tag: useId(), comment: useId(), author: useId(), pause: useId() };
  const [fields, setFields] = useState<CommitFields>(INITIAL_COMMIT_FIELDS);
  const [committing, setCommitting] = useState(false);
  const set = (patch: Partial<CommitFields>) => setFields((f) => ({ ...f, ...patch }));

  const commit = async () => {
    setCommitting(true);
    try {
      await containerCommands.commitContainer(name, commitOptions(fields));
      toast.success(t("container.commitDialog.committed"));
      onOpenChange(false);
      // The switch keeps its value for the next commit.
      setFields((f) => ({ ...INITIAL_COMMIT_FIELDS, pause: f.pause }));
      useAppStore
        .getState()
        .fetchImages()
        .catch((error) => console.error("fetchImages error", error));
    } catch (error) {
      toast.error(getErrorMessage(error));
    } finally {
      setCommitting(false);
    }
  };

  const text = (key: keyof CommitFields & string, id: string, placeholder: string) => (
    <div className="flex flex-col gap-1.5">
      <Label htmlFor={id}>{t(`container.commitDialog.${key}`)}</Label>
      <Input id={id} value={fields[key] as string} placeholder={placeholder} onChange={(e) => set({ [key]: e.target.value })} />
    </div>
  );

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>{t("container.commitDialog.title")}</DialogTitle>
          <DialogDescription>{name}</DialogDescription>
        </DialogHeader>
        <div className="flex flex-col gap-3">
          {text("repo", ids.repo, "myapp")}
          {text("tag", ids.tag, "latest")}
          {text("comment", ids.comment, t("container.commitDialog.commentPlaceholder"))}
          {text("author", ids.author, "name <email>")}
          {state.toLowerCase() === "running" && (
            <div className="flex items-center gap-2">
              <Switch id={ids.pause} checked={fields.pause} onCheckedChange={(pause) => set({ pause })} />
              <Label htmlFor={ids.pause}>{t("container.commitDialog.pause")}</Label>
            </div>
          )}
        </div>
        <DialogFooter>
          <Button type="button" variant="outline" disabled={committing} onClick={() => onOpenChange(false)}>
            {t("common.cancel")}
          </Button>
          <Button type="button" disabled={committing || !canCommit(fields)} onClick={commit}>
            {committing ? t("container.commitDialog.committing") : t("container.commitDialog.submit")}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
