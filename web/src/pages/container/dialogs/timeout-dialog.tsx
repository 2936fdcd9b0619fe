// Stops or restarts one container after the time it is given to end by itself.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Info } from "lucide-react";
import { toast } from "sonner";
import { containerCommands } from "../../../commands/container";
import { getErrorMessage } from "../../../commands/errors";
import { Button } from "../../../components/ui/button";
import { Checkbox, Input, Label } from "../../../components/ui/inputs";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "../../../components/ui/dialog";
import { WithTooltip } from "../../../components/ui/tooltip";
import { cn } from "../../../lib/utils";
import { timeoutChoice } from "./timeout-rule";

const INITIAL_SECONDS = "30";

export interface StopRestartDialogProps {
  open: boolean;
  name: string;
  type: "stop" | "restart";
  onClose(): void;
}

export function StopRestartDialog({ open, name, type, onClose: close }: StopRestartDialogProps) {
  const { t } = useTranslation();
  const [field, setField] = useState(INITIAL_SECONDS);
  const [force, setForce] = useState(false);
  const choice = timeoutChoice(field, force);

  useEffect(() => {
    if (!open) return;
    setField(INITIAL_SECONDS);
    setForce(false);
  }, [open]);

  function confirm() {
    if (!choice.valid) return;
    close();
    const options = { timeout: choice.timeout };
    const send = type === "restart" ? containerCommands.restartContainer(name, options) : containerCommands.stopContainer(name, options);
    // The list follows the engine's events; only a refusal is worth a word.
    send.catch((error) => toast.error(getErrorMessage(error)));
  }

  const restart = type === "restart";
  return (
    <Dialog open={open} onOpenChange={(o) => !o && close()}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>{t(restart ? "containerList.timeout.restartTitle" : "containerList.timeout.stopTitle")}</DialogTitle>
        </DialogHeader>
        <div className="grid gap-4">
          <div className={cn("grid gap-1.5", force && "opacity-50")}>
            <div className="flex items-center gap-1.5">
              <Label htmlFor="container-timeout">{t("containerList.timeout.label")}</Label>
              <WithTooltip label={t("containerList.timeout.tooltip")}>
                <Info className="size-3.5 text-muted-foreground" aria-label={t("containerList.timeout.tooltip")} />
              </WithTooltip>
            </div>
            <Input
              id="container-timeout"
              type="number"
              min={0}
              step={1}
              inputMode="numeric"
              placeholder={t("containerList.timeout.placeholder")}
              disabled={force}
              aria-invalid={!choice.valid}
              value={field}
              onChange={(e) => setField(e.target.value)}
              onKeyDown={(e) => e.key === "Enter" && confirm()}
            />
          </div>
          <div className="flex items-center gap-2">
            <Checkbox id="container-timeout-force" checked={force} onCheckedChange={(on) => setForce(on === true)} />
            <Label htmlFor="container-timeout-force" className="font-normal">
              {t(restart ? "containerList.timeout.forceRestart" : "containerList.timeout.forceStop")}
            </Label>
          </div>
        </div>
        <DialogFooter>
          <Button variant="outline" onClick={close}>
            {t("common.cancel")}
          </Button>
          <Button disabled={!choice.valid} onClick={confirm}>
            {t(restart ? "containerList.timeout.restart" : "containerList.timeout.stop")}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
