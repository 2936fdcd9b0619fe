// The bar above a table in batch mode, and the confirmation of each batch action.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { LoaderCircle } from "lucide-react";
import { toast } from "sonner";
import { cn } from "../lib/utils";
import { runBatchAction, type BatchAction } from "./batch-action";
import { Button } from "./ui/button";
import { Input, Label } from "./ui/inputs";
import { AlertDialog, AlertDialogContent, AlertDialogDescription, AlertDialogFooter, AlertDialogHeader, AlertDialogTitle } from "./ui/alert-dialog";

export function BatchActionBar<T>({
  visible,
  selected,
  itemLabel,
  actions,
  selectedText,
  clearText,
  cancelText,
  onClearSelection,
  disableActionsWhenEmpty = true,
}: {
  visible: boolean;
  selected: T[];
  itemLabel(item: T): string;
  actions: BatchAction<T, any>[];
  selectedText: string;
  clearText: string;
  cancelText?: string;
  onClearSelection(): void;
  disableActionsWhenEmpty?: boolean;
}) {
  const { t } = useTranslation();
  const [chosen, setChosen] = useState<BatchAction<T, any> | null>(null);
  const [running, setRunning] = useState(false);
  const [timeout, setTimeoutSeconds] = useState(10);
  const [options, setOptions] = useState<unknown>({});

  const choose = (action: BatchAction<T, any>) => {
    setChosen(action);
    setTimeoutSeconds(action.defaultTimeoutSeconds ?? 10);
    setOptions(action.getDefaultOptions?.() ?? {});
  };

  async function confirm() {
    if (!chosen || running || !selected.length) return;
    setRunning(true);
    try {
      const done = await runBatchAction(
        chosen,
        selected,
        { timeoutSeconds: chosen.requireTimeout ? timeout : undefined, actionOptions: options },
        { success: (m) => toast.success(m), error: (m) => toast.error(m) },
      );
      if (done) {
        onClearSelection();
        setChosen(null);
      }
    } finally {
      setRunning(false);
    }
  }

  return (
    <>
      <div className={cn("grid transition-[grid-template-rows,opacity] duration-200", visible ? "grid-rows-[1fr] opacity-100" : "grid-rows-[0fr] opacity-0")}>
        <div className="min-h-0 overflow-hidden">
          <div className="mb-2 flex items-center justify-between rounded-lg border bg-muted/40 px-3 py-2">
            <span className="text-sm text-muted-foreground">{selectedText}</span>
            <div className="flex items-center gap-2">
              {actions.map((action) => (
                <Button
                  key={action.id}
                  size="sm"
                  variant={action.variant ?? "outline"}
                  disabled={disableActionsWhenEmpty && !selected.length}
                  onClick={() => choose(action)}
                >
                  {action.icon}
                  {action.label}
                </Button>
              ))}
              <Button size="sm" variant="ghost" disabled={disableActionsWhenEmpty && !selected.length} onClick={onClearSelection}>
                {clearText}
              </Button>
            </div>
          </div>
        </div>
      </div>
      <AlertDialog open={!!chosen} onOpenChange={(open) => !open && !running && setChosen(null)}>
        {chosen && (
          <AlertDialogContent onEscapeKeyDown={(e) => running && e.preventDefault()}>
            <AlertDialogHeader>
              <AlertDialogTitle>{chosen.confirmTitle}</AlertDialogTitle>
              <AlertDialogDescription>{chosen.confirmDescription(selected.length)}</AlertDialogDescription>
            </AlertDialogHeader>
            <ul className="max-h-40 overflow-y-auto rounded-md border p-2 font-mono text-xs">
              {selected.map((item, i) => (
                <li key={i} className="truncate py-0.5">
                  {itemLabel(item)}
                </li>
              ))}
            </ul>
            {chosen.requireTimeout && (
              <div className="grid gap-1.5">
                <Label htmlFor={`${chosen.id}-timeout`}>Timeout</Label>
                <Input
                  id={`${chosen.id}-timeout`}
                  type="number"
                  min={0}
                  value={timeout}
                  onChange={(e) => setTimeoutSeconds(Math.max(0, Number(e.target.value) || 0))}
                />
              </div>
            )}
            {chosen.renderOptions?.(options, setOptions, chosen.id)}
            <AlertDialogFooter>
              <Button variant="outline" disabled={running} onClick={() => setChosen(null)}>
                {cancelText ?? t("common.cancel")}
              </Button>
              <Button variant={chosen.variant === "destructive" ? "destructive" : "default"} className={chosen.confirmButtonClassName} disabled={running} onClick={() => void confirm()}>
                {running && <LoaderCircle className="animate-spin" />}
                {running ? (chosen.workingLabel ?? chosen.confirmButtonLabel ?? chosen.label) : (chosen.confirmButtonLabel ?? chosen.label)}
              </Button>
            </AlertDialogFooter>
          </AlertDialogContent>
        )}
      </AlertDialog>
    </>
  );
}
