// The right-hand pane of the creation dialog: the form as a docker run line, or a line
// being pasted or edited to be loaded into the form.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { Copy } from "lucide-react";
import { Button } from "../../../components/ui/button";
import { getErrorMessage } from "../../../commands/errors";
import { copyText } from "../../../lib/clipboard";
import { DockerCommandEditor } from "./docker-command-editor";

export type PaneMode = "form" | "command";

export interface CommandPaneProps {
  mode: PaneMode;
  /** The form's own command, shown in form mode. */
  formCommand: string;
  /** The text being edited in command mode. */
  text: string;
  onTextChange(text: string): void;
  onEdit(): void;
  onCancel(): void;
  onApply(): void;
  /** The copy's confirmation; the creation dialog's by default. */
  copiedText?: string;
}

/**
 * The pane's mode and edited text: Edit starts from the form's line, Cancel drops the edit,
 * `showForm` follows an applied line, `reset` a closed dialog.
 */
export function useCommandPane(formCommand: string) {
  const [mode, setMode] = useState<PaneMode>("form");
  const [text, setText] = useState("");
  return {
    text,
    showForm: () => setMode("form"),
    reset: () => {
      setMode("form");
      setText("");
    },
    props: {
      mode,
      formCommand,
      text,
      onTextChange: setText,
      onEdit: () => {
        setText(formCommand);
        setMode("command");
      },
      onCancel: () => setMode("form"),
    },
  };
}

export function CommandPane({ mode, formCommand, text, onTextChange, onEdit, onCancel, onApply, copiedText }: CommandPaneProps) {
  const { t } = useTranslation();
  const shown = mode === "form" ? formCommand : text;
  const heading = t("container.create.commandHeading");
  const copy = () =>
    copyText(shown).then(
      () => toast.success(copiedText ?? t("container.copiedToClipboard")),
      (error) => toast.error(t("container.create.copyFailed"), { description: getErrorMessage(error) }),
    );
  return (
    <section aria-label={heading} className="flex w-[450px] shrink-0 flex-col gap-2 border-l pl-4">
      <div className="flex items-center justify-between gap-2">
        <h3 className="text-sm font-semibold">{heading}</h3>
        <div className="flex items-center gap-1.5">
          <Button type="button" variant="ghost" size="icon" className="size-8" aria-label={t("container.create.copy")} onClick={copy}>
            <Copy />
          </Button>
          {mode === "form" ? (
            <Button type="button" variant="outline" size="sm" onClick={onEdit}>
              {t("container.create.edit")}
            </Button>
          ) : (
            <>
              <Button type="button" variant="outline" size="sm" onClick={onCancel}>
                {t("common.cancel")}
              </Button>
              <Button type="button" size="sm" onClick={onApply}>
                {t("container.create.apply")}
              </Button>
            </>
          )}
        </div>
      </div>
      <div className="min-h-0 flex-1" data-testid="docker-command">
        <DockerCommandEditor
          value={shown}
          readOnly={mode === "form"}
          placeholder={`# ${t("container.create.commandPlaceholder")}`}
          onChange={mode === "command" ? onTextChange : undefined}
        />
      </div>
    </section>
  );
}
